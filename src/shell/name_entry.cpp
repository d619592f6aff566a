/*
 * Takes a name from the keyboard while its screen is shown. enter attaches the listeners and leave
 * detaches them; in between, typed text is filtered into text_, and show redraws the field and the
 * message line. The name goes to the request's accept function, which returns a reason if it
 * refuses. A non-null screen_ means the entry is open.
 */
#include "shell/name_entry.hpp"

namespace stuntline::shell {

namespace {

bool nameCharacter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
         c == '-' || c == '_';
}

/// The length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t sequenceLength(unsigned char lead) {
  // Judged by the lead byte alone: 0xC3 gives 2 and 0xE2 gives 3, while a continuation byte such
  // as 0x80 gives 1.
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

NameEntry::NameEntry(runtime::System& system, runtime::Lifecycle& lifecycle)
    : system_(system), lifecycle_(lifecycle) {
  typed_.setCallback([this](const std::string& t) { type(t); });
  composed_.setCallback([this](const std::string& t) { compose(t); });
  keys_.setCallback([this](runtime::TextKey k) {
    if (k == runtime::TextKey::Erase)
      erase();
    else
      accept();
  });
  back_.setCallback([this](runtime::Key k) {
    if (k == runtime::Key::Back) cancel();
  });
}

void NameEntry::enter(runtime::Screen& screen, Request request) {
  screen_ = &screen;
  request_ = std::move(request);
  text_.clear();
  composing_.clear();
  message_.clear();
  // The starting text is held to the same rules as typing.
  type(request_.initial);
  // Drops any complaint about the starting text, so the screen opens with the character count.
  message_.clear();
  if (runtime::Node* n = screen.find("cn_ok")) n->setPressHandler([this] { accept(); });
  if (runtime::Node* n = screen.find("cn_cancel")) n->setPressHandler([this] { cancel(); });
  if (runtime::Node* n = screen.find("cn_title")) n->setText(request_.title);
  typed_.attachTo(lifecycle_.textTyped);
  composed_.attachTo(lifecycle_.textComposing);
  keys_.attachTo(lifecycle_.textKey);
  back_.attachTo(lifecycle_.keyDown);
  system_.setTextInput(true);
  show();
}

void NameEntry::leave() {
  // Makes a second call harmless.
  if (screen_ == nullptr) return;
  screen_ = nullptr;
  typed_.detach();
  composed_.detach();
  keys_.detach();
  back_.detach();
  system_.setTextInput(false);
}

void NameEntry::type(const std::string& text) {
  composing_.clear();
  message_.clear();
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Capped at the bytes left, so a sequence cut short at the end cannot carry i past the text.
    const std::size_t n = std::min(sequenceLength(c), text.size() - i);
    i += n;
    // A multi-byte character is refused whole, with one message. The loop goes on, so "aéb" adds
    // "ab" and the message stays.
    if (n != 1 || !nameCharacter(c)) {
      message_ = "ONLY LETTERS, DIGITS, SPACES, - AND _";
      continue;
    }
    if (c == ' ' && text_.empty()) {
      message_ = "A NAME STARTS WITH A LETTER OR A DIGIT";
      continue;
    }
    // Only ASCII gets into text_, so its size in bytes is also its count of characters.
    if (text_.size() >= kMaxLength) {
      message_ = "AT MOST " + std::to_string(kMaxLength) + " CHARACTERS";
      continue;
    }
    text_ += static_cast<char>(c);
  }
  show();
}

// Composed text is only displayed; the rules apply once it arrives through type.
void NameEntry::compose(const std::string& text) {
  composing_ = text;
  show();
}

void NameEntry::erase() {
  // Removing one byte removes one whole character, as text_ holds only ASCII.
  if (!text_.empty()) text_.pop_back();
  message_.clear();
  show();
}

void NameEntry::accept() {
  if (screen_ == nullptr || !request_.accept) return;
  // A space typed last, before a word that never came, is no part of the name.
  std::string name = text_;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  // A name of spaces alone cannot be typed, but erasing everything leads here.
  if (name.empty()) {
    message_ = "TYPE A NAME FIRST";
    return show();
  }
  // The request may leave this screen; what it refused is shown here.
  const auto why = request_.accept(name);
  if (why && screen_ != nullptr) {
    message_ = *why;
    show();
  }
}

// Does not close the entry itself; the request's cancel function has to move on.
void NameEntry::cancel() {
  if (screen_ == nullptr) return;
  if (request_.cancel) request_.cancel();
}

void NameEntry::show() {
  if (screen_ == nullptr) return;
  if (runtime::Node* n = screen_->find("cn_field")) n->setText(text_ + composing_ + "_");
  // With no message the line shows the count, such as "7 OF 40 CHARACTERS"; text still being
  // composed is not counted.
  if (runtime::Node* n = screen_->find("cn_message"))
    n->setText(message_.empty() ? std::to_string(text_.size()) + " OF " +
                                      std::to_string(kMaxLength) + " CHARACTERS"
                                : message_);
}

}  // namespace stuntline::shell
