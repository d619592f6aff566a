// The window side linked into the game itself (a static build, such as the
// browser's): called directly.
#include "app/window_entry.hpp"
#include "app/window_side.hpp"

namespace stuntline::app {

int runWindowSide(const std::vector<std::string>& args, const std::filesystem::path&,
                  const std::filesystem::path& assetDir) {
  std::vector<const char*> flags;
  for (const std::string& a : args) flags.push_back(a.c_str());
  return stuntline_window_main(static_cast<int>(flags.size()), flags.data(), assetDir.c_str());
}

}  // namespace stuntline::app
