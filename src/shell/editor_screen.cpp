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
    tapCourse(at.x, at.y);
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
  onPress("ed_new", [this] {
    startNew();
    say("A NEW COURSE");
    redraw();
  });
  onPress("ed_ride", [this] { rideNow(); });
  redraw();
}

void EditorScreen::leave() {
  screen_ = nullptr;
  view_.reset();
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

bool EditorScreen::open(const std::string& name) {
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
}

}  // namespace stuntline::shell
