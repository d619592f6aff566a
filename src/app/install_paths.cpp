/*
 * Finds the program's own directory and, from whether that is a build tree, the places to look for
 * the game's data.
 */
#include "app/install_paths.hpp"

#include <system_error>
#include <vector>

namespace stuntline::app {

const char kInstalledDataDir[] = STUNTLINE_INSTALLED_DATA_DIR;

std::filesystem::path executableDir() {
  std::error_code ec;
  // A failed read gives an empty path, which the functions below take as an unknown directory.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : self.parent_path();
}

bool inBuildTree(const std::filesystem::path& exeDir) {
  std::error_code ec;
  return !exeDir.empty() && std::filesystem::is_regular_file(exeDir / "CMakeCache.txt", ec);
}

std::filesystem::path findAssets(const std::filesystem::path& exeDir) {
  std::vector<std::filesystem::path> candidates;
  if (inBuildTree(exeDir)) {
    candidates.push_back(exeDir / "assets");
  } else {
    // Joined to an empty path, the relative directory would be looked up from the current working
    // directory.
    if (!exeDir.empty())
      candidates.push_back((exeDir / STUNTLINE_DATA_RELATIVE_DIR).lexically_normal());
    candidates.emplace_back(kInstalledDataDir);
  }
  for (const auto& c : candidates) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(c / "layouts" / "screens.json", ec)) return c;
  }
  // Never empty here, as both branches above add a candidate.
  return candidates.front();
}

}  // namespace stuntline::app
