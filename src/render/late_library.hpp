#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace stuntline::render {

/// A shared library opened by name when it is first needed, not with the
/// program: what the first frame does not use is not waited for. One may
/// also be opened ahead, on a thread that does nothing else (openAhead).
class LateLibrary {
 public:
  explicit LateLibrary(std::string soname) : soname_(std::move(soname)) {}
  LateLibrary(const LateLibrary&) = delete;
  LateLibrary& operator=(const LateLibrary&) = delete;

  const std::string& soname() const { return soname_; }
  /// The library's handle, opened now when nobody has yet; waits while
  /// another thread opens it. Throws std::runtime_error naming the library
  /// (and what the system said) when it can't be opened.
  void* handle();
  /// The function `name` in it; throws naming the library and the function
  /// when it has none (a library older than the game needs).
  void* function(const char* name);
  /// Whether it is open in this process, for tests.
  bool isOpen();

 private:
  enum class State { Closed, Opening, Open, Failed };

  std::string soname_;
  std::mutex mutex_;
  std::condition_variable done_;
  State state_ = State::Closed;
  void* handle_ = nullptr;
  std::string error_;
};

/// Opens the libraries one after another on a thread of its own that does
/// nothing else, so each is ready, or nearly, when the game first needs it.
/// The thread is waited for at exit.
void openAhead(std::vector<LateLibrary*> libraries);

}  // namespace stuntline::render
