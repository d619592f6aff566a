// Course links: every shipped level survives the trip and plays the same;
// a bad or hostile link is refused with its reason.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "editor/course_link.hpp"
#include "game_harness.hpp"
#include "world/level_contents.hpp"
#include "world/level_library.hpp"

namespace stuntline::editor {
namespace {

std::string levelText(int n) {
  std::string text;
  world::readLevelFile(world::levelPath(testing::assetDir(), n), text);
  return text;
}

/// A link of the given version byte around raw deflate data of `text`,
/// made here with zlib directly so that hostile payloads can be built.
std::string rawLink(int version, const std::string& text, int level = 9) {
  z_stream s{};
  deflateInit2(&s, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&s, text.size()), '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  s.avail_in = static_cast<uInt>(text.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  const std::string bytes = std::string(1, static_cast<char>(version)) + out;
  // base64url by hand, the codec's own encoder being under test.
  const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string link;
  unsigned bits = 0;
  int held = 0;
  for (unsigned char c : bytes) {
    bits = (bits << 8) | c;
    held += 8;
    while (held >= 6) link += a[(bits >> (held -= 6)) & 63];
  }
  if (held > 0) link += a[(bits << (6 - held)) & 63];
  return link;
}

TEST(CourseLink, EveryShippedLevelSurvivesTheTripAndLevelOneFitsAnAddress) {
  for (int n = 1; n <= world::kLevelCount; ++n) {
    const std::string text = levelText(n);
    const std::string link = encodeCourseLink(text);
    EXPECT_EQ(
        link.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos);
    const std::string back = decodeCourseLink(link);
    EXPECT_EQ(back, compactCourse(text)) << "level " << n;
    EXPECT_EQ(courseHash(back), courseHash(text));
    EXPECT_EQ(decodeCourseLink("https://example.org/play/#course=" + link), back);
    if (n == 1) {
      EXPECT_LE(link.size(), 2000u);
    }
  }
}

// The same autoplay result line, field for field, for each level ridden from
// its decoded link as from the game's own level.
TEST(CourseLink, EveryShippedLevelPlaysTheSameFromItsLink) {
  const auto levels = testing::runDriver({"--autoplay", "--level", "all", "--vehicle", "all"});
  ASSERT_EQ(levels.code, 0) << levels.err;
  std::istringstream expected(levels.out);
  const auto dir =
      std::filesystem::temp_directory_path() / ("stuntline-link-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (int n = 1; n <= world::kLevelCount; ++n) {
    const auto file = dir / ("level" + std::to_string(n) + ".course");
    std::ofstream(file) << decodeCourseLink(encodeCourseLink(levelText(n)));
    const auto ride =
        testing::runDriver({"--autoplay", "--course", file.string(), "--vehicle", "all"});
    ASSERT_EQ(ride.code, 0) << ride.err;
    std::istringstream got(ride.out);
    for (const char* vehicle : {"bike", "truck"}) {
      std::string want, line;
      std::getline(expected, want);
      std::getline(got, line);
      EXPECT_EQ(line, want) << "level " << n << " with the " << vehicle;
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(CourseLink, HashNamesTheContentNotItsSpelling) {
  const std::string text = levelText(2);
  EXPECT_EQ(courseHash(text), courseHash(compactCourse(text)));
  EXPECT_EQ(courseHash(text).size(), 16u);
  std::string moved = text;
  moved.replace(moved.find("\"x\": "), 5, "\"x\": 1");
  EXPECT_NE(courseHash(moved), courseHash(text));
  EXPECT_NE(courseHash(levelText(1)), courseHash(text));
}

TEST(CourseLink, RefusesBadAndHostileLinksSayingWhy) {
  const std::string good = encodeCourseLink(levelText(1));
  std::string flipped = good;
  flipped[40] = flipped[40] == 'A' ? 'B' : 'A';
  struct Case {
    std::string what, link, reason;
  };
  const std::vector<Case> cases{
      {"empty", "", "the course link is empty"},
      {"an address with no course", "https://example.org/#course=", "the course link is empty"},
      {"standard base64", good.substr(0, 20) + "+/" + good.substr(22),
       "the course link is not base64url: '+' at character 21"},
      {"padding", good + "=", "the course link is not base64url: '='"},
      {"a space", good.substr(0, 5) + " " + good.substr(5),
       "the course link is not base64url: byte 0x20 at character 6"},
      {"cut to one character", good.substr(0, 1), "the course link is cut short"},
      {"cut to half", good.substr(0, good.size() / 2), "the course link is cut short"},
      {"cut by one character", good.substr(0, good.size() - 1), "the course link is"},
      {"cut to a stray character", good.substr(0, 4 * 50 + 1), "the course link is cut short"},
      {"a version of none", rawLink(0, "{}"), "this is not a course link"},
      {"a newer version", rawLink(2, "{}"),
       "the course link was made by a newer version of the game (link format 2; this one reads 1)"},
      // 20 MiB of spaces in a link of some 27,000 characters.
      {"a zip bomb", rawLink(1, std::string(20u << 20, ' ')),
       "the course link inflates beyond 256 KiB, more than any course holds: refused"},
      {"not deflate at all", "Af____________________", "the course link is damaged"},
      {"a changed byte", flipped, "the course link is"},
      {"data after the course", good + "AAAA",
       "the course link is damaged: data follows the course"},
      {"too long", std::string(kMaxLinkChars + 1, 'A'), "the course link is 65537 characters long"},
  };
  for (const Case& k : cases) {
    try {
      const std::string text = decodeCourseLink(k.link);
      // A changed byte may still inflate: then it is for the loader to refuse.
      EXPECT_EQ(k.what, "a changed byte") << "decoded: " << text.substr(0, 80);
    } catch (const LinkError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(k.reason, 0), 0u) << k.what << ": " << e.what();
    }
  }
}

// A link that decodes to a course the loader refuses: the game says why and
// stays where it was.
TEST(CourseLink, ACourseTheLoaderRefusesLeavesTheGameWhereItWas) {
  testing::HeadlessGame g;
  g.run("wait 7000");
  ASSERT_EQ(g.label(), "play");
  std::string text = levelText(1);
  text.replace(text.find("\"MyWorld1\""), 10, "\"MyWorld7\"");
  const auto why =
      g.game().startCourse(decodeCourseLink(encodeCourseLink(text)), "course link", false);
  ASSERT_TRUE(why.has_value());
  EXPECT_EQ(why->rfind("course link: world: level 1's world is of class MyWorld1", 0), 0u) << *why;
  EXPECT_EQ(g.label(), "play");
  g.run("wait 500");
  EXPECT_EQ(g.label(), "play");
}

}  // namespace
}  // namespace stuntline::editor
