#include "app/window_entry.hpp"

#include <memory>
#include <string>
#include <vector>

#include <iostream>

#include "app/course_tools.hpp"
#include "platform/sdl/sdl_runtime.hpp"
#include "platform/sdl/window_options.hpp"
#include "shell/game_main.hpp"

extern "C" __attribute__((visibility("default"))) int stuntline_window_main(int argc,
                                                                            const char* const* args,
                                                                            const char* assetDir) {
  const std::vector<std::string> flags(args, args + argc);
  stuntline::world::LevelLibrary levels(assetDir);
  // A course to ride: read here, checked by the game; a bad one is told and the game goes on.
  std::optional<stuntline::app::CourseSource> course;
  std::string problem;  // why it can't be read; shown once the game is up
  bool truck = false;
  try {
    const auto options = stuntline::platform::sdl::parseWindowOptions(flags);
    truck = options.truck;
    if (options.course || options.courseLink)
      course = stuntline::app::readCourseSource(
          options.course ? &*options.course : nullptr,
          options.courseLink ? &*options.courseLink : nullptr);
  } catch (const stuntline::runtime::DataError& e) {
    problem = e.what();
  } catch (const stuntline::runtime::UsageError&) {
    // runWindowed reports a bad flag itself.
  }
  return stuntline::platform::sdl::runWindowed(
      flags, assetDir, [&levels, &course, &problem, truck](stuntline::runtime::Platform& p) {
        auto game = std::make_unique<stuntline::shell::GameMain>(p, levels);
        stuntline::app::queueStartCourse(*game, course ? &*course : nullptr, problem, truck,
                                         std::cerr);
        return game;
      });
}
