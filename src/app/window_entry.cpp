#include "app/window_entry.hpp"

#include <memory>
#include <string>
#include <vector>

#include "platform/sdl/sdl_runtime.hpp"
#include "shell/game_main.hpp"

extern "C" __attribute__((visibility("default"))) int stuntline_window_main(int argc,
                                                                            const char* const* args,
                                                                            const char* assetDir) {
  const std::vector<std::string> flags(args, args + argc);
  stuntline::world::LevelLibrary levels(assetDir);
  return stuntline::platform::sdl::runWindowed(
      flags, assetDir, [&levels](stuntline::runtime::Platform& p) {
        return std::make_unique<stuntline::shell::GameMain>(p, levels);
      });
}
