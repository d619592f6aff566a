// Naming courses by typing: the name screen reached from RENAME on the saved
// courses and from SAVE AS in the editor, driven through the headless
// driver's `type`, `erase` and `enter` commands. Hostile and clashing names
// are refused on the screen and nothing saved is lost.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "game_harness.hpp"

namespace stuntline::testing {
namespace {

std::string fileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class CourseNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_.run("wait 7000\ntap editorb");
    ASSERT_EQ(g_.label(), "editor");
    ed_ = g_.game().editorScreen();
    ASSERT_NE(ed_, nullptr);
    // Two saved courses that differ: the list shows them in this order.
    ed_->shelf().save("Course 1", ed_->course().toLevelJson());
    g_.rt().stage().pressAt(700, 207);  // a piece placed, so Course 2 differs
    g_.run("release");
    ed_->shelf().save("Course 2", ed_->course().toLevelJson());
    one_ = fileText(ed_->shelf().fileOf("Course 1"));
    two_ = fileText(ed_->shelf().fileOf("Course 2"));
    ASSERT_NE(one_, two_);
  }
  std::string text(const std::string& control) {
    return g_.rt().stage().screen()->get(control).text();
  }
  /// The trace lines that hold `what`, forgetting the trace.
  std::vector<std::string> traced(const std::string& what) {
    std::vector<std::string> out;
    for (const auto& line : g_.take())
      if (line.find(what) != std::string::npos) out.push_back(line.substr(line.find(' ') + 1));
    return out;
  }
  /// RENAME on the first row: the name screen with its name in the field.
  void renameFirst() {
    g_.run("tap ed_courses\ntap cl_rename1");
    ASSERT_EQ(g_.label(), "coursename");
    ASSERT_EQ(text("cn_field"), "Course 1_");
  }
  void eraseAll() {
    for (std::size_t i = text("cn_field").size(); i > 1; --i) g_.run("erase");
  }
  HeadlessGame g_;
  shell::EditorScreen* ed_ = nullptr;
  std::string one_, two_;
};

TEST_F(CourseNameTest, RenameTypesANewNameAndMovesTheFile) {
  g_.take();
  renameFirst();
  EXPECT_EQ(text("cn_title"), "RENAME COURSE");
  EXPECT_EQ(traced("textinput"), std::vector<std::string>{"textinput on"});
  eraseAll();
  g_.run("type Hill-Climb_2 \ntype  left");  // a space typed last, then more words
  EXPECT_EQ(text("cn_field"), "Hill-Climb_2  left_");
  g_.run("erase\nerase\nerase\nerase\nerase");
  g_.run("tap cn_ok");  // the space left over at the end is no part of the name
  ASSERT_EQ(g_.label(), "courses");
  EXPECT_EQ(traced("textinput"), std::vector<std::string>{"textinput off"});
  EXPECT_EQ(text("cl_message"), "RENAMED Course 1 TO Hill-Climb_2");
  EXPECT_EQ(ed_->shelf().list(), (std::vector<std::string>{"Course 2", "Hill-Climb_2"}));
  EXPECT_EQ(fileText(ed_->shelf().fileOf("Hill-Climb_2")), one_);
  EXPECT_EQ(fileText(ed_->shelf().fileOf("Course 2")), two_);
}

TEST_F(CourseNameTest, NamesAreHeldToTheRulesAsTheyAreTyped) {
  struct Case {
    const char* typed;
    const char* field;    // what the field holds after typing (less the caret)
    const char* message;  // what the screen says of the last character typed
  };
  const Case cases[] = {
      {"../../etc/passwd", "etcpasswd", "ONLY LETTERS, DIGITS, SPACES, - AND _"},
      {"a\\b:c*d?e", "abcde", "ONLY LETTERS, DIGITS, SPACES, - AND _"},
      {"C\xc3\xb6urse \xe2\x9c\x93", "Curse ", "ONLY LETTERS, DIGITS, SPACES, - AND _"},
      {"   lead", "lead", "A NAME STARTS WITH A LETTER OR A DIGIT"},
      {"0123456789012345678901234567890123456789XYZ", "0123456789012345678901234567890123456789",
       "AT MOST 40 CHARACTERS"},
      {"Fine name", "Fine name", "9 OF 40 CHARACTERS"},
  };
  renameFirst();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    eraseAll();
    ASSERT_EQ(text("cn_field"), "_");
    g_.run(std::string("type ") + c.typed);
    EXPECT_EQ(text("cn_field"), std::string(c.field) + "_");
    EXPECT_EQ(text("cn_message"), c.message);
  }
  // Whatever was typed, nothing on the shelf changed while the name screen was up.
  EXPECT_EQ(ed_->shelf().list(), (std::vector<std::string>{"Course 1", "Course 2"}));
}

