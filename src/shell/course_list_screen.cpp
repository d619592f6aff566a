/*
 * Shows the saved courses page by page and runs the open, copy, rename and delete buttons of each
 * row. Entering wires the handlers, and a row's handler works out its course at the moment of the
 * tap. Copying, deleting and paging end in show, which reads the shelf again and redraws the rows.
 */
#include "shell/course_list_screen.hpp"

#include <algorithm>
#include <utility>

namespace stuntline::shell {

void CourseListScreen::onPress(const std::string& name, std::function<void()> fn) {
  if (runtime::Node* n = screen_->find(name)) n->setPressHandler(std::move(fn));
}

void CourseListScreen::enter(runtime::Screen& screen) {
  screen_ = &screen;
  armed_.clear();
  // Taken and emptied at once, so a told message appears on one entry only.
  message_ = std::exchange(told_, {});
  for (int k = 0; k < kRows; ++k) {
    const std::string row = std::to_string(k + 1);
    auto nameAt = [this, k] {
      // Row k=2 on page_ 1 is index 7. Past the end the name is empty and the tap does nothing.
      const std::size_t i = static_cast<std::size_t>(page_ * kRows + k);
      return i < names_.size() ? names_[i] : std::string();
    };
    onPress("cl_open" + row, [this, nameAt] {
      if (const std::string name = nameAt(); !name.empty()) actions_.open(name);
    });
    onPress("cl_copy" + row, [this, nameAt] {
      const std::string name = nameAt();
      if (name.empty()) return;
      armed_.clear();
      try {
        message_ = "SAVED A COPY: " + shelf_.duplicate(name);
      } catch (const editor::CourseError& e) {
        message_ = e.what();
      }
      show();
    });
    onPress("cl_rename" + row, [this, nameAt] {
      if (const std::string name = nameAt(); !name.empty() && actions_.rename)
        actions_.rename(name);
    });
    onPress("cl_delete" + row, [this, nameAt] {
      const std::string name = nameAt();
      if (name.empty()) return;
      // Armed by name, so a first tap on another row arms that course instead of removing it.
      if (armed_ != name) {
        armed_ = name;
        message_ = "TAP DELETE AGAIN TO REMOVE " + name;
        return show();
      }
      armed_.clear();
      try {
        shelf_.remove(name);
        message_ = "REMOVED " + name;
      } catch (const editor::CourseError& e) {
        message_ = e.what();
      }
      show();
    });
  }
  onPress("cl_prev", [this] {
    page_ = std::max(0, page_ - 1);
    armed_.clear();
    show();
  });
  onPress("cl_next", [this] {
    // May step past the last page; show brings it back.
    ++page_;
    armed_.clear();
    show();
  });
  onPress("cl_back", [this] { actions_.back(); });
  show();
}

void CourseListScreen::show() {
  names_ = shelf_.list();
  // Rounds up: 11 names give (11 + 4) / 5 = 3 pages. An empty list still counts one.
  const int pages = std::max<int>(1, static_cast<int>((names_.size() + kRows - 1) / kRows));
  // Removing the only course of the last page falls back a page.
  page_ = std::min(page_, pages - 1);
  for (int k = 0; k < kRows; ++k) {
    const std::size_t i = static_cast<std::size_t>(page_ * kRows + k);
    const bool used = i < names_.size();
    const std::string row = std::to_string(k + 1);
    for (const char* part : {"cl_open", "cl_copy", "cl_delete", "cl_rename"})
      if (runtime::Node* n = screen_->find(part + row)) n->setVisible(used);
    if (runtime::Node* n = screen_->find("cl_open" + row); n != nullptr && used)
      n->setText(names_[i]);
    if (runtime::Node* n = screen_->find("cl_delete" + row); n != nullptr && used)
      n->setText(armed_ == names_[i] ? "SURE?" : "DELETE");
  }
  if (runtime::Node* n = screen_->find("cl_message")) {
    const std::string where =
        names_.empty() ? std::string("NO SAVED COURSES YET")
                       : "PAGE " + std::to_string(page_ + 1) + " OF " + std::to_string(pages);
    n->setText(message_.empty() ? where : message_);
  }
}

}  // namespace stuntline::shell
