#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/install_paths.hpp"
#include "app/window_side.hpp"
#include "runtime/headless/driver.hpp"
#include "shell/game_main.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const std::filesystem::path exeDir = stuntline::app::executableDir();
  const std::filesystem::path assets = stuntline::app::findAssets(exeDir);
  for (const auto& a : args)
    if (a == "--headless") {
      // One library for the process: every game on it (each autoplay run) shares what it parsed.
      stuntline::world::LevelLibrary levels(assets);
      return stuntline::runtime::headless::runHeadless(
          args, assets,
          [&levels](stuntline::runtime::Platform& p) {
            return std::make_unique<stuntline::shell::GameMain>(p, levels);
          },
          std::cin, std::cout, std::cerr);
    }
  return stuntline::app::runWindowSide(args, exeDir, assets);
}
