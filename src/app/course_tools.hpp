#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace stuntline::shell {
class GameMain;
}

namespace stuntline::app {

/// Whether the command line asks for `--encode-course`.
bool wantsEncodeCourse(const std::vector<std::string>& args);

/// `stuntline --encode-course FILE`: checks the course file as the game
/// would ride it and prints its link text. Exit 0, or 2 with a message
/// naming the file and what is wrong.
int encodeCourse(const std::vector<std::string>& args, const std::filesystem::path& assetDir,
                 std::ostream& out, std::ostream& err);

/// The level file text of `--course FILE` or `--course-link TEXT`, and the
/// name it goes by in messages. Throws runtime::DataError (a bad link, a
/// file that cannot be read) naming the file or the link.
struct CourseSource {
  std::string text;
  std::string name;
};
CourseSource readCourseSource(const std::filesystem::path* file, const std::string* link);

/// A course to ride right after the start-up, given at start (`--course
/// FILE`, `--course-link TEXT`, a page's #course=TEXT): `problem` is why it
/// could not be read (empty when it was). A course that can't be read, or
/// that the game refuses, is told on `err` and in a notice on the menu, and
/// the game starts without it.
void queueStartCourse(shell::GameMain& game, const CourseSource* course, const std::string& problem,
                      bool truck, std::ostream& err);

}  // namespace stuntline::app
