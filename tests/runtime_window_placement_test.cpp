// The window's kept size, place and state: read back with its damage left
// out, and fitted to the displays there are when the game opens again.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "runtime/window_placement.hpp"

namespace stuntline::runtime {

// GoogleTest finds this through the argument's namespace, so it has to stand outside the unnamed
// one below. A failed comparison then shows, for example, "900x500@30,-40 full screen" instead of
// raw bytes.
void PrintTo(const WindowPlacement& p, std::ostream* os) {
  *os << p.width << 'x' << p.height;
  if (p.hasPosition) *os << '@' << p.x << ',' << p.y;
  if (p.fullScreen) *os << " full screen";
  if (p.maximized) *os << " maximised";
}

namespace {

// A record held in memory, so the tests can hand in any JSON and look at what was written without
// touching a file.
class JsonRecord : public Record {
 public:
  // Initialised with parentheses, because braces can make nlohmann::json wrap the value in an
  // array of one element.
  explicit JsonRecord(nlohmann::json data = nlohmann::json::object()) : data_(std::move(data)) {}
  std::optional<nlohmann::json> get(const std::string& key) const override {
    // A missing key gives nullopt, while a key holding null gives a JSON null. The reader is
    // tested with both.
    auto it = data_.find(key);
    if (it == data_.end()) return std::nullopt;
    return *it;
  }
  void set(const std::string& key, const nlohmann::json& value) override { data_[key] = value; }
  bool flush() override { return true; }
  const nlohmann::json& data() const { return data_; }

