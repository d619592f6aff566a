#include <SDL.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "runtime/headless/driver.hpp"
#include "runtime/sdl/sdl_runtime.hpp"
#include "shell/game_main.hpp"
#ifdef __EMSCRIPTEN__
#include "runtime/web/browser_main.hpp"
#endif

namespace {

/// Assets sit beside the binary in a build tree, or under share/ once installed.
std::filesystem::path findAssets() {
  std::vector<std::filesystem::path> candidates;
  if (char* base = SDL_GetBasePath()) {
    std::filesystem::path dir(base);
    SDL_free(base);
    candidates.push_back(dir / "assets");
    candidates.push_back(dir / ".." / "share" / "stuntline");
  }
  candidates.push_back(STUNTLINE_INSTALLED_ASSET_DIR);
  candidates.push_back(STUNTLINE_DEFAULT_ASSET_DIR);
  for (const auto& c : candidates) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(c / "layouts" / "screens.json", ec)) return c;
  }
  return candidates.back();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto factory = [](stuntline::runtime::Platform& p) {
    return std::make_unique<stuntline::shell::GameMain>(p);
  };
  const std::filesystem::path assets = findAssets();
#ifdef __EMSCRIPTEN__
  // In a browser page the game is all there is: no flags, no headless driver.
  return stuntline::runtime::web::runInBrowser(assets, factory);
#endif
  for (const auto& a : args)
    if (a == "--headless")
      return stuntline::runtime::headless::runHeadless(args, assets, factory, std::cin, std::cout,
                                                       std::cerr);
  return stuntline::runtime::sdl::runWindowed(args, assets, factory);
}
