#pragma once

#include <charconv>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "runtime/display.hpp"
#include "runtime/services.hpp"

namespace stuntline::runtime::headless {

/// The driver's trace: one event a line, prefixed by the game time in ms.
/// Lines are put together in one kept buffer, so tracing does not allocate
/// once the buffer has grown to the longest line.
class Trace {
 public:
  Trace(std::ostream& out, std::function<long long()> nowMs) : out_(out), nowMs_(std::move(nowMs)) {}
  void event(std::string_view text) {
    start().append(text);
    finish();
  }
  /// The line buffer, emptied, for an event put together in pieces; finish() prints it.
  std::string& start() {
    line_.clear();
    return line_;
  }
  void finish() {
    char time[24];
    const auto end = std::to_chars(time, time + sizeof time, nowMs_()).ptr;
    out_.write(time, end - time);
    out_.put(' ');
    out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
    out_.put('\n');
  }
  std::ostream& stream() { return out_; }

 private:
  std::ostream& out_;
  std::function<long long()> nowMs_;
  std::string line_;
};

/// Game events go straight into the trace.
class TracingEvents : public EventLog {
 public:
  explicit TracingEvents(Trace& trace) : trace_(trace) {}
  void event(const std::string& text) override { trace_.event(text); }

 private:
  Trace& trace_;
};

/// A number as the trace prints it: whole numbers without a decimal point.
std::string formatNumber(double v);
/// A JSON string literal.
inline std::string quoted(const std::string& s) { return nlohmann::json(s).dump(); }
/// Appends a whole number in decimal.
inline void appendInt(std::string& out, long long v) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}
/// Appends `s` as a JSON string literal, exactly as quoted() writes it.
inline void appendQuoted(std::string& out, std::string_view s) {
  for (char c : s)
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') {
      // Escapes and UTF-8 checks are the JSON library's; plain text needs neither.
      out += quoted(std::string(s));
      return;
    }
  out += '"';
  out.append(s);
  out += '"';
}

/// Prints screen entries and visible changes of the shown screen's controls.
/// Controls that extensions place on the game's screens (Node::extra) are
/// printed only when asked for: the screens' with `extras`, the ride's with `ride`.
class TracingDisplay : public DisplayObserver {
 public:
  explicit TracingDisplay(Trace& trace, bool extras = false, bool ride = false)
      : trace_(trace), extras_(extras), ride_(ride) {}
  void onScreen(const Screen& screen) override {
    trace_.start().append("screen ").append(screen.label().empty() ? "-" : screen.label());
    trace_.finish();
  }
  void onVisibility(const Node& node, bool visible) override {
    if (!shown(node)) return;
    trace_.start().append(visible ? "show " : "hide ").append(node.name());
    trace_.finish();
  }
  void onText(const Node& node, const std::string& text) override {
    if (!shown(node)) return;
    std::string& line = trace_.start().append("text ").append(node.name()).append(" ");
    appendQuoted(line, text);
    trace_.finish();
  }

 private:
  bool shown(const Node& node) const {
    switch (node.extension()) {
      case Extension::None:
        return true;
      case Extension::Screens:
        return extras_;
      case Extension::Ride:
        return ride_;
    }
    return true;
  }
  Trace& trace_;
  bool extras_;
  bool ride_;
};

}  // namespace stuntline::runtime::headless
