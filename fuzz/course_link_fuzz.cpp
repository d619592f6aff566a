// A course link from outside: decoded with the inflate bound, and what it
// holds read as the game reads a course. A link the decoder refuses must say
// why; one that decodes never exceeds the bound, and its course is refused
// with a message naming the link or built into a world and driven.
#include <cstddef>
#include <cstdint>
#include <string>

#include "editor/course.hpp"
#include "editor/course_link.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace stuntline;
  const std::string link(reinterpret_cast<const char*>(data), size);
  std::string text;
  try {
    text = editor::decodeCourseLink(link);
  } catch (const editor::LinkError& e) {
    const std::string why = e.what();
    fuzz::check(why.rfind("the course", 0) == 0 || why.rfind("this is not", 0) == 0,
                "a refusal that does not say what: " + why);
    return 0;
  }
  fuzz::check(text.size() <= editor::kMaxCourseBytes, "inflated past the bound");
  // Whatever decodes encodes again to a link that decodes to the same text.
  try {
    fuzz::check(editor::decodeCourseLink(editor::encodeCourseLink(text)) ==
                    editor::compactCourse(text),
                "a decoded course does not survive a second trip");
  } catch (const editor::LinkError&) {
    // Not JSON: nothing to encode again.
  }
  const std::string source = "course link";
  world::LevelData level;
  try {
    level = editor::readCourse(text, source, fuzz::realTemplates());
  } catch (const runtime::DataError& e) {
    fuzz::check(std::string(e.what()).rfind(source, 0) == 0,
                std::string("a refusal that names no link: ") + e.what());
    return 0;
  }
  fuzz::driveLevel(level, fuzz::hashOf(link));
  return 0;
}
