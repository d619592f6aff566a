#pragma once

#include <string>

namespace stuntline::render {

/// A shared library opened by name when it is first needed, not with the
/// program: what the first frame does not use is not waited for. Used from
/// the main thread.
class LateLibrary {
 public:
  explicit LateLibrary(std::string soname) : soname_(std::move(soname)) {}
  LateLibrary(const LateLibrary&) = delete;
  LateLibrary& operator=(const LateLibrary&) = delete;

  const std::string& soname() const { return soname_; }
  /// The function `name` in it, the library opened at the first call.
  /// Throws std::runtime_error naming the library and what the system said
  /// when it can't be opened (every call then), or naming the function when
  /// the library has none (a version older than the game needs).
  void* function(const char* name);

 private:
  std::string soname_;
  bool tried_ = false;
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace stuntline::render
