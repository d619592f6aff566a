#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "world/level_data.hpp"

namespace stuntline::editor {

/// A course the editor cannot read or write: the message says which file or
/// piece and what is wrong.
class CourseError : public runtime::DataError {
 public:
  using runtime::DataError::DataError;
};

/// One placed piece of a course: its class and placement in world pixels and
/// degrees (clockwise on screen), plus every other field of its item in the
/// level file, kept as read so that a course loses nothing in the editor.
struct CoursePiece {
  int id = 0;  ///< stable for the life of the course (edits and undo keep it)
  std::string cls;
  double x = 0, y = 0;
  double rotation = 0;
  double scaleX = 1, scaleY = 1;
  nlohmann::ordered_json extra = nlohmann::ordered_json::object();
  bool operator==(const CoursePiece&) const = default;
};

/// Where the ridden vehicles start: the bike's place (the truck one pixel
/// above it, the third vehicle parked behind, as every level places them).
struct Start {
  double x = 520, y = 400;
  bool operator==(const Start&) const = default;
};

/// A made-up course: the pieces of the level format's classes that a player
/// places, moves, rotates and removes, snapped to a grid, with undo and redo.
/// Written and read as a level file; checked by the game's own level loader.
class Course {
 public:
  static constexpr double kGrid = 10;          ///< pixels: placed and moved pieces snap to it
  static constexpr double kRotationStep = 5;   ///< degrees: rotations snap to it
  static constexpr int kMaxPieces = 250;       ///< placed pieces, vehicles not counted
  static constexpr double kMaxLength = 40000;  ///< pixels from the leftmost to the rightmost thing
  static constexpr std::size_t kUndoDepth = 200;

  /// An empty course on level `theme`'s ground and world (1..10).
  explicit Course(int theme = 1);

  int theme() const { return state_.theme; }
  const std::vector<CoursePiece>& pieces() const { return state_.pieces; }
  const CoursePiece* find(int id) const;
  const Start& start() const { return state_.start; }

  /// The classes a player may place on a course of `theme`: its three
  /// ground slabs, the obstacles, ramps, dips and spikes, the target, the
  /// finish (`block`) and the wall (`block1`).
  static std::vector<std::string> palette(int theme);

  /// Places a piece of `cls` at the grid point nearest (x, y); returns its id.
  /// Throws CourseError for a class not on the palette.
  int place(const std::string& cls, double x, double y);
  /// Moves piece `id` to the grid point nearest (x, y). False: no such piece.
  bool move(int id, double x, double y);
  /// Turns piece `id` by `degrees` (clockwise), snapped to the rotation step
  /// and kept within (-180, 180]. False: no such piece.
  bool rotate(int id, double degrees);
  bool remove(int id);
  void moveStart(double x, double y);
  /// Puts the course on another level's ground and world: its ground slabs
  /// become that level's. Throws CourseError for a level not 1..10.
  void setTheme(int theme);

  /// A gesture (a drag) begins / ends: every edit between the two undoes
  /// as one step, recorded when the gesture ends, and none if nothing changed.
  /// Undo and redo end a gesture under way first.
  void beginGesture();
  void endGesture();

  bool canUndo() const { return !undo_.empty(); }
  bool canRedo() const { return !redo_.empty(); }
  bool undo();
  bool redo();

  /// The course as a level file. Targets are named bomb1, bomb2... with the
  /// level's letter, in the order they were placed.
  std::string toLevelJson() const;
  /// Reads a level file into a course, after the game's loader has accepted
  /// it (any number of pieces). Throws world::LevelFileError naming `source`.
  static Course fromLevelJson(const std::string& text, const std::string& source,
                              const world::VehicleTemplates& templates);

  /// Why the game would refuse to ride this course ("no finish: ...",
  /// "too many pieces: ...", "too long: ...", "the start overlaps ...", or
  /// the loader's own message), or nothing when it would ride it.
  std::optional<std::string> problem(const world::VehicleTemplates& templates) const;
  /// The course as the loader reads it. Throws CourseError with problem()'s reason.
  world::LevelData levelData(const world::VehicleTemplates& templates,
                             const std::string& source = "course") const;

 private:
  struct State {
    int theme = 1;
    std::vector<CoursePiece> pieces;
    Start start;
    nlohmann::ordered_json settings;  // the file's settings, kept as read (null: none)
    bool operator==(const State&) const = default;
  };
  CoursePiece* findMutable(int id);
  /// Records the state before an edit, for undo; clears redo.
  void remember();

  State state_;
  std::vector<State> undo_, redo_;
  std::optional<State> gestureFrom_;  // the state a gesture under way began from
  int nextId_ = 1;
};

/// A made-up course's text as the game rides it: read by the level loader
/// (any number of pieces), then held to the editor's rules, so a course from
/// a file or a link is refused for what the editor would refuse. Throws
/// world::LevelFileError or CourseError naming `source`.
world::LevelData readCourse(const std::string& text, const std::string& source,
                            const world::VehicleTemplates& templates);

/// The world-pixel polygons of a piece of `cls` placed as given (circles as
/// octagons), for overlap tests. `extra` may hold skewX, skewY and outline.
std::vector<std::vector<world::shapes::Point>> placedPolygons(const CoursePiece& piece);

/// Whether two convex polygons overlap (touching edges do not).
bool convexOverlap(const std::vector<world::shapes::Point>& a,
                   const std::vector<world::shapes::Point>& b);

}  // namespace stuntline::editor
