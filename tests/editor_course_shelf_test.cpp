// The saved courses: names kept inside their directory, and open, rename,
// duplicate and delete that lose nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "editor/course_shelf.hpp"

namespace stuntline::editor {
namespace {

class CourseShelfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("stuntline-shelf-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path root_;
};

TEST_F(CourseShelfTest, NamesNeverLeaveTheDirectory) {
  CourseShelf shelf(root_ / "courses");
  for (const char* bad : {"", "../escape", "a/b", "..", ".hidden", " lead", "trail ", "tab\there",
                          "x\n", "0123456789012345678901234567890123456789x"}) {
    EXPECT_FALSE(CourseShelf::badName(bad).empty()) << bad;
    EXPECT_THROW(shelf.save(bad, "{}"), CourseError) << bad;
  }
  EXPECT_FALSE(std::filesystem::exists(root_ / "escape.course.json"));
  for (const char* good : {"My jump", "a", "track-2_b", "0123456789012345678901234567890123456789"})
    EXPECT_EQ(CourseShelf::badName(good), "") << good;
}

TEST_F(CourseShelfTest, SavesListsRenamesDuplicatesAndDeletes) {
  std::vector<std::string> told;
  CourseShelf shelf(root_ / "courses",
                    [&](const std::filesystem::path& f) { told.push_back(f.filename().string()); });
  EXPECT_TRUE(shelf.list().empty());  // no directory yet
  shelf.save("Hill", "one");
  shelf.save("big jump", "two");
  EXPECT_EQ(shelf.list(), (std::vector<std::string>{"Hill", "big jump"}));
  EXPECT_EQ(shelf.load("Hill"), "one");
  shelf.save("Hill", "three");  // saving again replaces
  EXPECT_EQ(shelf.load("Hill"), "three");

  EXPECT_EQ(shelf.duplicate("Hill"), "Hill copy");
  EXPECT_EQ(shelf.duplicate("Hill"), "Hill copy 2");
  EXPECT_EQ(shelf.load("Hill copy 2"), "three");

  shelf.rename("big jump", "Big Jump");
  EXPECT_EQ(shelf.load("Big Jump"), "two");
  EXPECT_FALSE(shelf.has("big jump"));
  // A taken name is refused and both courses stay as they were.
  EXPECT_THROW(shelf.rename("Hill", "Hill copy"), CourseError);
  EXPECT_EQ(shelf.load("Hill"), "three");
  EXPECT_THROW(shelf.rename("gone", "else"), CourseError);

  shelf.remove("Hill copy");
  EXPECT_THROW(shelf.remove("Hill copy"), CourseError);
  EXPECT_THROW(shelf.load("Hill copy"), CourseError);
  EXPECT_EQ(shelf.list(), (std::vector<std::string>{"Big Jump", "Hill", "Hill copy 2"}));
  // Every file written, moved or removed was told of (a page copies them to IndexedDB).
  EXPECT_EQ(told, (std::vector<std::string>{"Hill.course.json", "big jump.course.json",
                                            "Hill.course.json", "Hill copy.course.json",
                                            "Hill copy 2.course.json", "big jump.course.json",
                                            "Big Jump.course.json", "Hill copy.course.json"}));
  // Nothing else is left in the directory: no temporary files.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(root_ / "courses"))
    files += e.is_regular_file();
  EXPECT_EQ(files, 3);
}

TEST_F(CourseShelfTest, AFailedSaveKeepsTheCourseThatWasThere) {
  CourseShelf shelf(root_ / "courses");
  shelf.save("Kept", "whole");
  // A directory where the temporary file would go makes the write fail.
  std::filesystem::create_directories(root_ / "courses" /
                                      (".Kept.course.json." + std::to_string(::getpid()) + ".tmp"));
  EXPECT_THROW(shelf.save("Kept", "new"), CourseError);
  EXPECT_EQ(shelf.load("Kept"), "whole");
}

}  // namespace
}  // namespace stuntline::editor
