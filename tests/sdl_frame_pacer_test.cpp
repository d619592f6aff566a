#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "platform/sdl/frame_pacer.hpp"

namespace stuntline::platform::sdl {
namespace {

struct PacerCase {
  std::string name;
  int fps;
  std::uint64_t frequency;            // counter units per second
  std::vector<std::uint64_t> frames;  // real time elapsed before each rendered frame
  std::vector<int> ticks;             // ticks due at each frame
  float fraction;                     // interpolation factor after the last frame
};

void PrintTo(const PacerCase& c, std::ostream* os) { *os << c.name; }

class FramePacerCases : public ::testing::TestWithParam<PacerCase> {};

TEST_P(FramePacerCases, RunsTheTicksThatFellDue) {
  const PacerCase& c = GetParam();
  FramePacer pacer(c.fps, c.frequency);
  std::vector<int> got;
  for (std::uint64_t elapsed : c.frames) got.push_back(pacer.advance(elapsed));
  EXPECT_EQ(got, c.ticks);
  EXPECT_FLOAT_EQ(pacer.fraction(), c.fraction);
}

INSTANTIATE_TEST_SUITE_P(
    FramePacer, FramePacerCases,
    ::testing::Values(
        // 30 ticks a second on a counter of 30000 units: one tick is 1000 units.
        PacerCase{"OneTickPerPeriod", 30, 30000, {1000, 1000, 1000}, {1, 1, 1}, 0.0f},
        PacerCase{"ShortFramesWaitForTheTick", 30, 30000, {400, 400, 400}, {0, 0, 1}, 0.2f},
        // A 60 Hz display at 30 ticks a second: every other frame runs a tick.
        PacerCase{"SixtyHertzDisplayAlternates", 30, 60, {1, 1, 1, 1, 1}, {0, 1, 0, 1, 0}, 0.5f},
        PacerCase{"SlowFramesCatchUp", 30, 30000, {2500, 2500}, {2, 3}, 0.0f},
        // Ten seconds of stall run four ticks, not three hundred; the next
        // frame runs only its own tick.
        PacerCase{"LongStallIsDropped", 30, 30000, {10 * 30000, 1000}, {4, 1}, 0.0f},
        PacerCase{"StallKeepsTheFraction", 30, 30000, {500, 10 * 30000}, {0, 4}, 0.5f},
        PacerCase{"FpsFlagChangesTheRate", 10, 1000, {100, 50, 175}, {1, 0, 2}, 0.25f},
        PacerCase{"CounterOverflowIsSafe",
                  30,
                  1000000000,
                  {std::numeric_limits<std::uint64_t>::max() / 2, 0},
                  {4, 0},
                  0.0f}),
    [](const ::testing::TestParamInfo<PacerCase>& info) { return info.param.name; });

TEST(FramePacer, LosesNoTickOverAnHourOfOddFrameTimes) {
  // A nanosecond counter and 16.666667 ms frames: the rounding of every frame
  // must not add up to a drift of the game clock.
  const std::uint64_t frequency = 1000000000;
  const std::uint64_t frame = 16666667;
  const std::uint64_t frames = 60 * 60 * 60;
  FramePacer pacer(30, frequency);
  std::uint64_t ticks = 0;
  for (std::uint64_t i = 0; i < frames; ++i)
    ticks += static_cast<std::uint64_t>(pacer.advance(frame));
  EXPECT_EQ(ticks, frames * frame * 30 / frequency);
}

TEST(FramePacer, TellsHowLongUntilTheNextTick) {
  FramePacer pacer(30, 30000);
  EXPECT_EQ(pacer.untilNextTick(), 1000u);
  pacer.advance(400);
  EXPECT_EQ(pacer.untilNextTick(), 600u);
  pacer.advance(600);
  EXPECT_EQ(pacer.untilNextTick(), 1000u);
}

TEST(FramePacer, AfterAnIdleWaitRunsEveryTickUpToTheTimerItWaitedFor) {
  // 30 ticks a second on 30000 units: a 1.5 s wait for a timer 45 ticks away.
  FramePacer pacer(30, 30000);
  EXPECT_EQ(pacer.untilTick(45), 45000u);
  pacer.advance(300);
  EXPECT_EQ(pacer.untilTick(45), 44700u);
  EXPECT_EQ(pacer.advance(44700, 45), 45);
  EXPECT_FLOAT_EQ(pacer.fraction(), 0.0f);
  // Woken late, the allowance still holds and the time past it is dropped as
  // after any stall; the next frame is capped as usual.
  EXPECT_EQ(pacer.advance(100 * 1000, 45), 45);
  EXPECT_EQ(pacer.advance(10 * 1000), 4);
  // An allowance below the usual cap changes nothing.
  EXPECT_EQ(pacer.advance(10 * 1000, 1), 4);
}

}  // namespace
}  // namespace stuntline::platform::sdl
