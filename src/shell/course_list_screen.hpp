#pragma once

#include <functional>
#include <string>

#include "editor/course_shelf.hpp"
#include "runtime/display.hpp"

namespace stuntline::shell {

/// The saved courses, five to a page: a tap on a name opens it in the
/// editor, COPY saves a duplicate beside it, DELETE asks once more and then
/// removes it, RENAME asks for a new name. A failure is shown on the screen
/// and changes nothing.
class CourseListScreen {
 public:
  static constexpr int kRows = 5;
  struct Actions {
    std::function<void(const std::string& name)> open;
    std::function<void()> back;
    std::function<void(const std::string& name)> rename = {};
  };
  CourseListScreen(editor::CourseShelf& shelf, Actions actions)
      : shelf_(shelf), actions_(std::move(actions)) {}

  void enter(runtime::Screen& screen);
  const std::string& message() const { return message_; }
  /// A message to show when the list is next entered (what a rename did).
  void tell(std::string message) { told_ = std::move(message); }

 private:
  void show();
  void onPress(const std::string& name, std::function<void()> fn);

  editor::CourseShelf& shelf_;
  Actions actions_;
  runtime::Screen* screen_ = nullptr;
  std::vector<std::string> names_;
  int page_ = 0;
  std::string armed_;  // the course whose DELETE was tapped once
  std::string message_;
  std::string told_;
};

}  // namespace stuntline::shell
