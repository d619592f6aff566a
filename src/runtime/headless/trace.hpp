#pragma once

#include <functional>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "runtime/display.hpp"
#include "runtime/services.hpp"

namespace stuntline::runtime::headless {

/// The driver's trace: one event a line, prefixed by the game time in ms.
class Trace {
 public:
  Trace(std::ostream& out, std::function<long long()> nowMs) : out_(out), nowMs_(std::move(nowMs)) {}
  void event(const std::string& text) { out_ << nowMs_() << ' ' << text << '\n'; }
  std::ostream& stream() { return out_; }

 private:
  std::ostream& out_;
  std::function<long long()> nowMs_;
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

/// Prints screen entries and visible changes of the shown screen's controls.
/// Controls that extensions place on the game's screens (Node::extra) are
/// printed only when `extras` is set.
class TracingDisplay : public DisplayObserver {
 public:
  explicit TracingDisplay(Trace& trace, bool extras = false) : trace_(trace), extras_(extras) {}
  void onScreen(const Screen& screen) override {
    trace_.event("screen " + (screen.label().empty() ? std::string("-") : screen.label()));
  }
  void onVisibility(const Node& node, bool visible) override {
    if (!extras_ && node.extra()) return;
    trace_.event((visible ? "show " : "hide ") + node.name());
  }
  void onText(const Node& node, const std::string& text) override {
    if (!extras_ && node.extra()) return;
    trace_.event("text " + node.name() + " " + quoted(text));
  }

 private:
  Trace& trace_;
  bool extras_;
};

}  // namespace stuntline::runtime::headless
