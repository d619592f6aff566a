/*
 * Turns a course, given as a file or as link text, into level text with a name for messages, then
 * either queues it in the game or prints it as a link. What cannot be read leaves readCourseSource
 * as runtime::DataError, which encodeCourse turns into exit code 2. At a game start the caller
 * passes the message to queueStartCourse instead, and the game goes on.
 */
#include "app/course_tools.hpp"

#include <ostream>

#include "editor/course.hpp"
#include "editor/course_link.hpp"
#include "runtime/command_line.hpp"
#include "shell/game_main.hpp"
#include "world/level_library.hpp"

namespace stuntline::app {

bool wantsEncodeCourse(const std::vector<std::string>& args) {
  // Takes both `--encode-course FILE` and `--encode-course=FILE`; a longer flag such as
  // `--encode-courses` matches neither.
  for (const std::string& a : args)
    if (a == "--encode-course" || a.rfind("--encode-course=", 0) == 0) return true;
  return false;
}

// `file` wins when both are given; when it is null, `link` is dereferenced unchecked, so one of
// them must be set.
CourseSource readCourseSource(const std::filesystem::path* file, const std::string* link) {
  if (file != nullptr) {
    CourseSource s{{}, file->string()};
    std::error_code ec;
    if (std::filesystem::is_directory(*file, ec))
      throw runtime::DataError(s.name + ": is a directory, not a course file");
    world::readLevelFile(*file, s.text);
    return s;
  }
  try {
    return {editor::decodeCourseLink(*link), "course link"};
  } catch (const editor::LinkError& e) {
    throw runtime::DataError(std::string("course link: ") + e.what());
  }
}

void queueStartCourse(shell::GameMain& game, const CourseSource* course, const std::string& problem,
                      bool truck, std::ostream& err) {
  // A reading problem comes first: the game is then not asked, and `course` may be null.
  std::string why = problem;
  if (why.empty() && course != nullptr)
    if (const auto refused = game.queueCourse(course->text, course->name, truck)) why = *refused;
  if (why.empty()) return;
  err << "stuntline: " << why << "; starting without it\n";
  game.tellCourseRefused(why);
}

int encodeCourse(const std::vector<std::string>& args, const std::filesystem::path& assetDir,
                 std::ostream& out, std::ostream& err) {
  try {
    std::filesystem::path file;
    runtime::CommandLine flags;
    flags.value("--encode-course", [&](const std::string& v) {
      if (v.empty()) throw runtime::UsageError("--encode-course: empty file name");
      file = v;
    });
    flags.parse(args);
    const CourseSource course = readCourseSource(&file, nullptr);
    world::LevelLibrary levels(assetDir);
    // Called only for its checks: a throw here skips the printing, so no link comes out for a
    // refused course.
    editor::readCourse(course.text, course.name, levels.templates());
    out << editor::encodeCourseLink(course.text) << '\n';
    out.flush();
    return 0;
  } catch (const runtime::UsageError& e) {
    err << "stuntline: " << e.what() << '\n';
  } catch (const runtime::DataError& e) {
    err << "stuntline: " << e.what() << '\n';
  }
  return 2;
}

}  // namespace stuntline::app
