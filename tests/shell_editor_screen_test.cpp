// The editor's screen driven as a player would: reached from the menu, a
// course built by taps from nothing, refused with its reason until it has a
// finish, ridden by the built-in driver and back in the editor where it was.
#include <gtest/gtest.h>

#include <algorithm>

#include "game_harness.hpp"

namespace stuntline::testing {
namespace {

class EditorScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_.run("wait 7000");
    ASSERT_EQ(g_.label(), "play");
    g_.run("tap editorb");
    ASSERT_EQ(g_.label(), "editor");
    ed_ = g_.game().editorScreen();
    ASSERT_NE(ed_, nullptr);
  }
  void tapAt(float x, float y) {
    g_.rt().stage().pressAt(x, y);
    g_.run("release");
  }
  /// Picks the palette entry whose label is `label`.
  void choose(const std::string& label) {
    for (int i = 0; i < 20; ++i) {
      if (g_.rt().stage().screen()->get("ed_piece").text() == label) return;
      g_.run("tap ed_next");
    }
    FAIL() << "no palette entry " << label;
  }
  /// Scrolls with the scroll buttons until world x `x` is on the screen's left half.
  void scrollTo(double x) {
    while (ed_->scroll() > 0 && ed_->scroll() > x - 100) g_.run("tap ed_left");
    while (ed_->scroll() + 400 < x) g_.run("tap ed_right");
  }
  static constexpr float kViewTop = -250;  // world y = screen y + 250
  std::string message() { return g_.rt().stage().screen()->get("ed_message").text(); }
  HeadlessGame g_;
  shell::EditorScreen* ed_ = nullptr;
};

TEST_F(EditorScreenTest, ACourseBuiltByTapsIsFinishedByTheBuiltInDriver) {
  // From nothing: the new course's ground and finish go first.
  g_.run("tap ed_move");
  while (!ed_->course().pieces().empty()) {
    const editor::CoursePiece p = ed_->course().pieces().front();
    scrollTo(p.x);
    // Above the bottom rows of buttons: a slab's middle lies below them.
    tapAt(static_cast<float>(p.x - ed_->scroll()),
          std::min(340.f, static_cast<float>(p.y + kViewTop)));
    ASSERT_NE(ed_->picked(), 0) << "no piece picked at " << p.cls;
    g_.run("tap ed_delete");
  }

  g_.run("tap ed_place");
  scrollTo(0);
  choose("GROUND 1");
  tapAt(600, 450);  // the slab's middle, in the bottom row's gap: world (600, 700)
  choose("PIECE a");
  scrollTo(1500);
  tapAt(static_cast<float>(1500 - ed_->scroll()), 380 + kViewTop);  // a ramp
  choose("TARGET");
  scrollTo(900);
  for (float x : {900.f, 1030.f, 1160.f}) tapAt(x - ed_->scroll(), 457 + kViewTop);
  g_.run("tap ed_start");
  scrollTo(520);
  tapAt(520 - ed_->scroll(), 400 + kViewTop);
  // Without a finish the ride is refused, and the editor says why.
  g_.run("tap ed_ride");
  EXPECT_EQ(g_.label(), "editor");
  EXPECT_EQ(message().rfind("CAN'T RIDE: no finish", 0), 0u) << message();

  g_.run("tap ed_place");
  choose("FINISH");
  scrollTo(0);
  for (int i = 0; i < 5; ++i) g_.run("tap ed_right");
  EXPECT_EQ(ed_->scroll(), 2000);
  tapAt(600, 430 + kViewTop);  // world (2600, 430)
  const auto& finish = ed_->course().pieces().back();
  EXPECT_EQ(finish.cls, "block");
  EXPECT_EQ(finish.x, 2600);
  EXPECT_EQ(finish.y, 430);
  EXPECT_EQ(ed_->course().start(), (editor::Start{520, 400}));
  const std::string built = ed_->course().toLevelJson();

  g_.run("tap ed_ride");
  ASSERT_EQ(g_.label(), "courseride") << message();
  ASSERT_TRUE(g_.game().autoplay(5 * 60 * 1000, true));
  const auto result = g_.game().autoplayResult();
  EXPECT_EQ(result["outcome"], "finish") << result.dump();
  EXPECT_EQ(result["crushed"], 3);
  ASSERT_EQ(g_.label(), "coursewin");
  g_.run("tap select_level");
  // Back in the editor where it was: the same course, view and tool.
  ASSERT_EQ(g_.label(), "editor");
  EXPECT_EQ(ed_->course().toLevelJson(), built);
  EXPECT_EQ(ed_->scroll(), 2000);
  EXPECT_EQ(ed_->mode(), shell::EditorScreen::Mode::Place);
  g_.run("tap ed_undo");
  EXPECT_EQ(ed_->course().pieces().back().cls, "pointnm");  // the finish was the last edit
  g_.run("tap ed_redo");
  EXPECT_EQ(ed_->course().toLevelJson(), built);
}

