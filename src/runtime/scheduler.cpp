#include "runtime/scheduler.hpp"

#include <algorithm>
#include <cassert>

namespace stuntline::runtime {

Scheduler::Scheduler(int fps) : fps_(fps) { assert(fps > 0); }

void Scheduler::after(int delayMs, std::function<void()> fn) {
  timers_.push_back(
      Entry{gameNow_ + std::int64_t{std::max(delayMs, 0)} * fps_, seq_++, std::move(fn), {}});
}

std::shared_ptr<RepeatingTimer> Scheduler::every(int periodMs) {
  assert(periodMs > 0);
  auto timer = std::shared_ptr<RepeatingTimer>(new RepeatingTimer(periodMs));
  timers_.push_back(Entry{gameNow_ + std::int64_t{periodMs} * fps_, seq_++, {}, timer});
  return timer;
}

void Scheduler::fireDue() {
  for (;;) {
    auto it = std::min_element(timers_.begin(), timers_.end(), [](const Entry& a, const Entry& b) {
      return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    // A timer that pauses the game holds back every timer after it.
    if (paused_ || it == timers_.end() || it->due > gameNow_) return;
    Entry entry = std::move(*it);
    timers_.erase(it);
    ++fired_;
    if (entry.once) {
      entry.once();
    } else if (auto timer = entry.repeating.lock()) {
      // The next tick is due one period after this one was due, so a late
      // tick does not shift the ones after it.
      timers_.push_back(
          Entry{entry.due + std::int64_t{timer->periodMs_} * fps_, seq_++, {}, timer});
      timer->tick_.dispatch();
    }
  }
}

std::int64_t Scheduler::nextTimerTick() const {
  std::int64_t due = -1;
  for (const Entry& e : timers_)
    if (due < 0 || e.due < due) due = e.due;
  // While paused no timer fires until the game goes on.
  if (due < 0 || paused_) return -1;
  // Game tick k runs at game time k * 1000 (in units of 1/fps ms); the timer
  // fires in the first game tick at or after its due time, never in one
  // already run, and every tick from now on is a game tick.
  const std::int64_t gameTick = std::max(gameTicks_ + 1, (due + 999) / 1000);
  return ticks_ + (gameTick - gameTicks_);
}

void Scheduler::tick() {
  ++ticks_;
  now_ = ticks_ * 1000;
  if (paused_) {
    if (afterTick_) afterTick_();
    return;
  }
  ++gameTicks_;
  gameNow_ = gameTicks_ * 1000;
  fireDue();
  if (!paused_) physics_.dispatch();
  if (!paused_) frame_.dispatch();
  if (afterTick_) afterTick_();
}

void Scheduler::advanceTo(std::int64_t ms) { runUntil(ms * fps_); }

void Scheduler::advanceBy(std::int64_t ms) { runUntil(now_ + ms * fps_); }

void Scheduler::runUntil(std::int64_t target) {
  while ((ticks_ + 1) * 1000 <= target) tick();
  // Time between ticks is game time too, short of the game's next tick.
  if (!paused_ && target > now_)
    gameNow_ = std::min(gameNow_ + (target - now_), gameTicks_ * 1000 + 999);
  now_ = std::max(now_, target);
}

}  // namespace stuntline::runtime
