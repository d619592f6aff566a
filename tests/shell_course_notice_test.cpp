// A course given at start that can't be ridden (a damaged or hostile link, a
// course the game refuses, a file that isn't there) is told on the menu the
// game goes on to, in a notice the player dismisses, as well as on standard
// error; the game goes on as ever.
#include <gtest/gtest.h>

#include "app/course_tools.hpp"
#include "editor/course.hpp"
#include "editor/course_link.hpp"
#include "game_harness.hpp"

namespace stuntline::testing {
namespace {

/// The game started as its entry points start it with `--course-link TEXT`
/// (or a page's #course=TEXT), or `--course FILE` when `file` is set.
struct StartedGame {
  explicit StartedGame(const std::string& given, bool file = false) {
    runtime::headless::Options o;
    o.assetDir = assetDir();
    o.extras = true;  // the notice is the game's own extension: traced when asked for
    rt = std::make_unique<runtime::headless::HeadlessRuntime>(
        o,
        [this, given, file](runtime::Platform& p) {
          auto game = std::make_unique<shell::GameMain>(p);
          std::optional<app::CourseSource> course;
          std::string problem;
          const std::filesystem::path path = given;
          try {
            course = app::readCourseSource(file ? &path : nullptr, file ? nullptr : &given);
          } catch (const runtime::DataError& e) {
            problem = e.what();
          }
          app::queueStartCourse(*game, course ? &*course : nullptr, problem, false, err);
          return game;
        },
        out, err);
    rt->boot();
  }
  void run(const std::string& script) {
    std::istringstream in(script);
    for (const auto& c : runtime::headless::parseScript(in, "test")) rt->run(c);
  }
  shell::GameMain& game() { return static_cast<shell::GameMain&>(rt->app()); }
  runtime::Node* node(const std::string& name) { return rt->stage().screen()->find(name); }
  bool shown(const std::string& name) {
    return node(name) != nullptr && node(name)->shownOnStage();
  }
  std::ostringstream out, err;
  std::unique_ptr<runtime::headless::HeadlessRuntime> rt;
};

std::string noFinishLink() {
  editor::Course c(1);
  c.place("terrain1", 2440, 700);
  return editor::encodeCourseLink(c.toLevelJson());
}

TEST(CourseNotice, ARefusedCourseIsToldOnTheMenuUntilDismissed) {
  const struct {
    std::string given;
    bool file;
    const char* reason;  // the start of what the notice says after "CAN'T RIDE: "
  } cases[] = {
      {"#course=not*base64", false, "course link: "},
      {"https://example.invalid/#course=" + noFinishLink(), false, "course link: no finish"},
      {noFinishLink().substr(0, 20), false, "course link: "},
      {"/nonexistent/stuntline/course.json", true, "/nonexistent/stuntline/course.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    StartedGame g(c.given, c.file);
    const std::string notice = g.game().courseNotice();
    ASSERT_EQ(notice.rfind(std::string("CAN'T RIDE: ") + c.reason, 0), 0u) << notice;
    EXPECT_NE(g.err.str().find("; starting without it"), std::string::npos) << g.err.str();
    // The game goes on to its menu as ever, the notice over it.
    g.run("wait 7000");
    ASSERT_EQ(g.game().screenLabel(), "play");
    EXPECT_TRUE(g.shown("course_notice"));
    EXPECT_EQ(g.node("course_notice_text")->text(), notice);
    EXPECT_NE(g.out.str().find(" show course_notice\n"), std::string::npos);
    // Left undismissed, it is there again on the way back.
    g.run("tap settingsb\ntap settings_back");
    ASSERT_EQ(g.game().screenLabel(), "play");
    EXPECT_TRUE(g.shown("course_notice"));
    g.run("tap course_notice_ok");
    EXPECT_FALSE(g.shown("course_notice"));
    EXPECT_EQ(g.game().courseNotice(), "");
    g.run("tap settingsb\ntap settings_back");
    EXPECT_FALSE(g.shown("course_notice"));
    // The menu works as before under it.
    g.run("wait 2000\ntap play_btng");
    EXPECT_EQ(g.game().screenLabel(), "test");
  }
}

TEST(CourseNotice, ACourseThatRidesShowsNoNotice) {
  editor::Course c(1);
  c.place("terrain1", 2440, 700);
  c.place("block", 3000, 430);
  StartedGame g("#course=" + editor::encodeCourseLink(c.toLevelJson()));
  EXPECT_EQ(g.game().courseNotice(), "");
  EXPECT_EQ(g.err.str(), "");
  g.run("wait 7000");
  EXPECT_EQ(g.game().screenLabel(), "courseride");
  // Nor does the menu of a game started without one.
  HeadlessGame plain;
  plain.run("wait 7000");
  EXPECT_FALSE(plain.visible("course_notice"));
}

}  // namespace
}  // namespace stuntline::testing