TEST_F(EditorScreenTest, SavesAndOpensCoursesOnTheShelf) {
  g_.run("tap ed_place");
  choose("TARGET");
  tapAt(700, 207);
  g_.run("tap ed_save");
  EXPECT_EQ(message(), "SAVED AS Course 1");
  const std::string saved = ed_->course().toLevelJson();
  EXPECT_EQ(ed_->shelf().list(), std::vector<std::string>{"Course 1"});
  g_.run("tap ed_new");
  EXPECT_NE(ed_->course().toLevelJson(), saved);
  ASSERT_TRUE(ed_->open("Course 1"));
  EXPECT_EQ(ed_->course().toLevelJson(), saved);
  // A damaged file on the shelf is told, and the course in the editor stays.
  ed_->shelf().save("Broken", "{\"version\": 1");
  EXPECT_FALSE(ed_->open("Broken"));
  EXPECT_NE(message().find("Broken.course.json"), std::string::npos) << message();
  EXPECT_EQ(ed_->course().toLevelJson(), saved);
  g_.run("tap ed_back");
  EXPECT_EQ(g_.label(), "play");
}

TEST_F(EditorScreenTest, TheSavedCoursesOpenCopyAndDelete) {
  for (const char* name : {"Alpha", "Beta"}) {
    g_.run("tap ed_new");
    g_.run("tap ed_place");
    choose("TARGET");
    tapAt(name[0] == 'A' ? 600 : 700, 207);
    ed_->shelf().save(name, ed_->course().toLevelJson());
  }
  const std::string beta = ed_->course().toLevelJson();
  g_.run("tap ed_courses");
  ASSERT_EQ(g_.label(), "courses");
  auto text = [&](const std::string& n) { return g_.rt().stage().screen()->get(n).text(); };
  EXPECT_EQ(text("cl_open1"), "Alpha");
  EXPECT_EQ(text("cl_open2"), "Beta");
  EXPECT_FALSE(g_.visible("cl_open3"));

  g_.run("tap cl_copy1");
  EXPECT_EQ(text("cl_message"), "SAVED A COPY: Alpha copy");
  EXPECT_EQ(text("cl_open2"), "Alpha copy");
  // Delete asks once more; tapping elsewhere in between disarms it.
  g_.run("tap cl_delete2");
  EXPECT_EQ(text("cl_delete2"), "SURE?");
  EXPECT_TRUE(ed_->shelf().has("Alpha copy"));
  g_.run("tap cl_delete2");
  EXPECT_FALSE(ed_->shelf().has("Alpha copy"));
  EXPECT_EQ(text("cl_message"), "REMOVED Alpha copy");

  g_.run("tap ed_new");  // not on this screen: ignored
  g_.run("tap cl_open2");
  ASSERT_EQ(g_.label(), "editor");
  EXPECT_EQ(ed_->savedName(), "Beta");
  EXPECT_EQ(ed_->course().toLevelJson(), beta);
}

}  // namespace
}  // namespace stuntline::testing
