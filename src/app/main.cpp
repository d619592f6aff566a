#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/course_tools.hpp"
#include "app/install_paths.hpp"
#include "app/window_side.hpp"
#include "runtime/headless/driver.hpp"
#include "shell/game_main.hpp"
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "platform/web/browser_main.hpp"
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
#ifdef __EMSCRIPTEN__
  // In a browser page the game is all there is: no flags, no headless driver.
  {
    // The page's files are preloaded under /assets.
    const std::filesystem::path assets = "/assets";
    static stuntline::world::LevelLibrary levels(assets);
    // A page opened on an address ending in #course=TEXT rides that course after the start-up.
    const std::string address = emscripten_run_script_string("String(window.location.hash)");
    return stuntline::platform::web::runInBrowser(
        assets, [address](stuntline::runtime::Platform& p) {
          auto game = std::make_unique<stuntline::shell::GameMain>(p, levels);
          if (address.rfind("#course=", 0) == 0) {
            std::optional<stuntline::app::CourseSource> course;
            std::string problem;
            try {
              course = stuntline::app::readCourseSource(nullptr, &address);
            } catch (const stuntline::runtime::DataError& e) {
              problem = e.what();
            }
            stuntline::app::queueStartCourse(*game, course ? &*course : nullptr, problem, false,
                                             std::cerr);
          }
          return game;
        });
  }
#endif
  const std::filesystem::path exeDir = stuntline::app::executableDir();
  const std::filesystem::path assets = stuntline::app::findAssets(exeDir);
  if (stuntline::app::wantsEncodeCourse(args))
    return stuntline::app::encodeCourse(args, assets, std::cout, std::cerr);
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
