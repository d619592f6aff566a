#include "shell/editor_screen.hpp"

#include <algorithm>
#include <cmath>

#include "world/level_contents.hpp"
#include "world/shapes/outlines.hpp"

namespace stuntline::shell {

namespace {
constexpr float kScrollStep = 400;  // design pixels per scroll tap
// The course seen as a ride sees it: its ground along the bottom of the screen.
constexpr float kViewTop = -250;
constexpr double kTurnStep = 15;  // degrees per turn tap
constexpr int kMaxSaved = 999;

/// The piece under a world point, the last placed first (drawn on top).
int pieceAt(const editor::Course& c, double x, double y) {
  const std::vector<world::shapes::Point> dot{
      {static_cast<float>(x - 4), static_cast<float>(y - 4)},
      {static_cast<float>(x + 4), static_cast<float>(y - 4)},
      {static_cast<float>(x + 4), static_cast<float>(y + 4)},
      {static_cast<float>(x - 4), static_cast<float>(y + 4)}};
  for (auto it = c.pieces().rbegin(); it != c.pieces().rend(); ++it)
    for (const auto& poly : editor::placedPolygons(*it))
      if (editor::convexOverlap(dot, poly)) return it->id;
  return 0;
}
}  // namespace

EditorScreen::EditorScreen(runtime::Stage& stage, const world::VehicleTemplates& templates,
                           editor::CourseShelf shelf, Actions actions)
    : stage_(stage),
      templates_(templates),
      shelf_(std::move(shelf)),
      actions_(std::move(actions)) {
  startNew();
}

void EditorScreen::startNew() {
  endDrag();  // a drag under way belongs to the course being replaced
  // Ground and a finish to begin with; they are the course as it starts, not edits to undo.
  editor::Course start(1);
  start.place("terrain1", 2440, 700);
  start.place("block", 3000, 430);
  course_ = editor::Course::fromLevelJson(start.toLevelJson(), "new course", templates_);
  name_.clear();
  picked_ = 0;
  scroll_ = 0;
  mode_ = Mode::Place;
  paletteIndex_ = 3;  // the first obstacle, after the three ground slabs
}

void EditorScreen::onPress(const std::string& name, std::function<void()> fn) {
  if (runtime::Node* n = screen_->find(name)) n->setPressHandler(std::move(fn));
}

std::string EditorScreen::pieceLabel() const {
  const auto palette = editor::Course::palette(course_.theme());
  const std::string& cls = palette[paletteIndex_ % palette.size()];
  if (world::shapes::terrainLevel(cls) != 0) {
    // Three slabs per level: terrainN, terrainNa and terrainNaa.
    const std::size_t as = cls.size() - cls.find_last_not_of('a') - 1;
    return "GROUND " + std::to_string(as + 1);
  }
  if (cls == "pointnm") return "TARGET";
  if (cls == "block") return "FINISH";
  if (cls == "block1") return "WALL";
  if (cls == "obstacle1l") return "SPIKES";
  return "PIECE " + cls.substr(9);
}

void EditorScreen::enter(runtime::Screen& screen) {
  screen_ = &screen;
  // The pad covers the course; where the pointer landed says where to act.
  onPress("ed_pad", [this] {
    const runtime::Stage::Point at = stage_.lastPress();
    pressCourse(at.x, at.y, stage_.lastPointer());
  });
  onPress("ed_back", [this] { actions_.back(); });
  onPress("ed_undo", [this] { edit([this] { course_.undo(); }); });
  onPress("ed_redo", [this] { edit([this] { course_.redo(); }); });
  onPress("ed_theme",
          [this] { edit([this] { course_.setTheme(course_.theme() % world::kLevelCount + 1); }); });
  onPress("ed_prev", [this] {
    const std::size_t n = editor::Course::palette(course_.theme()).size();
    paletteIndex_ = (paletteIndex_ + n - 1) % n;
    redraw();
  });
  onPress("ed_next", [this] {
    paletteIndex_ = (paletteIndex_ + 1) % editor::Course::palette(course_.theme()).size();
    redraw();
  });
  onPress("ed_place", [this] {
    mode_ = Mode::Place;
    redraw();
  });
  onPress("ed_move", [this] {
    mode_ = Mode::Move;
    redraw();
  });
  onPress("ed_start", [this] {
    mode_ = Mode::Start;
    redraw();
  });
  onPress("ed_turnl", [this] { edit([this] { course_.rotate(picked_, -kTurnStep); }); });
  onPress("ed_turnr", [this] { edit([this] { course_.rotate(picked_, kTurnStep); }); });
  onPress("ed_delete", [this] {
    edit([this] {
      if (course_.remove(picked_)) picked_ = 0;
    });
  });
  onPress("ed_left", [this] {
    scroll_ = std::max(0.f, scroll_ - kScrollStep);
    redraw();
  });
  onPress("ed_right", [this] {
    scroll_ = std::min(static_cast<float>(editor::Course::kMaxLength), scroll_ + kScrollStep);
    redraw();
  });
  onPress("ed_save", [this] { save(); });
  onPress("ed_saveas", [this] { saveAs(); });
  onPress("ed_new", [this] {
    startNew();
    say("A NEW COURSE");
    redraw();
  });
  onPress("ed_ride", [this] { rideNow(); });
  redraw();
}

void EditorScreen::leave() {
  endDrag();
  screen_ = nullptr;
  view_.reset();
}

void EditorScreen::pressCourse(float x, float y, runtime::PointerId pointer) {
  // One drag at a time: another press on the course ends the one under way.
  endDrag();
  const double wx = x + scroll_, wy = y - kViewTop;
  Drag drag;
  drag.pointer = pointer;
  if (mode_ == Mode::Move) {
    const int under = pieceAt(course_, wx, wy);
    if (under == 0) return tapCourse(x, y);  // moves the picked piece here
    if (under == picked_) drag.tapTo = std::pair{wx, wy};
    picked_ = under;
    message_.clear();
    redraw();
  } else {
    tapCourse(x, y);
    if (mode_ == Mode::Place && !message_.empty()) return;  // refused: nothing to drag
  }
  drag.id = mode_ == Mode::Start ? 0 : picked_;
  if (mode_ != Mode::Start && course_.find(drag.id) == nullptr) return;
  const double ox = drag.id == 0 ? course_.start().x : course_.find(drag.id)->x;
  const double oy = drag.id == 0 ? course_.start().y : course_.find(drag.id)->y;
  drag.dx = ox - wx;
  drag.dy = oy - wy;
  drag_ = drag;
  course_.beginGesture();
  dragMove_.setCallback([this](const runtime::Stage::Move& m) { dragTo(m); });
  dragMove_.attachTo(stage_.moveSignal());
  dragEnd_.setCallback([this] { endDrag(); });
  dragEnd_.attachTo(stage_.pressEnd());
}

void EditorScreen::dragTo(const runtime::Stage::Move& move) {
  if (!drag_ || move.pointer != drag_->pointer) return;
  const double tx = move.at.x + scroll_ + drag_->dx, ty = move.at.y - kViewTop + drag_->dy;
  auto place = [this] {
    const editor::CoursePiece* p = course_.find(drag_->id);
    return drag_->id == 0 ? std::pair{course_.start().x, course_.start().y}
                          : std::pair{p != nullptr ? p->x : 0.0, p != nullptr ? p->y : 0.0};
  };
  const auto before = place();
  if (drag_->id == 0)
    course_.moveStart(tx, ty);
  else
    course_.move(drag_->id, tx, ty);
  // Only a step onto another grid point changes the picture.
  if (place() == before) return;
  drag_->moved = true;
  message_.clear();
  redraw();
}

void EditorScreen::endDrag() {
  if (!drag_) return;
  const Drag drag = *drag_;
  drag_.reset();
  dragMove_.detach();
  dragEnd_.detach();
  course_.endGesture();
  if (!drag.moved && drag.tapTo && screen_ != nullptr)
    return edit([&] { course_.move(drag.id, drag.tapTo->first, drag.tapTo->second); });
  if (screen_ != nullptr) redraw();
}

void EditorScreen::renamed(const std::string& from, const std::string& to) {
  if (name_ == from) name_ = to;
}

void EditorScreen::tapCourse(float x, float y) {
  const double wx = x + scroll_, wy = y - kViewTop;
  edit([&] {
    switch (mode_) {
      case Mode::Place: {
        const auto palette = editor::Course::palette(course_.theme());
        picked_ = course_.place(palette[paletteIndex_ % palette.size()], wx, wy);
        break;
      }
      case Mode::Move:
        if (const int under = pieceAt(course_, wx, wy); under != 0 && under != picked_)
          picked_ = under;
        else if (picked_ != 0)
          course_.move(picked_, wx, wy);
        break;
      case Mode::Start:
        course_.moveStart(wx, wy);
        break;
    }
  });
}

void EditorScreen::edit(const std::function<void()>& change) {
  // Any other edit ends a drag under way (so an undo never lands inside one).
  endDrag();
  try {
    change();
    message_.clear();
  } catch (const editor::CourseError& e) {
    message_ = e.what();
  }
  if (picked_ != 0 && course_.find(picked_) == nullptr) picked_ = 0;
  redraw();
}

void EditorScreen::say(const std::string& text) { message_ = text; }

void EditorScreen::save() {
  try {
    if (name_.empty())
      for (int n = 1; n <= kMaxSaved && name_.empty(); ++n)
        if (!shelf_.has("Course " + std::to_string(n))) name_ = "Course " + std::to_string(n);
    shelf_.save(name_, course_.toLevelJson());
    message_ = "SAVED AS " + name_;
  } catch (const editor::CourseError& e) {
    message_ = e.what();
  }
  redraw();
}

void EditorScreen::saveAs() {
  if (!actions_.askName) return save();
  std::string suggested = name_;
  for (int n = 1; n <= kMaxSaved && suggested.empty(); ++n)
    if (!shelf_.has("Course " + std::to_string(n))) suggested = "Course " + std::to_string(n);
  NameEntry::Request request;
  request.title = "SAVE COURSE AS";
  request.initial = suggested;
  request.accept = [this](const std::string& name) -> std::optional<std::string> {
    // Another course of that name is never written over; this one may be.
    if (name != name_ && shelf_.has(name)) return "course \"" + name + "\": the name is taken";
    try {
      shelf_.save(name, course_.toLevelJson());
    } catch (const editor::CourseError& e) {
      return std::string(e.what());
    }
    name_ = name;
    message_ = "SAVED AS " + name_;
    return std::nullopt;
  };
  actions_.askName(std::move(request));
}

bool EditorScreen::open(const std::string& name) {
  endDrag();  // a drag under way belongs to the course being replaced
  try {
    course_ =
        editor::Course::fromLevelJson(shelf_.load(name), shelf_.fileOf(name).string(), templates_);
    name_ = name;
    picked_ = 0;
    scroll_ = 0;
    message_ = "OPENED " + name;
    if (screen_ != nullptr) redraw();
    return true;
  } catch (const runtime::DataError& e) {
    message_ = e.what();
    if (screen_ != nullptr) redraw();
    return false;
  }
}

void EditorScreen::openCopy(const std::string& text, const std::string& source) {
  endDrag();  // a drag under way belongs to the course being replaced
  try {
    course_ = editor::Course::fromLevelJson(text, source, templates_);
    name_.clear();
    picked_ = 0;
    scroll_ = 0;
    message_ = "A COPY TO EDIT";
  } catch (const runtime::DataError& e) {
    message_ = e.what();
  }
  if (screen_ != nullptr) redraw();
}

void EditorScreen::rideNow() {
  // The course is checked before the ride: a refused one says why and stays here.
  if (const auto why = course_.problem(templates_)) {
    message_ = "CAN'T RIDE: " + *why;
    return redraw();
  }
  if (const auto why = actions_.ride(course_.toLevelJson())) {
    message_ = "CAN'T RIDE: " + *why;
    redraw();
  }
}

void EditorScreen::redraw() {
  if (screen_ == nullptr) return;
  // The drawn world is rebuilt from the course after every change; a course
  // the loader can't read yet keeps the last good picture.
  try {
    world::LevelData data = world::parseLevel(course_.toLevelJson(), "course", templates_,
                                              world::ContentCheck::FormatOnly);
    auto view = std::make_unique<world::LevelWorld>(data);
    // The bike marks the start; the truck and the third vehicle stay out of the picture.
    for (const auto kind : {world::VehicleKind::Truck, world::VehicleKind::Third}) {
      const world::VehicleAssembly v = view->vehicle(kind);
      for (world::Piece* p : {v.chassis, v.frontWheel, v.rearWheel, v.head, v.flame})
        if (p != nullptr) p->hide();
      for (world::Piece* p : v.riders) p->hide();
    }
    if (world::VehicleAssembly bike = view->vehicle(world::VehicleKind::Bike); bike.flame)
      bike.flame->hide();
    view->setOffset(-scroll_, kViewTop);
    if (runtime::Node* w = screen_->find("ed_world")) w->setWorldView(view.get());
    view_ = std::move(view);
  } catch (const runtime::DataError&) {
    if (view_) view_->setOffset(-scroll_, kViewTop);
  }
  auto text = [this](const char* name, const std::string& value) {
    if (runtime::Node* n = screen_->find(name)) n->setText(value);
  };
  text("ed_piece", pieceLabel());
  text("ed_theme", "LEVEL " + std::to_string(course_.theme()));
  text("ed_message", message_.empty() ? (name_.empty() ? "NEW COURSE" : name_) : message_);
  text("ed_count", std::to_string(course_.pieces().size()) + " PIECES");
  for (const auto& [name, m] :
       {std::pair{"ed_place", Mode::Place}, std::pair{"ed_move", Mode::Move},
        std::pair{"ed_start", Mode::Start}})
    if (runtime::Node* n = screen_->find(name)) n->setArt(mode_ == m ? "toolon" : "toolbutton");
  outlinePicked();
}

void EditorScreen::outlinePicked() {
  runtime::Node* outline = screen_->find("ed_pick");
  if (outline == nullptr) return;
  const editor::CoursePiece* piece = picked_ != 0 ? course_.find(picked_) : nullptr;
  if (piece == nullptr) return outline->hide();
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (const auto& poly : editor::placedPolygons(*piece))
    for (const auto& p : poly) {
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
  if (x0 > x1) return outline->hide();
  // Around the piece's bounds on the screen, a little clear of its edges.
  constexpr float kClear = 4, kBar = 3;
  const float left = x0 - scroll_ - kClear, top = y0 + kViewTop - kClear;
  const float w = x1 - x0 + 2 * kClear, h = y1 - y0 + 2 * kClear;
  outline->setPosition(left, top);
  outline->setSize(w, h);
  const struct {
    const char* name;
    runtime::Rect at;
  } bars[] = {{"ed_pick_top", {0, 0, w, kBar}},
              {"ed_pick_bottom", {0, h - kBar, w, kBar}},
              {"ed_pick_left", {0, 0, kBar, h}},
              {"ed_pick_right", {w - kBar, 0, kBar, h}}};
  for (const auto& bar : bars)
    if (runtime::Node* n = outline->find(bar.name)) {
      n->setPosition(bar.at.x, bar.at.y);
      n->setSize(bar.at.w, bar.at.h);
    }
  outline->show();
}

}  // namespace stuntline::shell
