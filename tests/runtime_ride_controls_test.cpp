// The ride's extensions mark their controls apart from the screens' own
// extensions, so a driver can trace each on its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/headless/trace.hpp"
#include "runtime/layouts.hpp"

namespace stuntline::runtime {
namespace {

TEST(RideControls, AreMarkedFromTheLayoutAndListedAndTracedOnlyWhenAskedFor) {
  // The three top-level controls cover the forms of `extra`: left out gives None, true gives
  // Screens and "ride" gives Ride. The marker has no `extra` of its own, so its mark can only come
  // from the container around it.
  const Layouts layouts = Layouts::parse(R"({"version": 1, "screens": {"s": [
      {"kind": "button", "name": "own", "x": 0, "y": 0, "w": 10, "h": 10},
      {"kind": "button", "name": "pause", "extra": true, "x": 0, "y": 0, "w": 10, "h": 10},
      {"kind": "container", "name": "line", "extra": "ride", "x": 0, "y": 0, "w": 10, "h": 10,
       "children": [{"kind": "picture", "name": "marker", "x": 0, "y": 0, "w": 1, "h": 1}]}]}})",
                                         "test");
  auto screen = layouts.build("s");
  EXPECT_EQ(screen->get("own").extension(), Extension::None);
  EXPECT_EQ(screen->get("pause").extension(), Extension::Screens);
  EXPECT_EQ(screen->get("marker").extension(), Extension::Ride) << "a child is its parent's";
  EXPECT_TRUE(screen->get("marker").extra());
  struct Case {
    bool screens, ride;
    std::vector<std::string> listed;
  };
  // Names are expected in layout order, a container before its child. "own" is in each row, since
  // neither flag governs it.
  const Case cases[] = {{false, false, {"own"}},
                        {true, false, {"own", "pause"}},
                        {false, true, {"own", "line", "marker"}},
                        {true, true, {"own", "pause", "line", "marker"}}};
  for (const Case& c : cases) {
    EXPECT_EQ(visibleControls(*screen, c.screens, c.ride), c.listed) << c.screens << c.ride;
    std::ostringstream out;
    // The clock stands still at 0, so each traced line begins with "0 ".
    headless::Trace trace(out, [] { return 0LL; });
    headless::TracingDisplay display(trace, c.screens, c.ride);
    for (const char* name : {"own", "pause", "marker"})
      display.onVisibility(screen->get(name), false);
    std::string expected;
    // The loop above sends no visibility change for "line", so it is listed but has no line in the
    // trace.
    for (const std::string& name : c.listed)
      if (name != "line") expected += "0 hide " + name + "\n";
    EXPECT_EQ(out.str(), expected);
  }
  // Each value is spliced in as raw JSON: a string, a number, and the right word with a capital,
  // which shows that "ride" is matched by case.
  for (const char* bad : {R"("yes")", "1", R"("Ride")"})
    EXPECT_THROW(Layouts::parse(std::string(R"({"version": 1, "screens": {"s": [{"kind": "button",
      "name": "b", "extra": )") + bad +
                                    R"(, "x": 0, "y": 0, "w": 1, "h": 1}]}})",
                                "test"),
                 DataError)
        << bad;
}

}  // namespace
}  // namespace stuntline::runtime
