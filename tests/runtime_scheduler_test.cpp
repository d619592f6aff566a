/*
 * Checks how listeners are called by a signal, and how a scheduler built from a tick rate fires
 * its timers and tick signals. The signal tests attach, detach or destroy listeners around a
 * dispatch and compare the calls recorded. The scheduler tests set timers, move the clock with
 * tick() or advanceTo(), and compare the times, counts or order seen by the callbacks. Time is
 * simulated: it moves only when a test moves it, so the expected milliseconds are exact.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/scheduler.hpp"
#include "runtime/signal.hpp"

namespace stuntline::runtime {
namespace {

TEST(Signal, ListenerRules) {
  Signal<> signal;
  std::vector<std::string> calls;
  Listener<> a([&] { calls.push_back("a"); });
  Listener<> late([&] { calls.push_back("late"); });
  Listener<> b;
  b.setCallback([&] {
    calls.push_back("b");
    late.attachTo(signal);  // attached during a dispatch: first runs next time
    a.detach();
  });
  a.attachTo(signal);
  a.attachTo(signal);  // attaching again changes nothing
  b.attachTo(signal);
  // Listeners run in the order they were attached. In this pass a runs, then b attaches late and
  // takes a off, which leaves b and late for the second pass. There b attaches late once more,
  // without effect.
  signal.dispatch();
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
  calls.clear();
  signal.dispatch();
  EXPECT_EQ(calls, (std::vector<std::string>{"b", "late"}));
}

TEST(Signal, DetachedDuringDispatchDoesNotRun) {
  Signal<> signal;
  std::vector<std::string> calls;
  Listener<> second([&] { calls.push_back("second"); });
  Listener<> first([&] {
    calls.push_back("first");
    // second is attached and still waiting for its turn here, so the dispatch has to notice a
    // detachment made while it is under way.
    second.detach();
  });
  first.attachTo(signal);
  second.attachTo(signal);
  signal.dispatch();
  EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
}

TEST(Signal, DestroyedListenerAndSignalAreSafe) {
  int calls = 0;
  auto signal = std::make_unique<Signal<>>();
  {
    Listener<> gone([&] { ++calls; });
    gone.attachTo(*signal);
  }
  signal->dispatch();
  EXPECT_EQ(calls, 0);
  Listener<> outlives([&] { ++calls; });
  outlives.attachTo(*signal);
  // The signal goes first while a listener is still attached, so the listener must be told; it
  // then reads as unattached and can be destroyed later.
  signal.reset();
  EXPECT_FALSE(outlives.attached());
}

TEST(Signal, ListenerDestroyingItselfDuringDispatch) {
  Signal<> signal;
  int calls = 0;
  auto self = std::make_unique<Listener<>>();
  self->setCallback([&] {
    ++calls;
    // The listener is gone before its own callback returns, so the dispatch cannot rely on it
    // after the call.
    self.reset();
  });
  self->attachTo(signal);
  signal.dispatch();
  signal.dispatch();
  EXPECT_EQ(calls, 1);
}

TEST(Scheduler, TimerFiresInFirstTickAtOrAfterDue) {
  struct Case {
    int fps;
    int delayMs;
    long long firedAtMs;
  };
  // Tick n runs at n * 1000 / fps milliseconds, rounded down. At 30 a second a 50 ms delay passes
  // tick 1 (33 ms) and fires in tick 2 (66 ms). A delay of 0 still waits for the first tick.
  for (const Case& c : {Case{30, 500, 500}, Case{30, 100, 100}, Case{30, 50, 66}, Case{60, 10, 16},
                        Case{10, 150, 200}, Case{30, 0, 33}}) {
    Scheduler s(c.fps);
    long long firedAt = -1;
    s.after(c.delayMs, [&] { firedAt = s.nowMs(); });
    s.advanceTo(10'000);
    EXPECT_EQ(firedAt, c.firedAtMs) << "fps " << c.fps << " delay " << c.delayMs;
  }
}

TEST(Scheduler, StartupChainIsExactAtThirtyFps) {
  Scheduler s(30);
  std::vector<long long> at;
  // Each timer is set inside the callback of the one before, so its delay counts from that tick:
  // 500, then 500 + 5000, then 5500 + 1500. These are ticks 15, 165 and 210 exactly, so no
  // rounding creeps in.
  s.after(500, [&] {
    at.push_back(s.nowMs());
    s.after(5000, [&] {
      at.push_back(s.nowMs());
      s.after(1500, [&] { at.push_back(s.nowMs()); });
    });
  });
  s.advanceTo(8000);
  EXPECT_EQ(at, (std::vector<long long>{500, 5500, 7000}));
}

TEST(Scheduler, RepeatingTimerKeepsItsPeriodWhenTicksAreCoarse) {
  // At 5 frames a second each tick is 200 ms: two 100 ms periods fall due in it.
  Scheduler s(5);
  auto timer = s.every(100);
  int ticks = 0;
  Listener<> handler([&] { ++ticks; });
  handler.attachTo(timer->tick());
  // Five ticks of two periods each make the ten calls.
  s.advanceTo(1000);
  EXPECT_EQ(ticks, 10);
  // Only the listener is taken off; the timer itself lives on, and its further periods reach
  // nobody.
  handler.detach();
  s.advanceTo(2000);
  EXPECT_EQ(ticks, 10);
}

TEST(Scheduler, DroppedRepeatingTimerStops) {
  Scheduler s(30);
  int ticks = 0;
  auto timer = s.every(100);
  Listener<> handler([&] { ++ticks; });
  handler.attachTo(timer->tick());
  s.advanceTo(300);
  // The handle owns the repeating timer: dropping it ends the calls although the handler was not
  // detached. The periods at 100, 200 and 300 ms had run by then.
  timer.reset();
  s.advanceTo(1000);
  EXPECT_EQ(ticks, 3);
}

TEST(Scheduler, OrderInsideATick) {
  Scheduler s(30);
  std::vector<std::string> order;
  Listener<> physics([&] { order.push_back("physics"); });
  Listener<> frame([&] { order.push_back("frame"); });
  // Attached in the opposite order to the one expected, so the result cannot come from the order
  // of attaching.
  frame.attachTo(s.frame());
  physics.attachTo(s.physics());
  s.after(0, [&] { order.push_back("timer"); });
  s.tick();
  EXPECT_EQ(order, (std::vector<std::string>{"timer", "physics", "frame"}));
}

struct NextTimerCase {
  const char* name;
  int fps;
  int ticksFirst;           // ticks run before the timers are set
  std::vector<int> delays;  // one-shot timers set then
  int period;               // a repeating timer's period, 0 for none
  std::int64_t expected;    // the tick they say the first one fires in
};

TEST(Scheduler, TellsTheTickOfItsNextTimer) {
  // A tick of -1 means no timer is set. Delays count from the tick reached first: after 3 ticks at
  // 30 a second, 700 ms is 21 ticks more, so tick 24.
  const NextTimerCase cases[] = {
      {"no timer", 30, 0, {}, 0, -1},
      // 500 ms at 30 ticks a second: tick 15 runs at exactly 500 ms.
      {"on a tick", 30, 0, {500}, 0, 15},
      // 510 ms falls between ticks 15 (500 ms) and 16 (533 ms).
      {"between ticks", 30, 0, {510}, 0, 16},
      {"the earliest of several", 30, 3, {5000, 1500, 700}, 0, 3 + 21},
      {"due now fires in the next tick", 30, 7, {0}, 0, 8},
      {"a repeating timer", 10, 2, {}, 100, 3},
      {"the other rate", 60, 0, {1000}, 0, 60},
  };
  for (const auto& c : cases) {
    Scheduler s(c.fps);
    for (int i = 0; i < c.ticksFirst; ++i) s.tick();
    for (int d : c.delays) s.after(d, [] {});
    auto timer = c.period > 0 ? s.every(c.period) : nullptr;
    EXPECT_EQ(s.nextTimerTick(), c.expected) << c.name;
    // Without a timer there is no tick to step up to.
    if (c.expected < 0) continue;
    // It fires in that tick and not before.
    const std::uint64_t fired = s.timersFired();
    while (s.ticks() + 1 < c.expected) s.tick();
    // The loop stops one tick short: for an expected tick 15 it has run 14.
    EXPECT_EQ(s.timersFired(), fired) << c.name << ": fired early";
    s.tick();
    EXPECT_EQ(s.timersFired(), fired + 1) << c.name << ": did not fire in its tick";
  }
}

TEST(Scheduler, SaysWhetherTicksRunAnyCode) {
  Scheduler s(30);
  EXPECT_FALSE(s.ticksObserved());
  {
    Listener<> frame([] {});
    frame.attachTo(s.frame());
    EXPECT_TRUE(s.ticksObserved());
  }
  EXPECT_FALSE(s.ticksObserved());
  Listener<> physics([] {});
  physics.attachTo(s.physics());
  EXPECT_TRUE(s.ticksObserved());
}

}  // namespace
}  // namespace stuntline::runtime
