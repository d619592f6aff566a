#pragma once

#include <cassert>
#include <cstdint>

#include "platform/runtime_names.hpp"

namespace stuntline::platform::sdl {

/// Turns real time, measured in counter units of a clock that runs at
/// `frequency` units per second, into whole logic ticks at `fps` per second.
/// The arithmetic is exact integers, so no tick is gained or lost to rounding
/// however long the game runs. Free of SDL so it can be checked on its own.
class FramePacer {
 public:
  /// At most `maxTicksPerFrame` ticks run for one rendered frame; time beyond
  /// that (a long stall, a debugger pause) is dropped rather than replayed.
  FramePacer(int fps, std::uint64_t frequency, int maxTicksPerFrame = 4)
      : fps_(static_cast<std::uint64_t>(fps)), frequency_(frequency), maxTicks_(maxTicksPerFrame) {
    assert(fps > 0 && frequency > 0 && maxTicksPerFrame > 0);
  }

  /// Adds `elapsed` counter units of real time; returns how many ticks to run now.
  int advance(std::uint64_t elapsed) { return advance(elapsed, maxTicks_); }
  /// The same, allowing up to `maxTicks` ticks this once (at least the
  /// usual number): after an idle wait whose ticks were all empty up to a
  /// timer, they all run, so the timer fires on time.
  int advance(std::uint64_t elapsed, int maxTicks) {
    const auto most = static_cast<std::uint64_t>(maxTicks > maxTicks_ ? maxTicks : maxTicks_);
    // The accumulator counts units of 1 / (frequency * fps) seconds: one tick
    // is exactly `frequency` of them. Capping the addition keeps it far from
    // overflow after an arbitrarily long pause.
    const std::uint64_t cap = frequency_ * (most + 1);
    const std::uint64_t add = elapsed > cap / fps_ ? cap : elapsed * fps_;
    accumulated_ += add;
    const std::uint64_t due = accumulated_ / frequency_;
    accumulated_ %= frequency_;
    return static_cast<int>(due > most ? most : due);
  }

  /// How far real time has run into the next tick, in [0, 1): the renderer's
  /// interpolation factor between the last two logic states.
  float fraction() const {
    return static_cast<float>(static_cast<double>(accumulated_) / static_cast<double>(frequency_));
  }

  /// Real time, in counter units, until the next tick falls due.
  std::uint64_t untilNextTick() const { return untilTick(1); }
  /// Real time, in counter units, until the `n`th tick from now falls due (n >= 1).
  std::uint64_t untilTick(std::uint64_t n) const {
    return (n * frequency_ - accumulated_ + fps_ - 1) / fps_;
  }

 private:
  std::uint64_t fps_;
  std::uint64_t frequency_;
  int maxTicks_;
  std::uint64_t accumulated_ = 0;
};

}  // namespace stuntline::platform::sdl
