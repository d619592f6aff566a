// The course editor's model: edits on the grid, undo and redo, the level
// file it writes and reads, and the reasons it gives for a course the game
// would refuse.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "editor/course.hpp"
#include "world/level_contents.hpp"
#include "world/level_library.hpp"

namespace stuntline::editor {
namespace {

const std::filesystem::path kAssets = STUNTLINE_TEST_ASSET_DIR;

// Parsed once, on the first call, and kept for the whole run, so each test gets a reference to the
// same templates.
const world::VehicleTemplates& templates() {
  static const world::VehicleTemplates t = [] {
    std::string text;
    world::readLevelFile(world::vehicleTemplatePath(kAssets), text);
    return world::parseVehicleTemplates(text, "vehicles.json");
  }();
  return t;
}

std::string levelText(int n) {
  std::string text;
  world::readLevelFile(world::levelPath(kAssets, n), text);
  return text;
}

/// Start, a ramp, three targets and a finish on flat level-1 ground.
Course smallCourse() {
  Course c(1);
  c.place("terrain1", 2440, 700);
  // Second in placed order: the round-trip test picks the ramp as pieces()[1].
  c.place("obstacle1c", 1400, 540);
  for (double x : {900, 1030, 1160}) c.place("pointnm", x, 457);
  // The finish goes last because the refusal cases reach it as pieces().back().
  c.place("block", 3000, 430);
  return c;
}

TEST(EditorCourse, EditsSnapToTheGridAndTurnWithinAHalfTurn) {
  Course c(1);
  // Places round to the nearest 10 pixels, up or down: 1234.6 becomes 1230 and 456.4 becomes 460.
  const int id = c.place("obstacle1e", 1234.6, 456.4);
  EXPECT_EQ(c.find(id)->x, 1230);
  EXPECT_EQ(c.find(id)->y, 460);
  EXPECT_TRUE(c.move(id, 1006, 994));
  EXPECT_EQ(c.find(id)->x, 1010);
  EXPECT_EQ(c.find(id)->y, 990);
  struct Turn {
    double by, expect;
  };
  // From 0 each time is not the point: the turns add up, snapped to 5 degrees.
  for (const Turn& t : {Turn{12, 10}, Turn{-3, 5}, Turn{172, 175}, Turn{10, -175}, Turn{-5, 180},
                        Turn{360, 180}, Turn{-180, 0}}) {
    // The results stay above -180 and go up to 180. 175 + 10 = 185 passes the half turn and reads
    // -175; a further -5 gives -180, which is held as 180; a full turn from there changes nothing.
    EXPECT_TRUE(c.rotate(id, t.by));
    EXPECT_EQ(c.find(id)->rotation, t.expect) << "after turning by " << t.by;
  }
  // Once a piece is gone its id finds nothing, and each edit through that id returns false instead
  // of throwing.
  EXPECT_TRUE(c.remove(id));
  EXPECT_EQ(c.find(id), nullptr);
  EXPECT_FALSE(c.move(id, 0, 0));
  EXPECT_FALSE(c.rotate(id, 5));
  EXPECT_FALSE(c.remove(id));
  c.moveStart(611, 397);
  EXPECT_EQ(c.start(), (Start{610, 400}));
}

TEST(EditorCourse, RefusesClassesOffThePalette) {
  Course c(2);
  // The palette depends on the theme: terrain1 is accepted on theme 1, as in smallCourse, but
  // refused here on theme 2.
  for (const char* cls : {"terrain1", "bztyre", "nothing", "terrain2b"})
    EXPECT_THROW(c.place(cls, 0, 0), CourseError) << cls;
  for (const std::string& cls : Course::palette(2)) EXPECT_NO_THROW(c.place(cls, 0, 0)) << cls;
  EXPECT_THROW(Course(0), CourseError);
  EXPECT_THROW(Course(11), CourseError);
}

TEST(EditorCourse, UndoAndRedoWalkEveryEditBothWays) {
  Course c(1);
  // seen[k] is the whole level text after k edits, so seen[0] is the empty course and the seven
  // edits below fill seen[1] to seen[7]. Comparing whole texts also catches an undo that restores
  // one piece but disturbs another.
  std::vector<std::string> seen{c.toLevelJson()};
  const int a = c.place("obstacle1a", 100, 200);
  seen.push_back(c.toLevelJson());
  const int b = c.place("pointnm", 300, 400);
  seen.push_back(c.toLevelJson());
  c.move(a, 150, 250);
  seen.push_back(c.toLevelJson());
  c.rotate(b, 45);
  seen.push_back(c.toLevelJson());
  c.remove(a);
  seen.push_back(c.toLevelJson());
  c.moveStart(700, 300);
  seen.push_back(c.toLevelJson());
  c.setTheme(3);
  seen.push_back(c.toLevelJson());

  // Undo number one must give seen[6] and the seventh seen[0]; an eighth has nothing left to take
  // back and returns false.
  for (std::size_t k = seen.size() - 1; k > 0; --k) {
    ASSERT_TRUE(c.undo());
    EXPECT_EQ(c.toLevelJson(), seen[k - 1]) << "undo back to state " << k - 1;
  }
  EXPECT_FALSE(c.undo());
  for (std::size_t k = 1; k < seen.size(); ++k) {
    ASSERT_TRUE(c.redo());
    EXPECT_EQ(c.toLevelJson(), seen[k]) << "redo to state " << k;
  }
  EXPECT_FALSE(c.redo());

  // An edit after an undo starts a new branch: what was undone is gone.
  c.undo();
  // The undo before this left the theme change waiting to be redone; placing a piece has to
  // discard it.
  c.place("block", 900, 400);
  EXPECT_FALSE(c.canRedo());
  // An edit that changes nothing is not one to undo.
  Course d(1);
  // The undo and redo after this leave exactly one step to undo and none to redo. The next four
  // edits all land where things already are: (102, 98) snaps back to (100, 100), a turn of 1
  // degree snaps to 0, and the start and theme are set to their own values.
  const int p = d.place("obstacle1e", 100, 100);
  d.undo();
  d.redo();
  d.move(p, 102, 98);
  d.rotate(p, 1);
  d.moveStart(d.start().x, d.start().y);
  d.setTheme(1);
  // One undo takes back the placement. Had any of the four empty edits been recorded, a step would
  // still be left here.
  ASSERT_TRUE(d.undo());
  EXPECT_FALSE(d.canUndo());
}

TEST(EditorCourse, ThemeChangesTheGroundAndTheTargetLetter) {
  Course c = smallCourse();
  c.setTheme(4);
  const std::string text = c.toLevelJson();
  EXPECT_NE(text.find("\"terrain4\""), std::string::npos);
  EXPECT_EQ(text.find("\"terrain1\""), std::string::npos);
  const world::LevelData data = c.levelData(templates());
  EXPECT_EQ(data.level, 4);
  EXPECT_EQ(data.worldClass, "MyWorld4");
  int targets = 0;
  for (const world::PieceData& p : data.pieces) {
    if (p.cls != "pointnm") continue;
    // Targets are numbered from 1 in the order of the data, and theme 4 gives the letter d:
    // bomb1d, bomb2d, bomb3d.
    EXPECT_EQ(p.name, "bomb" + std::to_string(++targets) + "d");
  }
  // Without this count the loop would pass on a course that had lost its targets.
  EXPECT_EQ(targets, 3);
}

TEST(EditorCourse, RoundTripsThroughTheLevelFile) {
  Course c = smallCourse();
  const int ramp = c.pieces()[1].id;
  c.rotate(ramp, -15);
  c.moveStart(500, 390);
  const std::string text = c.toLevelJson();
  const Course back = Course::fromLevelJson(text, "small.json", templates());
  // Equal text alone could hide a field that is neither written nor read, so the pieces are
  // compared field by field as well. Ids are left out of the comparison.
  EXPECT_EQ(back.toLevelJson(), text);
  ASSERT_EQ(back.pieces().size(), c.pieces().size());
  for (std::size_t i = 0; i < c.pieces().size(); ++i) {
    const CoursePiece& p = c.pieces()[i];
    const CoursePiece& q = back.pieces()[i];
    EXPECT_EQ(q.cls, p.cls);
    EXPECT_EQ(q.x, p.x);
    EXPECT_EQ(q.y, p.y);
    EXPECT_EQ(q.rotation, p.rotation);
    EXPECT_EQ(q.extra, p.extra);
  }
  EXPECT_EQ(back.start(), c.start());
  EXPECT_EQ(back.theme(), 1);
}

// A shipped level opened in the editor and written again holds the same
// pieces with the same physics: the editor loses nothing of a course.
TEST(EditorCourse, EveryShippedLevelOpensAndWritesBackWhole) {
  for (int n = 1; n <= world::kLevelCount; ++n) {
    SCOPED_TRACE("level " + std::to_string(n));
    const std::string text = levelText(n);
    // The same text is read twice: straight by the level parser, and below through the editor and
    // out again as level data.
    const world::LevelData original = world::parseLevel(text, "original", templates());
    const Course c = Course::fromLevelJson(text, "level.json", templates());
    EXPECT_EQ(c.problem(templates()), std::nullopt);
    const world::LevelData again = c.levelData(templates());
    ASSERT_EQ(again.pieces.size(), original.pieces.size());
    std::vector<const world::PieceData*> a, b;
    // Collects the static pieces whose names don't begin with "bomb". The pointers lead into the
    // level data passed in, which must outlive the list.
    auto fixed = [](const world::LevelData& d, std::vector<const world::PieceData*>& out) {
      for (const auto& p : d.pieces)
        if (p.physics.type == world::BodyKind::Static && p.name.rfind("bomb", 0) != 0)
          out.push_back(&p);
    };
    fixed(original, a);
    fixed(again, b);
    ASSERT_EQ(a.size(), b.size());
    // Pieces are paired by index, so the editor must keep their order too. Coordinates, rotation
    // and scale are compared exactly: opening a level may not snap or round them.
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!a[i]->name.empty())
        continue;  // the vehicles' static parts stand where the start puts them
      EXPECT_EQ(a[i]->cls, b[i]->cls);
      EXPECT_EQ(a[i]->x, b[i]->x);
      EXPECT_EQ(a[i]->y, b[i]->y);
      EXPECT_EQ(a[i]->rotation, b[i]->rotation);
      EXPECT_EQ(a[i]->scaleX, b[i]->scaleX);
      EXPECT_EQ(a[i]->scaleY, b[i]->scaleY);
      EXPECT_EQ(a[i]->physics.friction, b[i]->physics.friction);
      // Only the number of outline points is compared, not where they lie.
      EXPECT_EQ(a[i]->outline.size(), b[i]->outline.size());
    }
  }
}

