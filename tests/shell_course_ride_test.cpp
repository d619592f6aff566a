// Rides of made-up courses: the same level run on a course built in the
// editor, its finish and best runs kept by the course's hash, its crash and
// menu back to where the ride began, and the driver's --course.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "editor/course.hpp"
#include "editor/course_link.hpp"
#include "game_harness.hpp"

namespace stuntline::testing {
namespace {

const world::VehicleTemplates& templates() {
  static world::LevelLibrary levels(assetDir());
  return levels.templates();
}

/// A course built from nothing: ground, a ramp, three targets and a finish.
editor::Course builtFromNothing() {
  editor::Course c(1);
  c.moveStart(520, 400);
  c.place("terrain1", 2440, 700);
  c.place("obstacle1a", 1500, 380);
  for (double x : {900, 1030, 1160}) c.place("pointnm", x, 457);
  c.place("block", 3000, 430);
  return c;
}

/// The record files in a data directory, sorted.
std::vector<std::string> recordFiles(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".json") out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

std::string readAll(const std::filesystem::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CourseRide, ACourseBuiltFromNothingIsFinishedByTheBuiltInDriver) {
  const editor::Course course = builtFromNothing();
  ASSERT_EQ(course.problem(templates()), std::nullopt);
  const std::string text = course.toLevelJson();
  const std::string hash = editor::courseHash(text);
  for (bool truck : {false, true}) {
    HeadlessGame g;
    g.run("wait 7000");
    g.take();
    ASSERT_EQ(g.game().startCourse(text, "built.json", truck), std::nullopt);
    EXPECT_EQ(g.label(), "courseride");
    ASSERT_TRUE(g.game().autoplay(5 * 60 * 1000, true));
    const auto result = g.game().autoplayResult();
    EXPECT_EQ(result["outcome"], "finish") << result.dump();
    EXPECT_EQ(result["crushed"], 3);
    EXPECT_EQ(result["score"], 30);
    EXPECT_EQ(g.label(), "coursewin");
    // The best run is kept under the course's hash; no unlock record is touched.
    const std::string record = "coursebest-" + hash + (truck ? "-truck" : "-bike");
    const auto file = g.rt().dataDir() / (record + ".json");
    EXPECT_EQ(recordFiles(g.rt().dataDir()), std::vector<std::string>{record + ".json"});
    const std::string kept = readAll(file);
    EXPECT_NE(kept.find("\"score\":30"), std::string::npos) << kept;
    EXPECT_EQ(g.visible("score_t1"), true);

    // Ride again: a fresh run from nothing; a finish no better keeps the record as it was.
    g.run("tap nxt_btn");
    EXPECT_EQ(g.label(), "courseride");
    EXPECT_EQ(g.game().courseRun()->score(), 0u);
    g.run("wait 1000");
    ASSERT_TRUE(g.game().autoplay(5 * 60 * 1000, true));
    EXPECT_EQ(g.label(), "coursewin");
    EXPECT_EQ(readAll(file), kept);
    // Back: where the ride was started from.
    g.run("tap select_level");
    EXPECT_EQ(g.label(), "play");
  }
}

TEST(CourseRide, CrashAndMenuGoBackWhereTheRideBegan) {
  editor::Course course(1);
  course.place("terrain1", 2440, 700);
  course.place("obstacle1l", 1000, 440);  // spikes the built-in driver rides into
  course.place("block", 3000, 430);
  HeadlessGame g;
  g.run("wait 7000");
  ASSERT_EQ(g.game().startCourse(course.toLevelJson(), "spiked.json", false), std::nullopt);
  ASSERT_TRUE(g.game().autoplay(5 * 60 * 1000, true));
  EXPECT_EQ(g.game().autoplayResult()["outcome"], "crash");
  EXPECT_EQ(g.label(), "play");

  ASSERT_EQ(g.game().startCourse(course.toLevelJson(), "spiked.json", false), std::nullopt);
  g.run("wait 500\ntap play1bt");
  EXPECT_EQ(g.label(), "play");
  ASSERT_EQ(g.game().startCourse(course.toLevelJson(), "spiked.json", false), std::nullopt);
  g.run("wait 500\ntap rep1");
  EXPECT_EQ(g.label(), "courseride");
  const auto dump = g.game().state();
  EXPECT_EQ(dump["run"]["level"], 1);
  EXPECT_EQ(dump["run"]["targets"], 0);
}

/// A spiked course the built-in driver crashes on.
editor::Course spiked() {
  editor::Course course(1);
  course.place("terrain1", 2440, 700);
  course.place("obstacle1l", 1000, 440);
  course.place("block", 3000, 430);
  return course;
}

// A course given at start (a file or a link) is ridden when the start-up
// moves on; its win screen offers a copy to edit, and its menu buttons lead
// to the main menu.
TEST(CourseRide, ACourseGivenAtStartOffersACopyToEditOnItsWinScreen) {
  const std::string text = builtFromNothing().toLevelJson();
  struct Case {
    std::string tap;
    std::string reached;
  };
  const std::vector<Case> cases{
      {"select_level", "play"}, {"nxt_btn", "courseride"}, {"cw_editcopy", "editor"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.tap);
    HeadlessGame g;
    ASSERT_EQ(g.game().queueCourse(text, "course link", true), std::nullopt);
    g.run("wait 7000");
    ASSERT_EQ(g.label(), "courseride");
    EXPECT_TRUE(g.game().truckChosen());
    ASSERT_TRUE(g.game().autoplay(5 * 60 * 1000, true));
    ASSERT_EQ(g.label(), "coursewin");
    EXPECT_TRUE(g.visible("cw_editcopy"));
    EXPECT_TRUE(g.visible("select_level"));
    EXPECT_TRUE(g.visible("nxt_btn"));
    g.run("tap " + k.tap);
    EXPECT_EQ(g.label(), k.reached);
  }

  // EDIT A COPY: the editor holds the course unsaved; its own ride comes back
  // to it, and that ride's win screen has no such offer.
  HeadlessGame g;
  ASSERT_EQ(g.game().queueCourse(text, "course link"), std::nullopt);
  g.run("wait 7000");
  ASSERT_TRUE(g.game().autoplay(5 * 60 * 1000, true));
  g.run("tap cw_editcopy");
  ASSERT_EQ(g.label(), "editor");
  ASSERT_NE(g.game().editorScreen(), nullptr);
  EXPECT_EQ(g.game().editorScreen()->course().toLevelJson(), text);
  EXPECT_EQ(g.game().editorScreen()->savedName(), "");
  g.run("tap ed_ride");
  ASSERT_EQ(g.label(), "courseride");
  ASSERT_TRUE(g.game().autoplay(5 * 60 * 1000, true));
  ASSERT_EQ(g.label(), "coursewin");
  EXPECT_FALSE(g.visible("cw_editcopy"));
  EXPECT_EQ(g.rt().stage().screen()->find("cw_editcopy"), nullptr);
  g.run("tap select_level");
  EXPECT_EQ(g.label(), "editor");
  g.run("tap ed_back");
  EXPECT_EQ(g.label(), "play");
}

// Out of a ride of a course given at start: the ride's menu button leads to
// the main menu, a crash rides it again.
TEST(CourseRide, ACourseGivenAtStartLeadsToTheMenuAndRidesAgainAfterACrash) {
  {
    HeadlessGame g;
    ASSERT_EQ(g.game().queueCourse(builtFromNothing().toLevelJson(), "course link"), std::nullopt);
    g.run("wait 7000\ntap play1bt");
    EXPECT_EQ(g.label(), "play");
  }
  HeadlessGame g;
  ASSERT_EQ(g.game().queueCourse(spiked().toLevelJson(), "spiked.json"), std::nullopt);
  g.run("wait 7000");
  ASSERT_EQ(g.label(), "courseride");
  ASSERT_TRUE(g.game().autoplay(5 * 60 * 1000, true));
  EXPECT_EQ(g.game().autoplayResult()["outcome"], "crash");
  EXPECT_EQ(g.label(), "courseride");
  EXPECT_EQ(g.game().courseRun()->score(), 0u);
}

TEST(CourseRide, ACourseGivenAtStartThatIsRefusedLeavesTheGameAsEver) {
  // A refused course is said at once and the game starts as ever.
  HeadlessGame h;
  editor::Course noFinish = builtFromNothing();
  noFinish.remove(noFinish.pieces().back().id);
  const auto why = h.game().queueCourse(noFinish.toLevelJson(), "course link");
  ASSERT_TRUE(why.has_value());
  EXPECT_EQ(why->rfind("course link: no finish", 0), 0u) << *why;
  h.run("wait 7000");
  EXPECT_EQ(h.label(), "play");
}

TEST(CourseRide, TheDriverAutoplaysACourseFile) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("stuntline-ride-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto good = dir / "built.json";
  std::ofstream(good) << builtFromNothing().toLevelJson();
  editor::Course noFinish = builtFromNothing();
  noFinish.remove(noFinish.pieces().back().id);
  const auto unfinished = dir / "unfinished.json";
  std::ofstream(unfinished) << noFinish.toLevelJson();

  const auto ride = runDriver({"--autoplay", "--course", good.string(), "--vehicle=bike,truck"});
  ASSERT_EQ(ride.code, 0) << ride.err;
  std::istringstream lines(ride.out);
  for (const char* vehicle : {"bike", "truck"}) {
    std::string line;
    std::getline(lines, line);
    const auto j = nlohmann::json::parse(line);
    EXPECT_EQ(j["vehicle"], vehicle);
    EXPECT_EQ(j["outcome"], "finish");
    EXPECT_EQ(j["level"], 1);
  }

  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases{
      {{"--autoplay", "--course", unfinished.string(), "--vehicle", "bike"},
       unfinished.string() + ": no finish: place a finish block"},
      {{"--autoplay", "--course", (dir / "none.json").string(), "--vehicle", "bike"},
       (dir / "none.json").string() + ": cannot open the course"},
      {{"--autoplay", "--course", dir.string(), "--vehicle", "bike"},
       dir.string() + ": is a directory, not a course file"},
      {{"--course", good.string()}, "--course goes with --autoplay"},
      {{"--autoplay", "--course", good.string(), "--level", "1", "--vehicle", "bike"},
       "--course and --level exclude each other"},
      {{"--autoplay", "--course", good.string()}, "--course needs --vehicle bike|truck"},
      {{"--autoplay", "--vehicle", "bike", "--course="}, "flag --course needs a value"},
  };
  for (const Case& k : cases) {
    const auto r = runDriver(k.args);
    EXPECT_EQ(r.code, 2) << k.message;
    EXPECT_EQ(r.err.rfind("stuntline: " + k.message, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace stuntline::testing
