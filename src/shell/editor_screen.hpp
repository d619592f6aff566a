#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "editor/course.hpp"
#include "editor/course_shelf.hpp"
#include "runtime/display.hpp"
#include "shell/name_entry.hpp"
#include "world/level_world.hpp"

namespace stuntline::shell {

/// The course editor's screen: the course drawn as its world, scrolled along
/// it; a tap on the course places the chosen piece (PLACE), picks the piece
/// under it or moves the picked one there (MOVE), or moves the start
/// (START); a press on a piece in MOVE, or on a piece just placed, drags it
/// along the grid until the pointer goes up (one undo step a drag), and so
/// does a press in START drag the start. The picked piece is outlined.
/// Buttons turn and remove the picked piece, undo and redo, change the level
/// the course stands on, save it (SAVE AS under a name typed in) and ride it. The course, the
/// view and the pick stay while the editor is left for a test ride, so the
/// ride comes back to the editor where it was.
class EditorScreen {
 public:
  struct Actions {
    /// Rides the course's text; the reason when the game refuses it.
    std::function<std::optional<std::string>(const std::string& text)> ride;
    std::function<void()> back;
    /// Asks the player for a name on the name screen, which comes back here.
    std::function<void(NameEntry::Request request)> askName = {};
  };
  enum class Mode { Place, Move, Start };

  EditorScreen(runtime::Stage& stage, const world::VehicleTemplates& templates,
               editor::CourseShelf shelf, Actions actions);

  /// The editor screen was entered: wire its controls and draw the course.
  void enter(runtime::Screen& screen);
  void leave();

  editor::Course& course() { return course_; }
  Mode mode() const { return mode_; }
  int picked() const { return picked_; }
  float scroll() const { return scroll_; }
  const std::string& message() const { return message_; }
  /// The name the course is saved under (empty: not saved yet).
  const std::string& savedName() const { return name_; }
  editor::CourseShelf& shelf() { return shelf_; }

  /// A tap on the course at a design-area point.
  void tapCourse(float x, float y);
  /// A press on the course by `pointer` at a design-area point: what a tap
  /// does, and a drag of the piece (or the start) pressed until the press ends.
  void pressCourse(float x, float y, runtime::PointerId pointer);
  /// Whether a drag is under way.
  bool dragging() const { return drag_.has_value(); }
  /// SAVE AS: asks for the name to save the course under (SAVE without a way to ask).
  void saveAs();
  /// A saved course was renamed on the shelf: the one open here follows.
  void renamed(const std::string& from, const std::string& to);
  /// Opens a saved course; false (with the reason shown) when it can't be read.
  bool open(const std::string& name);
  /// Opens a course ridden from a file or a link as an unsaved copy to edit.
  void openCopy(const std::string& text, const std::string& source);
  /// Starts afresh on an empty course with ground and a finish.
  void startNew();

 private:
  void onPress(const std::string& name, std::function<void()> fn);
  /// Runs an edit, then redraws; a CourseError is shown, not thrown.
  void edit(const std::function<void()>& change);
  void redraw();
  void say(const std::string& text);
  void save();
  void rideNow();
  void dragTo(const runtime::Stage::Move& move);
  void endDrag();
  /// Fits the outline around the picked piece, or hides it.
  void outlinePicked();
  std::string pieceLabel() const;

  runtime::Stage& stage_;
  const world::VehicleTemplates& templates_;
  editor::CourseShelf shelf_;
  Actions actions_;
  editor::Course course_;
  std::string name_;
  Mode mode_ = Mode::Place;
  std::size_t paletteIndex_ = 0;
  int picked_ = 0;  // id of the picked piece, 0: none
  float scroll_ = 0;
  std::string message_;
  runtime::Screen* screen_ = nullptr;
  std::unique_ptr<world::LevelWorld> view_;  // the course as drawn; owned here, never stepped
  // The drag of a press on the course: what it moves (a piece, or the start
  // when `id` is 0), where it was grabbed, and whether it moved yet.
  struct Drag {
    runtime::PointerId pointer = runtime::kMouse;
    int id = 0;
    double dx = 0, dy = 0;  // the thing's place less the pointer's, world pixels
    bool moved = false;
    // A tap on the piece already picked moves it to the tap, unless it was dragged.
    std::optional<std::pair<double, double>> tapTo;
  };
  std::optional<Drag> drag_;
  runtime::Listener<const runtime::Stage::Move&> dragMove_;
  runtime::Listener<> dragEnd_;
};

}  // namespace stuntline::shell