TEST_F(CourseNameTest, AClashOrAnEmptyNameIsToldAndLosesNothing) {
  renameFirst();
  eraseAll();
  g_.run("enter");
  EXPECT_EQ(g_.label(), "coursename");
  EXPECT_EQ(text("cn_message"), "TYPE A NAME FIRST");
  g_.run("type Course 2\nenter");
  EXPECT_EQ(g_.label(), "coursename");
  EXPECT_EQ(text("cn_message"), "course \"Course 2\": the name is taken");
  EXPECT_EQ(fileText(ed_->shelf().fileOf("Course 1")), one_);
  EXPECT_EQ(fileText(ed_->shelf().fileOf("Course 2")), two_);
  // The same name again is no clash: nothing to do, back to the list.
  eraseAll();
  g_.run("type Course 1\nenter");
  EXPECT_EQ(g_.label(), "courses");
  EXPECT_EQ(text("cl_message"), "PAGE 1 OF 1");
  EXPECT_EQ(ed_->shelf().list(), (std::vector<std::string>{"Course 1", "Course 2"}));
}

TEST_F(CourseNameTest, CancelAndTheBackKeyLeaveEverythingAsItWas) {
  for (const char* leave : {"tap cn_cancel", "key back"}) {
    SCOPED_TRACE(leave);
    renameFirst();
    g_.run("type  renamed");
    g_.take();
    g_.run(leave);
    EXPECT_EQ(g_.label(), "courses");
    EXPECT_EQ(traced("textinput"), std::vector<std::string>{"textinput off"});
    EXPECT_EQ(ed_->shelf().list(), (std::vector<std::string>{"Course 1", "Course 2"}));
    g_.run("tap cl_back");
  }
  // Off the name screen the keyboard types nothing.
  g_.take();
  g_.run("type stray\nerase\nenter");
  EXPECT_EQ(traced("ignored"),
            (std::vector<std::string>{"type \"stray\" ignored", "erase ignored", "enter ignored"}));
}

TEST_F(CourseNameTest, TheCourseOpenInTheEditorFollowsItsRename) {
  ASSERT_TRUE(ed_->open("Course 1"));
  renameFirst();
  eraseAll();
  g_.run("type Renamed\nenter\ntap cl_back");
  ASSERT_EQ(g_.label(), "editor");
  EXPECT_EQ(ed_->savedName(), "Renamed");
  g_.run("tap ed_save");
  EXPECT_EQ(ed_->shelf().list(), (std::vector<std::string>{"Course 2", "Renamed"}));
}

TEST_F(CourseNameTest, SaveAsNamesTheCourseOrRefusesAnotherCoursesName) {
  g_.run("tap ed_new");
  g_.run("tap ed_saveas");
  ASSERT_EQ(g_.label(), "coursename");
  EXPECT_EQ(text("cn_title"), "SAVE COURSE AS");
  EXPECT_EQ(text("cn_field"), "Course 3_");  // the first default name not taken
  eraseAll();
  g_.run("type Course 2\nenter");
  EXPECT_EQ(g_.label(), "coursename");
  EXPECT_EQ(text("cn_message"), "course \"Course 2\": the name is taken");
  EXPECT_EQ(fileText(ed_->shelf().fileOf("Course 2")), two_);
  eraseAll();
  g_.run("type Jumps\nenter");
  ASSERT_EQ(g_.label(), "editor");
  EXPECT_EQ(ed_->savedName(), "Jumps");
  EXPECT_EQ(text("ed_message"), "SAVED AS Jumps");
  EXPECT_EQ(fileText(ed_->shelf().fileOf("Jumps")), ed_->course().toLevelJson());
  // Its own name is no clash: SAVE AS over itself writes it again.
  g_.run("tap ed_place");
  g_.rt().stage().pressAt(600, 207);
  g_.run("release\ntap ed_saveas");
  EXPECT_EQ(text("cn_field"), "Jumps_");
  g_.run("enter");
  ASSERT_EQ(g_.label(), "editor");
  EXPECT_EQ(fileText(ed_->shelf().fileOf("Jumps")), ed_->course().toLevelJson());
  // Cancelled, nothing is saved and the editor is as it was.
  const std::string before = ed_->course().toLevelJson();
  g_.run("tap ed_new\ntap ed_saveas\ntap cn_cancel");
  EXPECT_EQ(g_.label(), "editor");
  EXPECT_EQ(ed_->savedName(), "");
  EXPECT_EQ(ed_->shelf().list(), (std::vector<std::string>{"Course 1", "Course 2", "Jumps"}));
  EXPECT_NE(ed_->course().toLevelJson(), before);
}

TEST(DriverTypeCommand, TakesTheRestOfTheLineAndRefusesBadForms) {
  std::istringstream in("type  two  spaces \nerase\nenter\n");
  const auto script = runtime::headless::parseScript(in, "s");
  ASSERT_EQ(script.size(), 3u);
  EXPECT_EQ(script[0].name, " two  spaces ");
  EXPECT_EQ(script[1].kind, runtime::headless::Command::Kind::Erase);
  EXPECT_EQ(script[2].kind, runtime::headless::Command::Kind::Enter);
  for (const char* bad : {"type", "type   ", "erase 2", "enter now"}) {
    std::istringstream b(bad);
    EXPECT_THROW(runtime::headless::parseScript(b, "s"), runtime::headless::UsageError) << bad;
  }
}

}  // namespace
}  // namespace stuntline::testing
