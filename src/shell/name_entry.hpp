#pragma once

#include <functional>
#include <optional>
#include <string>

#include "runtime/display.hpp"
#include "runtime/services.hpp"
#include "runtime/signal.hpp"

namespace stuntline::shell {

/// The screen that takes a course name from the keyboard: typed text (the
/// on-screen keyboard on a phone), backspace to erase, enter or OK to
/// accept, the back key or CANCEL to leave it. It holds the name to the
/// rules of saved course names as the player types, and shows why a
/// character or the name as a whole is refused; a refused name leaves
/// everything as it was and the entry open.
class NameEntry {
 public:
  static constexpr std::size_t kMaxLength = 40;
  struct Request {
    std::string title;    ///< what the name is for ("RENAME COURSE")
    std::string initial;  ///< the text to start from
    /// Takes the name; the reason to show when it is refused (the entry stays).
    std::function<std::optional<std::string>(const std::string& name)> accept;
    std::function<void()> cancel;
  };

  NameEntry(runtime::System& system, runtime::Lifecycle& lifecycle);

  /// The name screen was entered: wires its controls, turns text entry on.
  void enter(runtime::Screen& screen, Request request);
  /// The screen is left: text entry goes off.
  void leave();

  /// Characters typed (UTF-8): each one the rules let in is added.
  void type(const std::string& text);
  /// An input method's characters being composed, shown after the name.
  void compose(const std::string& text);
  void erase();
  void accept();
  void cancel();

  const std::string& text() const { return text_; }
  const std::string& message() const { return message_; }
  bool open() const { return screen_ != nullptr; }

 private:
  void show();

  runtime::System& system_;
  runtime::Lifecycle& lifecycle_;
  runtime::Screen* screen_ = nullptr;
  Request request_;
  std::string text_;
  std::string composing_;
  std::string message_;
  runtime::Listener<const std::string&> typed_;
  runtime::Listener<const std::string&> composed_;
  runtime::Listener<runtime::TextKey> keys_;
  runtime::Listener<runtime::Key> back_;
};

}  // namespace stuntline::shell
