#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "runtime/signal.hpp"

namespace stuntline::runtime {

/// A repeating timer. Its tick handlers attach to `tick()`; the timer keeps
/// running while its owner holds it, with or without handlers.
class RepeatingTimer {
 public:
  Signal<>& tick() { return tick_; }
  int periodMs() const { return periodMs_; }

 private:
  friend class Scheduler;
  explicit RepeatingTimer(int periodMs) : periodMs_(periodMs) {}
  int periodMs_;
  Signal<> tick_;
};

/// The game's clock and its frame loop. Time advances one tick at a time by
/// 1000 / fps milliseconds; a timer due at time T fires in the first tick at
/// or after T. Within a tick: timers, then the physics signal, then the frame
/// signal. Input is delivered between ticks by the runtime.
///
/// The game can be paused: ticks then still pass (time goes on, and the
/// runtime still frees replaced screens after each), but no timer fires and
/// neither signal is dispatched. Timers run on game time, which stands still
/// while paused: the first tick after the pause is, to the game, the tick
/// that would have come next without it, so every timer is as many ticks
/// from firing as it was when the pause began.
class Scheduler {
 public:
  explicit Scheduler(int fps);

  int fps() const { return fps_; }
  /// Current time in whole milliseconds since start, paused ticks included.
  std::int64_t nowMs() const { return now_ / fps_; }
  std::int64_t ticks() const { return ticks_; }

  /// One-shot timer; it cannot be cancelled. The callback must only touch
  /// state that outlives the scheduler or check that it still exists.
  void after(int delayMs, std::function<void()> fn);
  /// Starts a repeating timer; it stops when the last holder drops it.
  std::shared_ptr<RepeatingTimer> every(int periodMs);

  /// Stepped once per tick before the frame signal (the shown world's physics).
  Signal<>& physics() { return physics_; }
  Signal<>& frame() { return frame_; }
  /// Runs at the end of every tick (the runtime frees replaced screens there).
  void setAfterTick(std::function<void()> fn) { afterTick_ = std::move(fn); }

  /// Runs one tick at the next tick time.
  void tick();
  /// Moves the clock to `ms` (not backwards), running every tick due by then.
  void advanceTo(std::int64_t ms);
  /// Moves the clock on by `ms` from its exact current time.
  void advanceBy(std::int64_t ms);
  /// The time of the next tick, in milliseconds (floored).
  std::int64_t nextTickMs() const { return (ticks_ + 1) * 1000 / fps_; }

  /// The tick (counted as `ticks()` counts) in which the earliest pending
  /// timer fires, or -1 when no timer is pending. A runtime with nothing else
  /// to do may sleep until then: the ticks before it are empty.
  std::int64_t nextTimerTick() const;
  /// Whether a tick runs code besides due timers: something listens to the
  /// physics or frame signal, and the game is not paused.
  bool ticksObserved() const { return !paused_ && (!physics_.empty() || !frame_.empty()); }
  /// Timer expiries handled so far (one-shot and repeating), so a runtime can
  /// tell whether a tick did anything.
  std::uint64_t timersFired() const { return fired_; }
  /// Pauses or resumes the game clock; setting it as it is changes nothing.
  void setPaused(bool paused) { paused_ = paused; }
  bool paused() const { return paused_; }
  /// Ticks that passed while paused.
  std::int64_t pausedTicks() const { return ticks_ - gameTicks_; }

 private:
  struct Entry {
    std::int64_t due;  // game time, in units of 1/fps ms, exact for every tick
    std::uint64_t seq;
    std::function<void()> once;
    std::weak_ptr<RepeatingTimer> repeating;
  };
  void fireDue();
  void runUntil(std::int64_t target);

  int fps_;
  std::int64_t ticks_ = 0;
  std::int64_t now_ = 0;  // ms * fps
  // Game time, in the units of now_: the ticks run unpaused, and how far
  // time has moved on unpaused since the last of them. Without a pause it
  // is now_ itself.
  std::int64_t gameTicks_ = 0;
  std::int64_t gameNow_ = 0;
  bool paused_ = false;
  std::uint64_t seq_ = 0;
  std::uint64_t fired_ = 0;
  std::vector<Entry> timers_;
  Signal<> physics_;
  Signal<> frame_;
  std::function<void()> afterTick_;
};

}  // namespace stuntline::runtime
