/*
 * Holds a course as one copyable state (theme, pieces, start, file settings) and does every edit
 * on it. An edit first checks its input and whether the snapped result differs, then calls
 * remember() to store the whole state, then changes it; undo and redo swap whole states between
 * two stacks, and a gesture folds its edits into one step. Writing turns the state into level
 * JSON, and reading lets the level loader accept the text before taking it apart again. problem()
 * applies the editor's own rules using the placed outlines, then runs the written JSON through
 * that same loader.
 */
#include "editor/course.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "world/level_contents.hpp"
#include "world/shapes/outlines.hpp"

namespace stuntline::editor {

namespace {

using Json = nlohmann::ordered_json;
using world::shapes::Point;

// Where the truck and the third vehicle stand beside the bike, as every
// shipped level places them.
constexpr double kTruckDy = -1;
constexpr double kThirdDx = -410, kThirdDy = -23;

// Halves round away from zero: with a step of 10, 25 becomes 30 and -25 becomes -30.
double snap(double v, double step) { return std::round(v / step) * step; }

/// Degrees in (-180, 180].
double normalised(double degrees) {
  // fmod keeps the sign of its argument, so d lies within (-360, 360) and one correction is
  // enough: 270 becomes -90, -190 becomes 170, and -180 becomes 180.
  double d = std::fmod(degrees, 360.0);
  if (d <= -180) d += 360;
  if (d > 180) d -= 360;
  return d == 0 ? 0 : d;  // no negative zero in the file
}

std::string terrainOf(int theme, std::string_view suffix) {
  return "terrain" + std::to_string(theme) + std::string(suffix);
}

/// The item fields a new piece of `cls` carries besides its placement: the
/// physics every shipped level gives that class.
Json classDefaults(const std::string& cls) {
  if (cls == "pointnm")
    return Json{{"type", "static"}, {"sensor", true}, {"category", 16}, {"mask", 14}};
  return Json{{"type", "static"}, {"friction", 0.8}};
}

bool isTarget(const CoursePiece& p) { return p.cls == "pointnm"; }

std::string describe(const CoursePiece& p) {
  auto whole = [](double v) { return std::to_string(std::lround(v)); };
  return p.cls + " at (" + whole(p.x) + ", " + whole(p.y) + ")";
}

/// Point (x, y) of an outline under a placement's scale, skew and rotation.
Point place(double x, double y, double cx, double cy, double rotation, double sx, double sy,
            double kx, double ky) {
  // Scale comes first, then skew (kx and ky are tangents), then rotation about the piece's origin,
  // then the shift to (cx, cy). Changing this order would move the corners of any piece that
  // combines them.
  const double ux = sx * x + kx * sy * y;
  const double uy = ky * sx * x + sy * y;
  const double a = rotation * std::numbers::pi / 180;
  const double c = std::cos(a), s = std::sin(a);
  return {static_cast<float>(cx + c * ux - s * uy), static_cast<float>(cy + s * ux + c * uy)};
}

struct Box {
  // The box starts inside out, from plus to minus infinity, so the first point added sets all four
  // sides. Until then x0 > x1, which is what empty() tests.
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
  double x1 = -x0, y1 = -x0;
  void add(const Point& p) {
    x0 = std::min<double>(x0, p.x);
    y0 = std::min<double>(y0, p.y);
    x1 = std::max<double>(x1, p.x);
    y1 = std::max<double>(y1, p.y);
  }
  bool empty() const { return x0 > x1; }
};

/// The box around the bike and the truck as their templates place them
/// about the start, in template pixels.
Box vehicleFootprint(const world::VehicleTemplates& templates) {
  Box box;
  for (const char* name : {"bike", "truck"}) {
    const auto it = templates.find(name);
    // A missing template is skipped; with neither present the box stays empty and problem() leaves
    // out its overlap test.
    if (it == templates.end()) continue;
    for (const world::PieceData& p : it->second.pieces) {
      CoursePiece c{0, p.cls, p.x, p.y, p.rotation, p.scaleX, p.scaleY, Json::object()};
      // Skew has no field of its own in CoursePiece; placedPolygons() looks it up in `extra`, so
      // it has to be passed there.
      c.extra["skewX"] = p.skewX;
      c.extra["skewY"] = p.skewY;
      for (const auto& poly : placedPolygons(c))
        for (const Point& q : poly) box.add(q);
    }
  }
  return box;
}

}  // namespace

// A class without a known outline gives no polygons, so such a piece adds nothing to a course's
// length and can't overlap the start.
std::vector<std::vector<Point>> placedPolygons(const CoursePiece& piece) {
  std::vector<std::vector<Point>> out;
  const world::shapes::ClassOutline* outline = world::shapes::findOutline(piece.cls);
  if (outline == nullptr) return out;
  // A field that is absent or not a number counts as 0, meaning no skew.
  auto number = [&](const char* key) {
    const auto it = piece.extra.find(key);
    return it != piece.extra.end() && it->is_number() ? it->get<double>() : 0.0;
  };
  const double kx = std::tan(number("skewX") * std::numbers::pi / 180);
  const double ky = std::tan(number("skewY") * std::numbers::pi / 180);
  auto placed = [&](double x, double y) {
    return place(x, y, piece.x, piece.y, piece.rotation, piece.scaleX, piece.scaleY, kx, ky);
  };
  // An `outline` array in the piece's own fields replaces the class's shape, and goes through the
  // same placement as the class's points would.
  if (const auto drawn = piece.extra.find("outline");
      drawn != piece.extra.end() && drawn->is_array()) {
    for (const auto& poly : *drawn) {
      std::vector<Point> pts;
      for (const auto& pt : poly)
        pts.push_back(placed(pt.at(0).get<double>(), pt.at(1).get<double>()));
      out.push_back(std::move(pts));
    }
    return out;
  }
  // Eight points 45 degrees apart on the circle. They are placed like any others, so unequal
  // scales flatten the octagon as they would the circle.
  if (outline->isCircle()) {
    std::vector<Point> pts;
    for (int k = 0; k < 8; ++k) {
      const double a = k * std::numbers::pi / 4;
      pts.push_back(placed(outline->radius * std::cos(a), outline->radius * std::sin(a)));
    }
    out.push_back(std::move(pts));
    return out;
  }
  for (const auto& poly : outline->polygons) {
    std::vector<Point> pts;
    for (const Point& q : poly) pts.push_back(placed(q.x, q.y));
    out.push_back(std::move(pts));
  }
  return out;
}

// Both polygons must be convex: for a concave one, the edge normals alone can miss a gap. Fewer
// than three points enclose no area and never overlap.
bool convexOverlap(const std::vector<Point>& a, const std::vector<Point>& b) {
  if (a.size() < 3 || b.size() < 3) return false;
  // Separating axes: a gap along any edge normal of either polygon means no overlap.
  for (const auto* poly : {&a, &b}) {
    const std::size_t n = poly->size();
    for (std::size_t i = 0; i < n; ++i) {
      const Point& p = (*poly)[i];
      const Point& q = (*poly)[(i + 1) % n];
      const double nx = q.y - p.y, ny = p.x - q.x;
      // A repeated point gives an edge of length zero. Its normal would project both polygons onto
      // 0, and the test below would take that for a gap.
      if (nx == 0 && ny == 0) continue;
      double amin = std::numeric_limits<double>::infinity(), amax = -amin;
      double bmin = amin, bmax = -amin;
      for (const Point& v : a) {
        const double d = nx * v.x + ny * v.y;
        amin = std::min(amin, d);
        amax = std::max(amax, d);
      }
      for (const Point& v : b) {
        const double d = nx * v.x + ny * v.y;
        bmin = std::min(bmin, d);
        bmax = std::max(bmax, d);
      }
      // The normals aren't unit length, which does no harm as both ranges are measured along the
      // same one. Equality counts as a gap: ranges 0..10 and 10..20 only touch, so there is no
      // overlap.
      if (amax <= bmin || bmax <= amin) return false;
    }
  }
  return true;
}

Course::Course(int theme) {
  if (theme < 1 || theme > world::kLevelCount)
    throw CourseError("course: level " + std::to_string(theme) + " is not a level (1 to 10)");
  state_.theme = theme;
}

// Only the three ground slabs depend on the theme. The other classes are the same for every level,
// which is why setTheme() has only slabs to rename.
std::vector<std::string> Course::palette(int theme) {
  std::vector<std::string> classes{terrainOf(theme, ""), terrainOf(theme, "a"),
                                   terrainOf(theme, "aa")};
  for (char c = 'a'; c <= 'l'; ++c) classes.push_back(std::string("obstacle1") + c);
  for (const char* cls : {"pointnm", "block", "block1"}) classes.emplace_back(cls);
  return classes;
}

// The pointer leads into the pieces vector, so placing, removing, undoing or redoing can leave it
// dangling. Keep the id instead and look it up again.
const CoursePiece* Course::find(int id) const {
  for (const CoursePiece& p : state_.pieces)
    if (p.id == id) return &p;
  return nullptr;
}

// Casting const away is allowed here because this method is itself non-const, so the piece it
// finds belongs to a modifiable course.
CoursePiece* Course::findMutable(int id) { return const_cast<CoursePiece*>(find(id)); }

// Call this after an edit's checks have passed and before its first change: it copies the state as
// it stands, and calling it for a refused edit would leave an undo step that does nothing.
void Course::remember() {
  // A gesture is recorded whole when it ends.
  if (gestureFrom_) return;
  undo_.push_back(state_);
  // Beyond kUndoDepth the oldest state is dropped, so the latest 200 steps remain.
  if (undo_.size() > kUndoDepth) undo_.erase(undo_.begin());
  redo_.clear();
}

int Course::place(const std::string& cls, double x, double y) {
  const std::vector<std::string> allowed = palette(state_.theme);
  if (std::find(allowed.begin(), allowed.end(), cls) == allowed.end())
    throw CourseError("course: a " + cls + " cannot be placed on a level " +
                      std::to_string(state_.theme) + " course");
  remember();
  CoursePiece p;
  // nextId_ is not part of State, so undo doesn't turn it back: if piece 5 is placed and undone,
  // the next one is 6, and an id never comes to mean another piece.
  p.id = nextId_++;
  p.cls = cls;
  p.x = snap(x, kGrid);
  p.y = snap(y, kGrid);
  p.extra = classDefaults(cls);
  state_.pieces.push_back(std::move(p));
  return state_.pieces.back().id;
}

bool Course::move(int id, double x, double y) {
  if (find(id) == nullptr) return false;
  const double sx = snap(x, kGrid), sy = snap(y, kGrid);
  // The comparison uses the snapped point, so a drag within one grid cell succeeds without adding
  // undo steps.
  if (find(id)->x == sx && find(id)->y == sy) return true;
  remember();
  CoursePiece& p = *findMutable(id);
  p.x = sx;
  p.y = sy;
  return true;
}

bool Course::rotate(int id, double degrees) {
  if (find(id) == nullptr) return false;
  // The sum is snapped, not the turn, so a piece read at 12 degrees and turned by 5 lands on 15.
  // Snapping comes before wrapping: 175 plus 10 gives 185, stored as -175.
  const double turned = normalised(snap(find(id)->rotation + degrees, kRotationStep));
  if (turned == find(id)->rotation) return true;
  remember();
  findMutable(id)->rotation = turned;
  return true;
}

bool Course::remove(int id) {
  const auto it = std::find_if(state_.pieces.begin(), state_.pieces.end(),
                               [id](const CoursePiece& p) { return p.id == id; });
  if (it == state_.pieces.end()) return false;
  const std::size_t at = static_cast<std::size_t>(it - state_.pieces.begin());
  remember();
  state_.pieces.erase(state_.pieces.begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

void Course::moveStart(double x, double y) {
  const Start to{snap(x, kGrid), snap(y, kGrid)};
  if (to == state_.start) return;
  remember();
  state_.start = to;
}

void Course::setTheme(int theme) {
  if (theme < 1 || theme > world::kLevelCount)
    throw CourseError("course: level " + std::to_string(theme) + " is not a level (1 to 10)");
  if (theme == state_.theme) return;
  remember();
  for (CoursePiece& p : state_.pieces)
    if (const int t = world::shapes::terrainLevel(p.cls); t != 0) {
      // The suffix is whatever follows the old number, whose length varies: moving to level 7
      // turns both terrain3aa and terrain10aa into terrain7aa.
      const std::string suffix = p.cls.substr(terrainOf(t, "").size());
      p.cls = terrainOf(theme, suffix);
    }
  state_.theme = theme;
}

void Course::beginGesture() {
  // A gesture still open is closed first and becomes a step of its own.
  endGesture();
  gestureFrom_ = state_;
}

void Course::endGesture() {
  if (!gestureFrom_) return;
  State from = std::move(*gestureFrom_);
  // Clearing this lets remember() record single edits again.
  gestureFrom_.reset();
  // A drag that ends where it began leaves no step and keeps what could be redone.
  if (from == state_) return;
  undo_.push_back(std::move(from));
  if (undo_.size() > kUndoDepth) undo_.erase(undo_.begin());
  redo_.clear();
}

bool Course::undo() {
  // Closing an open gesture first makes its changes the step that is undone here.
  endGesture();
  if (undo_.empty()) return false;
  redo_.push_back(std::move(state_));
  state_ = std::move(undo_.back());
  undo_.pop_back();
  return true;
}

bool Course::redo() {
  // If an open gesture changed something, ending it clears redo_, and this returns false.
  endGesture();
  if (redo_.empty()) return false;
  // No depth check is needed: undo and redo only pass states between the stacks, so together they
  // hold no more than undo_ did after the last edit.
  undo_.push_back(std::move(state_));
  state_ = std::move(redo_.back());
  redo_.pop_back();
  return true;
}

std::string Course::toLevelJson() const {
  const world::LevelContents& contents = world::levelContents(state_.theme);
  Json file;
  file["version"] = world::kLevelFileVersion;
  file["level"] = state_.theme;
  file["world"] = std::string(contents.worldClass);
  if (!state_.settings.is_null()) file["settings"] = state_.settings;
  Json items = Json::array();
  int target = 0;
  for (const CoursePiece& p : state_.pieces) {
    Json item;
    item["class"] = p.cls;
    if (isTarget(p)) item["name"] = "bomb" + std::to_string(++target) + contents.letter;
    item["x"] = p.x;
    item["y"] = p.y;
    // Rotation 0 and scale 1 are left out because they are the values a CoursePiece starts with
    // when the file is read back.
    if (p.rotation != 0) item["rotation"] = p.rotation;
    if (p.scaleX != 1) item["scaleX"] = p.scaleX;
    if (p.scaleY != 1) item["scaleY"] = p.scaleY;
    for (const auto& [key, value] : p.extra.items()) item[key] = value;
    items.push_back(std::move(item));
  }
  const Start& s = state_.start;
  // All three vehicles follow from the one start: at (520, 400) the bike stands there, the third
  // vehicle at (110, 377) and the truck at (520, 399).
  items.push_back({{"vehicle", "third"}, {"x", s.x + kThirdDx}, {"y", s.y + kThirdDy}});
  items.push_back({{"vehicle", "bike"}, {"x", s.x}, {"y", s.y}});
  items.push_back({{"vehicle", "truck"}, {"x", s.x}, {"y", s.y + kTruckDy}});
  file["items"] = std::move(items);
  return file.dump(1) + "\n";
}

Course Course::fromLevelJson(const std::string& text, const std::string& source,
                             const world::VehicleTemplates& templates) {
  // The game's loader decides what a course may hold; this only reads what it accepted.
  const world::LevelData data =
      world::parseLevel(text, source, templates, world::ContentCheck::FormatOnly);
  Json file;
  try {
    file = Json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw world::LevelFileError(source + ": not valid JSON (" + e.what() + ")");
  }
  Course course(data.level);
  if (const auto it = file.find("settings"); it != file.end()) course.state_.settings = *it;
  for (const Json& item : file.at("items")) {
    if (item.contains("vehicle")) {
      // Only the bike's place is kept; the other vehicles are dropped here and worked out from it
      // again on writing.
      if (item.at("vehicle") == "bike")
        course.state_.start = {item.at("x").get<double>(), item.at("y").get<double>()};
      continue;
    }
    CoursePiece p;
    p.id = course.nextId_++;
    // Positions and angles are taken unsnapped, and keys without a field of their own go to
    // `extra`. The state is filled without remember(), so a course just read has nothing to undo.
    for (const auto& [key, value] : item.items()) {
      if (key == "class")
        p.cls = value.get<std::string>();
      else if (key == "x")
        p.x = value.get<double>();
      else if (key == "y")
        p.y = value.get<double>();
      else if (key == "rotation")
        p.rotation = value.get<double>();
      else if (key == "scaleX")
        p.scaleX = value.get<double>();
      else if (key == "scaleY")
        p.scaleY = value.get<double>();
      else if (key != "name")
        p.extra[key] = value;  // targets are named afresh on writing
    }
    course.state_.pieces.push_back(std::move(p));
  }
  return course;
}

// The checks run in order and the first failure is the one reported, so a later reason may appear
// once an earlier one is cured.
std::optional<std::string> Course::problem(const world::VehicleTemplates& templates) const {
  const auto& pieces = state_.pieces;
  if (pieces.size() > static_cast<std::size_t>(kMaxPieces))
    return "too many pieces: " + std::to_string(pieces.size()) + ", a course holds at most " +
           std::to_string(kMaxPieces);
  if (std::none_of(pieces.begin(), pieces.end(),
                   [](const CoursePiece& p) { return p.cls == "block"; }))
    return std::string("no finish: place a finish block (block) where the ride ends");

  Box extent;
  extent.add({static_cast<float>(state_.start.x), static_cast<float>(state_.start.y)});
  for (const CoursePiece& p : pieces)
    for (const auto& poly : placedPolygons(p))
      for (const Point& q : poly) extent.add(q);
  // Only the horizontal span counts, with the start point included; exactly kMaxLength still
  // passes.
  if (extent.x1 - extent.x0 > kMaxLength)
    return "too long: " + std::to_string(std::lround(extent.x1 - extent.x0)) +
           " px from end to end, a course is at most " +
           std::to_string(static_cast<long>(kMaxLength));

  const Box feet = vehicleFootprint(templates);
  if (!feet.empty()) {
    const double sx = state_.start.x, sy = state_.start.y;
    // The footprint is relative to the start, so adding the start gives its rectangle in world
    // pixels, with corners in order around it as convexOverlap() needs.
    const std::vector<Point> box{
        {static_cast<float>(sx + feet.x0), static_cast<float>(sy + feet.y0)},
        {static_cast<float>(sx + feet.x1), static_cast<float>(sy + feet.y0)},
        {static_cast<float>(sx + feet.x1), static_cast<float>(sy + feet.y1)},
        {static_cast<float>(sx + feet.x0), static_cast<float>(sy + feet.y1)}};
    for (const CoursePiece& p : pieces)
      for (const auto& poly : placedPolygons(p))
        if (convexOverlap(box, poly)) return "the start overlaps the " + describe(p);
  }

  try {
    // The course is tried in the very form it would be saved in, so the loader's own objections
    // surface here as the reason.
    world::parseLevel(toLevelJson(), "course", templates, world::ContentCheck::FormatOnly);
  } catch (const world::LevelFileError& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

world::LevelData Course::levelData(const world::VehicleTemplates& templates,
                                   const std::string& source) const {
  if (const auto why = problem(templates)) throw CourseError(source + ": " + *why);
  // problem() keeps only a reason, not the data it parsed, so the JSON is read once more, now
  // under the caller's `source`.
  return world::parseLevel(toLevelJson(), source, templates, world::ContentCheck::FormatOnly);
}

world::LevelData readCourse(const std::string& text, const std::string& source,
                            const world::VehicleTemplates& templates) {
  world::LevelData data =
      world::parseLevel(text, source, templates, world::ContentCheck::FormatOnly);
  if (const auto why = Course::fromLevelJson(text, source, templates).problem(templates))
    throw CourseError(source + ": " + *why);
  // This is what the loader made of the given text, not of the JSON that the Course used for
  // checking would write.
  return data;
}

}  // namespace stuntline::editor
