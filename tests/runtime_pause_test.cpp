// The game clock's pause, and the display pieces the pause and the other
// extensions stand on: modal panels, controls marked extra, the viewport.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/display.hpp"
#include "runtime/layouts.hpp"
#include "runtime/scheduler.hpp"
#include "runtime/viewport.hpp"

namespace stuntline::runtime {
namespace {

/// What one run of a clock does, tick by tick: "t" a timer, "r" a repeating
/// tick, "p" physics, "f" a frame.
struct Recorder {
  explicit Recorder(Scheduler& s) : clock(s.every(100)) {
    physics.attachTo(s.physics());
    frame.attachTo(s.frame());
    repeat.attachTo(clock->tick());
  }
  std::vector<std::string> log;
  std::shared_ptr<RepeatingTimer> clock;
  Listener<> physics{[this] { log.push_back("p"); }};
  Listener<> frame{[this] { log.push_back("f"); }};
  Listener<> repeat{[this] { log.push_back("r"); }};
};

TEST(ScheduledPause, TicksPassButNothingOfTheGameMoves) {
  Scheduler s(30);
  Recorder r(s);
  s.after(150, [&] { r.log.push_back("t"); });
  s.advanceBy(100);  // three ticks
  const auto before = r.log;
  s.setPaused(true);
  s.advanceBy(5000);
  for (int i = 0; i < 40; ++i) s.tick();
  EXPECT_EQ(r.log, before) << "a timer, a signal or the repeating clock ran during the pause";
  EXPECT_EQ(s.nowMs(), 100 + 5000 + 40 * 1000 / 30) << "the clock the trace reads goes on";
  EXPECT_EQ(s.pausedTicks(), 150 + 40);
}

TEST(ScheduledPause, EveryTimerIsAsManyTicksFromFiringAfterThePause) {
  // The same timers and frames with and without a pause between: after the
  // pause each tick does what the unpaused run's tick did, in the same order,
  // whatever time passed, even a wait that ends between two ticks.
  for (long long pauseMs : {0LL, 33LL, 1000LL, 1234LL, 60'000LL}) {
    Scheduler plain(30), paused(30);
    Recorder a(plain), b(paused);
    for (Scheduler* s : {&plain, &paused}) {
      Recorder& r = s == &plain ? a : b;
      s->after(250, [&r] { r.log.push_back("t250"); });
      s->after(1000, [&r] { r.log.push_back("t1000"); });
      s->advanceBy(200);
    }
    paused.setPaused(true);
    paused.advanceBy(pauseMs);
    paused.setPaused(false);
    // A timer started after the pause counts from where game time stands.
    for (Scheduler* s : {&plain, &paused}) {
      Recorder& r = s == &plain ? a : b;
      s->after(300, [&r] { r.log.push_back("t+300"); });
    }
    for (int i = 0; i < 60; ++i) {
      plain.tick();
      paused.tick();
      ASSERT_EQ(a.log, b.log) << "pause of " << pauseMs << " ms, tick " << i;
    }
  }
}

TEST(ScheduledPause, ATimerThatPausesHoldsBackTheRestOfItsTick) {
  Scheduler s(30);
  std::vector<std::string> log;
  Listener<> frame([&] { log.push_back("frame"); });
  frame.attachTo(s.frame());
  s.after(0, [&] {
    log.push_back("pause");
    s.setPaused(true);
  });
  s.after(0, [&] { log.push_back("second"); });
  s.tick();
  s.tick();
  EXPECT_EQ(log, (std::vector<std::string>{"pause"}));
  s.setPaused(false);
  s.tick();
  EXPECT_EQ(log, (std::vector<std::string>{"pause", "second", "frame"}));
}

/// A screen with a panel of two buttons over a button of its own.
std::unique_ptr<Screen> panelScreen() {
  auto screen = std::make_unique<Screen>("s");
  auto button = [](const std::string& name, float x, float y) {
    auto b = std::make_unique<Node>(NodeKind::Button, name);
    b->setPosition(x, y);
    b->setSize(100, 100);
    return b;
  };
  screen->root().addChild(button("under", 0, 0));
  auto panel = std::make_unique<Node>(NodeKind::Container, "panel");
  panel->addChild(button("inside", 200, 0));
  screen->root().addChild(std::move(panel));
  return screen;
}

TEST(ModalPanel, PressesReachOnlyItsButtonsUntilANewScreen) {
  Stage stage;
  stage.show(panelScreen());
  std::vector<std::string> pressed;
  for (const char* name : {"under", "inside"})
    stage.screen()->get(name).setPressHandler([&pressed, name] { pressed.push_back(name); });
  stage.setModal(stage.screen()->find("panel"));
  EXPECT_EQ(stage.pressNamed("under"), PressResult::Ignored);
  EXPECT_EQ(stage.pressAt(50, 50), nullptr);
  EXPECT_FALSE(stage.held(stage.screen()->get("under")));
  EXPECT_EQ(stage.pressNamed("inside"), PressResult::Delivered);
  EXPECT_NE(stage.pressAt(250, 50), nullptr);
  EXPECT_EQ(pressed, (std::vector<std::string>{"inside", "inside"}));
  stage.setModal(nullptr);
  EXPECT_EQ(stage.pressNamed("under"), PressResult::Delivered);
  stage.setModal(stage.screen()->find("panel"));
  stage.show(panelScreen());
  EXPECT_EQ(stage.modal(), nullptr);
}

TEST(ExtraControls, AreMarkedFromTheLayoutAndLeftOutOfTheVisibleListOnRequest) {
  const Layouts layouts = Layouts::parse(R"({"version": 1, "screens": {"s": [
      {"kind": "button", "name": "own", "x": 0, "y": 0, "w": 10, "h": 10},
      {"kind": "container", "name": "added", "extra": true, "x": 0, "y": 0, "w": 10, "h": 10,
       "children": [{"kind": "text", "name": "inner", "x": 0, "y": 0, "w": 10, "h": 10}]},
      {"kind": "picture", "name": "hiddenextra", "extra": true, "visible": false,
       "x": 0, "y": 0, "w": 10, "h": 10}]}})",
                                         "test");
  auto screen = layouts.build("s");
  EXPECT_FALSE(screen->get("own").extra());
  EXPECT_TRUE(screen->get("inner").extra()) << "a child of an extra control is extra too";
  EXPECT_EQ(visibleControls(*screen, false), (std::vector<std::string>{"own"}));
  EXPECT_EQ(visibleControls(*screen, true), (std::vector<std::string>{"own", "added", "inner"}));
  EXPECT_THROW(Layouts::parse(R"({"version": 1, "screens": {"s": [{"kind": "button",
      "name": "b", "extra": "yes", "x": 0, "y": 0, "w": 1, "h": 1}]}})",
                              "test"),
               DataError);
}