TEST(EditorCourse, ReadingRefusesWhatTheLoaderRefuses) {
  std::string text = smallCourse().toLevelJson();
  // Both quoted names are 10 characters long, quotes included. Only the world changes, so it no
  // longer fits the rest of the file, which was written for theme 1.
  text.replace(text.find("\"MyWorld1\""), 10, "\"MyWorld2\"");
  try {
    Course::fromLevelJson(text, "mine.json", templates());
    FAIL() << "a course on the wrong world was read";
  } catch (const world::LevelFileError& e) {
    EXPECT_NE(std::string(e.what()).find("mine.json: world"), std::string::npos) << e.what();
  }
  EXPECT_THROW(Course::fromLevelJson("{", "broken.json", templates()), world::LevelFileError);
}

TEST(EditorCourse, SaysWhyTheGameWouldRefuseACourse) {
  struct Case {
    const char* what;
    std::function<void(Course&)> edit;
    const char* reason;  // the start of the reason
  };
  const std::vector<Case> cases{
      {"the finish removed", [](Course& c) { c.remove(c.pieces().back().id); }, "no finish"},
      {"a slab dropped on the start",
       [](Course& c) { c.place("obstacle1e", c.start().x, c.start().y); },
       "the start overlaps the obstacle1e at (520, 400)"},
      {"the finish at the start",
       [](Course& c) { c.move(c.pieces().back().id, c.start().x + 20, c.start().y); },
       "the start overlaps the block"},
      {"a finish far away", [](Course& c) { c.place("block", 60000, 430); }, "too long: "},
      {"too many pieces",
       [](Course& c) {
         // smallCourse already holds 6 pieces, so adding the limit of 250 gives the 256 in the
         // reason.
         for (int i = 0; i < Course::kMaxPieces; ++i) c.place("pointnm", 900 + 20 * i, 300);
       },
       "too many pieces: 256, a course holds at most 250"},
      {"out where the loader reads no places",
       [](Course& c) {
         // Walks a copy of the list, because remove changes the course's own list during the loop.
         for (const CoursePiece& p : std::vector<CoursePiece>(c.pieces())) c.remove(p.id);
         // The start moves out along with the finish, leaving them 1000 apart, so that the reason
         // given is the coordinate and not the course's length.
         c.moveStart(2e6, 0);
         c.place("block", 2e6 + 1000, 0);
       },
       "course: items[0] (block): x: must lie between"},
  };
  for (const Case& k : cases) {
    Course c = smallCourse();
    // The course is fine before the edit, so whatever reason follows comes from that edit alone.
    ASSERT_EQ(c.problem(templates()), std::nullopt);
    k.edit(c);
    const auto why = c.problem(templates());
    ASSERT_TRUE(why.has_value()) << k.what;
    // rfind from position 0 matches only at the beginning; the rest of the reason, such as a
    // measured length, is left open.
    EXPECT_EQ(why->rfind(k.reason, 0), 0u) << k.what << ": " << *why;
    try {
      c.levelData(templates(), "mine");
      ADD_FAILURE() << k.what << ": levelData accepted it";
    } catch (const CourseError& e) {
      // levelData refuses for the same reason as problem, with the given name in front: the last
      // case reads "mine: course: items[0] (block): ...".
      EXPECT_EQ(std::string(e.what()), "mine: " + *why);
    }
  }
}

TEST(EditorCourse, OverlapTestSeparatesTouchingAndCrossingPolygons) {
  using P = world::shapes::Point;
  const std::vector<P> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  struct Case {
    std::vector<P> other;
    bool overlaps;
  };
  // Sharing an edge doesn't count as overlapping. The diamond has no corner inside the square, and
  // the square's corners lie exactly on its edges (5 + 5 = 10 from the middle), so looking for
  // corners strictly inside the other shape would miss this overlap.
  for (const Case& k : std::vector<Case>{
           {{{5, 5}, {15, 5}, {15, 15}, {5, 15}}, true},
           {{{10, 0}, {20, 0}, {20, 10}, {10, 10}}, false},  // edge to edge
           {{{11, -5}, {20, 5}, {11, 5}}, false},
           {{{-5, 5}, {5, -5}, {15, 5}, {5, 15}}, true},  // a diamond around the square's middle
           {{{12, 12}, {20, 12}, {12, 20}}, false},       // apart along a diagonal only
       })
    EXPECT_EQ(convexOverlap(square, k.other), k.overlaps);
}

}  // namespace
}  // namespace stuntline::editor
