#include "render/late_library.hpp"

#include <dlfcn.h>

#include <stdexcept>
#include <thread>

namespace stuntline::render {

void* LateLibrary::handle() {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return state_ != State::Opening; });
  if (state_ == State::Closed) {
    state_ = State::Opening;
    lock.unlock();
    void* h = ::dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL);
    const char* why = h == nullptr ? ::dlerror() : nullptr;
    lock.lock();
    handle_ = h;
    if (h == nullptr) error_ = why != nullptr ? why : "unknown error";
    state_ = h != nullptr ? State::Open : State::Failed;
    done_.notify_all();
  }
  if (state_ == State::Failed) throw std::runtime_error("cannot load " + soname_ + ": " + error_);
  return handle_;
}

void* LateLibrary::function(const char* name) {
  void* h = handle();
  void* f = ::dlsym(h, name);
  if (f == nullptr)
    throw std::runtime_error(soname_ + " has no " + name + " (a version older than the game needs)");
  return f;
}

bool LateLibrary::isOpen() {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_ == State::Open;
}

namespace {

/// The thread opening libraries ahead, joined when the program ends.
struct AheadThread {
  std::thread thread;
  ~AheadThread() {
    if (thread.joinable()) thread.join();
  }
};

}  // namespace

void openAhead(std::vector<LateLibrary*> libraries) {
  static AheadThread ahead;
  if (ahead.thread.joinable()) return;
  ahead.thread = std::thread([libraries = std::move(libraries)] {
    for (LateLibrary* library : libraries) {
      try {
        library->handle();
      } catch (const std::runtime_error&) {
        // Told to whoever needs it, when it is needed.
      }
    }
  });
}

}  // namespace stuntline::render