TEST(Viewport, MapsTheDesignAreaOntoOutputsOfEveryShape) {
  struct Case {
    ScaleMode mode;
    float w, h;
    float scaleX, scaleY, offsetX, offsetY;
    Rect shown;
  };
  const Case cases[] = {
      {ScaleMode::ExactFit, 1280, 768, 1.6f, 1.6f, 0, 0, {0, 0, 800, 480}},
      {ScaleMode::ExactFit, 2340, 1080, 2.925f, 2.25f, 0, 0, {0, 0, 800, 480}},
      // 19.5:9: the height sets the scale, the extra width is shared by both sides.
      {ScaleMode::KeepProportions, 2340, 1080, 2.25f, 2.25f, 270, 0, {-120, 0, 1040, 480}},
      // 4:3 and 1:1: the width sets it, the extra height goes above and below.
      {ScaleMode::KeepProportions, 1024, 768, 1.28f, 1.28f, 0, 77, {0, -60.15625f, 800, 600}},
      {ScaleMode::KeepProportions, 800, 800, 1, 1, 0, 160, {0, -160, 800, 800}},
      // The design area's own shape: nothing around it.
      {ScaleMode::KeepProportions, 1280, 768, 1.6f, 1.6f, 0, 0, {0, 0, 800, 480}},
  };
  for (const Case& c : cases) {
    const Viewport v = Viewport::fit(c.mode, c.w, c.h);
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_FLOAT_EQ(v.scaleX, c.scaleX);
    EXPECT_FLOAT_EQ(v.scaleY, c.scaleY);
    EXPECT_FLOAT_EQ(v.offsetX, c.offsetX);
    EXPECT_FLOAT_EQ(v.offsetY, c.offsetY);
    const Rect r = v.shown();
    EXPECT_NEAR(r.x, c.shown.x, 1e-3);
    EXPECT_NEAR(r.y, c.shown.y, 1e-3);
    EXPECT_NEAR(r.w, c.shown.w, 1e-3);
    EXPECT_NEAR(r.h, c.shown.h, 1e-3);
    // A press lands where the design point is drawn, on the design area and around it.
    for (const auto& [dx, dy] : {std::pair{0.0f, 0.0f}, {800.0f, 480.0f}, {680.0f, 400.0f}}) {
      EXPECT_NEAR(v.toDesignX(v.toOutputX(dx)), dx, 1e-3);
      EXPECT_NEAR(v.toDesignY(v.toOutputY(dy)), dy, 1e-3);
    }
  }
}

}  // namespace
}  // namespace stuntline::runtime
