/*
 * Opens a shared library on the first request for one of its functions, then looks each name up in
 * the handle it keeps.
 */
#include "render/late_library.hpp"

#include <dlfcn.h>

#include <stdexcept>

namespace stuntline::render {

void* LateLibrary::function(const char* name) {
  if (!tried_) {
    // Set before the attempt, so a failed open isn't repeated: later calls throw with the stored
    // text.
    tried_ = true;
    handle_ = ::dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      const char* why = ::dlerror();
      error_ = why != nullptr ? why : "unknown error";
    }
  }
  if (handle_ == nullptr) throw std::runtime_error("cannot load " + soname_ + ": " + error_);
  void* f = ::dlsym(handle_, name);
  if (f == nullptr)
    throw std::runtime_error(soname_ + " has no " + name +
                             " (a version older than the game needs)");
  return f;
}

}  // namespace stuntline::render
