#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace stuntline::runtime {

template <class... Args>
class Signal;

namespace detail {
/// A listener's callback on the heap with a count of its holders: the
/// listener, and each dispatch running it. A listener that destroys itself
/// (or replaces its callback) while running leaves the running call intact,
/// and a dispatch takes a hold instead of copying the callback, so it never
/// allocates. One thread only, so the count is a plain int.
template <class... Args>
struct CallbackBox {
  explicit CallbackBox(std::function<void(Args...)> f) : fn(std::move(f)) {}
  std::function<void(Args...)> fn;
  int holders = 1;
  static void release(CallbackBox* box) {
    if (box != nullptr && --box->holders == 0) delete box;
  }
};
}  // namespace detail

/// A callback that can be attached to one Signal at a time.
/// Owned by whoever made it; destroying it detaches it, so a signal never
/// calls into an object that is gone.
template <class... Args>
class Listener {
 public:
  Listener() = default;
  explicit Listener(std::function<void(Args...)> fn) { setCallback(std::move(fn)); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  ~Listener() {
    detach();
    Box::release(box_);
  }

  void setCallback(std::function<void(Args...)> fn) {
    Box::release(box_);
    box_ = fn ? new Box(std::move(fn)) : nullptr;
  }

  /// Attaching an attached listener changes nothing. Attached during a
  /// dispatch, it first runs in the next dispatch.
  void attachTo(Signal<Args...>& signal) {
    if (signal_ == &signal) return;
    detach();
    signal.add(this);
  }
  /// Detached during a dispatch, it is not called again in that dispatch.
  void detach() {
    if (signal_ != nullptr) signal_->remove(this);
  }
  bool attached() const { return signal_ != nullptr; }

 private:
  friend class Signal<Args...>;
  using Box = detail::CallbackBox<Args...>;
  Box* box_ = nullptr;
  Signal<Args...>* signal_ = nullptr;
};

/// An ordered list of listeners, called in attach order.
template <class... Args>
class Signal {
 public:
  Signal() = default;
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  ~Signal() {
    for (auto* l : slots_)
      if (l != nullptr) l->signal_ = nullptr;
  }

  void dispatch(Args... args) {
    ++depth_;
    // Listeners added during this dispatch sit past `count` and wait for the next one.
    const std::size_t count = slots_.size();
    for (std::size_t i = 0; i < count; ++i) {
      Listener<Args...>* l = slots_[i];
      if (l == nullptr || l->box_ == nullptr) continue;
      // The listener may detach or destroy itself while running: hold its callback.
      struct Hold {
        typename Listener<Args...>::Box* box;
        ~Hold() { Listener<Args...>::Box::release(box); }
      } hold{l->box_};
      ++hold.box->holders;
      hold.box->fn(args...);
    }
    if (--depth_ == 0) compact();
  }

  std::size_t size() const {
    std::size_t n = 0;
    for (auto* l : slots_) n += l != nullptr;
    return n;
  }
  bool empty() const { return size() == 0; }

 private:
  friend class Listener<Args...>;
  void add(Listener<Args...>* l) {
    l->signal_ = this;
    slots_.push_back(l);
  }
  void remove(Listener<Args...>* l) {
    for (auto& s : slots_)
      if (s == l) s = nullptr;
    l->signal_ = nullptr;
    if (depth_ == 0) compact();
  }
  void compact() { std::erase(slots_, nullptr); }

  std::vector<Listener<Args...>*> slots_;
  int depth_ = 0;
};

}  // namespace stuntline::runtime
