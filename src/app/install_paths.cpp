#include "app/install_paths.hpp"

#include <system_error>
#include <vector>

namespace stuntline::app {

std::filesystem::path executableDir() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : self.parent_path();
}

std::filesystem::path findAssets(const std::filesystem::path& exeDir) {
  std::vector<std::filesystem::path> candidates;
  if (!exeDir.empty()) {
    candidates.push_back(exeDir / "assets");
    candidates.push_back(exeDir / ".." / "share" / "stuntline");
  }
  candidates.push_back(STUNTLINE_INSTALLED_ASSET_DIR);
  candidates.push_back(STUNTLINE_DEFAULT_ASSET_DIR);
  for (const auto& c : candidates) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(c / "layouts" / "screens.json", ec)) return c;
  }
  return candidates.back();
}

}  // namespace stuntline::app