 private:
  nlohmann::json data_;
};

// Without `at` the placement keeps its default position fields, as a window without a place of its
// own does.
WindowPlacement placed(int w, int h, std::optional<std::pair<int, int>> at = std::nullopt,
                       bool full = false, bool max = false) {
  WindowPlacement p;
  p.width = w;
  p.height = h;
  if (at) {
    p.hasPosition = true;
    p.x = at->first;
    p.y = at->second;
  }
  p.fullScreen = full;
  p.maximized = max;
  return p;
}

TEST(WindowPlacement, AKeptRecordIsReadBackWithWhatIsDamagedLeftOut) {
  struct Case {
    const char* record;
    std::optional<WindowPlacement> placement;
    std::string said;  // part of the one message; empty: none
  };
  // Width and height are needed together: if either is damaged or missing, nothing is returned. A
  // damaged place costs only the place, and a damaged flag only reads as false. x and y count as a
  // pair, so one without the other is damage, but both missing or both null is not.
  const std::vector<Case> cases{
      {R"({})", std::nullopt, ""},
      {R"({"width":900,"height":500,"x":30,"y":-40,"fullScreen":true,"maximized":false})",
       placed(900, 500, std::pair{30, -40}, true), ""},
      {R"({"width":900,"height":500})", placed(900, 500), ""},
      // What is written for a window without a place of its own: read silently.
      {R"({"width":900,"height":500,"x":null,"y":null})", placed(900, 500), ""},
      {R"({"width":900,"height":500,"x":null,"y":7})", placed(900, 500), "x and y are not a place"},
      {R"({"width":"big","height":500,"fullScreen":true})", std::nullopt,
       "width is not a whole number from 80 to 16384; the window opens at its usual size"},
      {R"({"width":900.5,"height":500})", std::nullopt, "width is not a whole number"},
      {R"({"width":900,"height":20000})", std::nullopt, "height is not a whole number"},
      {R"({"width":900})", std::nullopt, "height is not a whole number"},
      {R"({"width":900,"height":500,"x":10})", placed(900, 500),
       "x and y are not a place on the desktop; the rest is used"},
      {R"({"width":900,"height":500,"x":1e12,"y":0})", placed(900, 500), "x and y"},
      {R"({"width":900,"height":500,"x":18446744073709551615,"y":0})", placed(900, 500), "x and y"},
      {R"({"width":900,"height":500,"fullScreen":"yes","maximized":1})", placed(900, 500),
       "fullScreen is not true or false; maximized is not true or false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    const JsonRecord record(nlohmann::json::parse(c.record));
    std::vector<std::string> said;
    const auto p =
        readPlacement(record, "/cfg/window.json", [&](const std::string& m) { said.push_back(m); });
    EXPECT_EQ(p, c.placement);
    if (c.said.empty()) {
      // The text after << is evaluated only when the check fails, so front() is not called on an
      // empty list.
      EXPECT_TRUE(said.empty()) << said.front();
    } else {
      // Must stop the test here, since said[0] is read next. Two damaged flags still make one
      // message, joined with a semicolon.
      ASSERT_EQ(said.size(), 1u) << "said once";
      // rfind with position 0 matches only at the very start, so this checks the prefix.
      EXPECT_EQ(said[0].rfind("/cfg/window.json: ", 0), 0u) << said[0];
      EXPECT_NE(said[0].find(c.said), std::string::npos) << said[0];
    }
  }
}

TEST(WindowPlacement, WhatIsWrittenReadsBackTheSame) {
  // Covers no place at all, a negative x, and 0,0, which is a real place and must not read back as
  // none.
  for (const WindowPlacement& p : {placed(1280, 768), placed(640, 384, std::pair{-1910, 25}, true),
                                   placed(800, 480, std::pair{0, 0}, false, true)}) {
    // The record already holds an older place. Writing a window without one has to replace it, or
    // 5,6 would come back.
    JsonRecord record(nlohmann::json{{"x", 5}, {"y", 6}});
    writePlacement(record, p);
    std::vector<std::string> said;
    EXPECT_EQ(readPlacement(record, "w", [&](const std::string& m) { said.push_back(m); }), p)
        << record.data().dump();
    EXPECT_TRUE(said.empty()) << said.front();
  }
}

TEST(WindowPlacement, APlaceOffEveryDisplayIsDroppedAndABigWindowShrinksToItsDisplay) {
  // A 1920x1050 display (a panel below) with a 1280x1024 one to its left.
  const std::vector<DesktopRect> two{{0, 0, 1920, 1050}, {-1280, 0, 1280, 1024}};
  struct Case {
    const char* what;
    WindowPlacement kept;
    std::vector<DesktopRect> displays;
    WindowPlacement fitted;
  };
  // Some numbers: at x 1800 the main display still shows 120 pixels of the top edge and the place
  // is kept; at 1900 it shows 20 and the place is dropped. The window 3000 wide at x -1000 covers
  // 1000 pixels of the left display and 1920 of the main one, so it shrinks to 1920 and moves to x
  // 0. Dropping a place keeps the size and both flags, and a window without a place is limited by
  // the first display in the list.
  const std::vector<Case> cases{
      {"on the main display", placed(900, 500, std::pair{100, 80}), two,
       placed(900, 500, std::pair{100, 80})},
      {"on the display to the left", placed(900, 500, std::pair{-1200, 300}), two,
       placed(900, 500, std::pair{-1200, 300})},
      {"hanging off the right edge, its title bar still in reach",
       placed(900, 500, std::pair{1800, 300}), two, placed(900, 500, std::pair{1800, 300})},
      {"a sliver of its top edge left on screen", placed(900, 500, std::pair{1900, 300}), two,
       placed(900, 500)},
      {"on a display unplugged since", placed(900, 500, std::pair{2500, 100}), two,
       placed(900, 500)},
      {"its top edge above every display", placed(900, 500, std::pair{100, -200}), two,
       placed(900, 500)},
      {"its top edge below every display", placed(900, 500, std::pair{100, 1040}), two,
       placed(900, 500)},
      {"larger than the small display it is on", placed(1600, 1200, std::pair{-1280, 0}), two,
       placed(1280, 1024, std::pair{-1280, 0})},
      {"wider than the display it reaches most, from off its left edge: shrunk onto it",
       placed(3000, 500, std::pair{-1000, 100}), two, placed(1920, 500, std::pair{0, 100})},
      {"taller than its display, shrunk from below its top: onto it",
       placed(900, 1500, std::pair{100, 40}), two, placed(900, 1050, std::pair{100, 0})},
      {"larger than the first display, without a place", placed(4000, 3000), two,
       placed(1920, 1050)},
      {"smaller than a window can be shown", placed(80, 48, std::pair{10, 10}), two,
       placed(200, 120, std::pair{10, 10})},
      {"full screen and maximised stay", placed(900, 500, std::pair{9000, 9000}, true, true), two,
       placed(900, 500, std::nullopt, true, true)},
      {"no displays told: as it was",
       placed(900, 500, std::pair{9000, 9000}),
       {},
       placed(900, 500, std::pair{9000, 9000})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(fitToDisplays(c.kept, c.displays), c.fitted);
  }
}

}  // namespace
}  // namespace stuntline::runtime
