// The window side as a module: loaded only when a window is opened, so the
// headless game never maps SDL or its image, font and sound libraries.
#include <dlfcn.h>

#include <iostream>
#include <system_error>

#include "app/install_paths.hpp"
#include "app/window_entry.hpp"
#include "app/window_side.hpp"
#include "platform/sdl/window_options.hpp"

namespace stuntline::app {

namespace {

constexpr const char* kModuleName = "stuntline_window.so";

/// Beside the program in a build tree; once installed, where the install puts
/// it relative to the program, then where this build installs it.
std::filesystem::path findModule(const std::filesystem::path& exeDir) {
  std::vector<std::filesystem::path> candidates;
  if (inBuildTree(exeDir)) {
    candidates.push_back(exeDir / kModuleName);
  } else {
    if (!exeDir.empty())
      candidates.push_back(
          (exeDir / STUNTLINE_MODULE_RELATIVE_DIR / kModuleName).lexically_normal());
    candidates.push_back(std::filesystem::path(STUNTLINE_INSTALLED_MODULE_DIR) / kModuleName);
  }
  for (const auto& c : candidates) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(c, ec)) return c;
  }
  return {};
}

}  // namespace

int runWindowSide(const std::vector<std::string>& args, const std::filesystem::path& exeDir,
                  const std::filesystem::path& assetDir) {
  try {
    const platform::sdl::WindowOptions options = platform::sdl::parseWindowOptions(args);
    if (options.help || options.version) {
      std::cout << (options.help ? std::string(platform::sdl::windowUsage())
                                 : runtime::versionLine() + "\n");
      return 0;
    }
  } catch (const platform::sdl::UsageError& e) {
    std::cerr << "stuntline: " << e.what() << " (see stuntline --help)\n";
    return 2;
  }
  const std::filesystem::path module = findModule(exeDir);
  if (module.empty()) {
    std::cerr << "stuntline: the windowed game (" << kModuleName
              << ") is not installed beside this program; only --headless runs\n";
    return 1;
  }
  // Never closed: the window side's libraries stay until the process ends.
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::cerr << "stuntline: the windowed game can't be loaded: " << ::dlerror() << '\n';
    return 1;
  }
  auto* entry =
      reinterpret_cast<decltype(&stuntline_window_main)>(::dlsym(handle, "stuntline_window_main"));
  if (entry == nullptr) {
    std::cerr << "stuntline: " << module.string() << " is not the windowed game: " << ::dlerror()
              << '\n';
    return 1;
  }
  std::vector<const char*> flags;
  for (const std::string& a : args) flags.push_back(a.c_str());
  return entry(static_cast<int>(flags.size()), flags.data(), assetDir.c_str());
}

}  // namespace stuntline::app
