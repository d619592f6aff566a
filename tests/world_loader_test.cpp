// The level loader: real files load, broken ones are rejected with the file,
// the item and the field, and no mutation of a file crashes the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>

#include "world/level_library.hpp"
#include "world/level_world.hpp"

namespace stuntline::world {
namespace {

using nlohmann::json;

// Feeds the level loader shipped files, edited JSON, edited text and random damage, and expects
// either a usable level or a LevelFileError that tells what is wrong. Vehicle templates are parsed
// first, because a level is parsed against them, and a world is then built from the result. Many
// tests change one thing in level 1 and compare the resulting message, with an empty string
// standing for success. The LevelLibrary tests rewrite files between calls, so they work on copies
// in a temporary directory named after the process.
std::string readAsset(const std::string& name) {
  std::ifstream in(std::string(STUNTLINE_TEST_ASSET_DIR) + "/levels/" + name, std::ios::binary);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

/// The loader's message for the given file texts, or "" when they load.
std::string errorOf(const std::string& level, const std::string& vehicles) {
  try {
    // The templates are parsed as an argument, so a fault in the vehicles text is thrown before
    // the level text is looked at. An exception of another type is not caught here and fails the
    // calling test.
    parseLevel(level, "level1.json", parseVehicleTemplates(vehicles, "vehicles.json"));
  } catch (const LevelFileError& e) {
    return e.what();
  }
  return "";
}

// Counts from zero, and the counter drops only on items of the wanted class because the class is
// compared first. With nth 4 the first four matches bring it to 0 and the fifth is returned. The
// result refers into the document, so assigning through it edits the document. Items without a
// class, such as placed vehicles, compare as an empty string.
json& itemOf(json& doc, const std::string& cls, int nth = 0) {
  for (json& item : doc["items"])
    if (item.value("class", "") == cls && nth-- == 0) return item;
  throw std::runtime_error("fixture lacks " + cls);
}

// Indexing a mutable JSON object adds missing keys. A misspelt vehicle would thus become an empty
// entry, the loop would find nothing, and the throw below would report it.
json& templatePiece(json& doc, const std::string& vehicle, const std::string& name) {
  for (json& p : doc["vehicles"][vehicle]["pieces"])
    if (p["name"] == name) return p;
  throw std::runtime_error("fixture lacks " + name);
}

// Returns a reference into the document, so a case can overwrite one field and leave the rest of
// the joint valid.
json& templateJoint(json& doc, const std::string& vehicle, const std::string& name) {
  for (json& j : doc["vehicles"][vehicle]["joints"])
    if (j["name"] == name) return j;
  throw std::runtime_error("fixture lacks " + name);
}

// Either breaker may be null, which leaves that file as shipped. They are plain function pointers,
// so the lambdas in the table cannot capture anything.
struct BadFile {
  const char* what;
  void (*breakLevel)(json& level);
  void (*breakVehicles)(json& vehicles);
  std::vector<std::string> message;  // every part must appear in the message
};

class LevelLoader : public ::testing::Test {
 protected:
  // Kept as text, so that some tests can edit single bytes and others parse a fresh document of
  // their own.
  std::string level1 = readAsset("level1.json");
  std::string vehicles = readAsset("vehicles.json");
};

TEST_F(LevelLoader, EveryShippedLevelLoadsAndBuilds) {
  for (int level = 1; level <= 10; ++level) {
    SCOPED_TRACE(level);
    std::unique_ptr<LevelWorld> world;
    // A failed load ends the test here, before the null pointer would be used below.
    ASSERT_NO_THROW(world = LevelWorld::load(STUNTLINE_TEST_ASSET_DIR, level));
    EXPECT_EQ(world->level(), level);
    EXPECT_EQ(world->worldClass(), "MyWorld" + std::to_string(level));
  }
  // An out-of-range level and a missing directory must both surface as the loader's own error
  // type.
  EXPECT_THROW(LevelWorld::load(STUNTLINE_TEST_ASSET_DIR, 11), LevelFileError);
  EXPECT_THROW(LevelWorld::load("/nonexistent", 1), LevelFileError);
}

TEST_F(LevelLoader, BrokenFilesAreRejectedNamingFileItemAndField) {
  // Each entry spoils one thing in a pair of files that otherwise loads, so the message can only
  // be about that change.
  const std::vector<BadFile> cases{
      {"unknown class", [](json& l) { itemOf(l, "obstacle1e")["class"] = "obstacle1z"; }, nullptr,
       {"level1.json: items[", "(obstacle1z)", "class", "unknown class"}},
      {"duplicate name", [](json& l) { itemOf(l, "pointnm", 1)["name"] = "bomb1a"; }, nullptr,
       {"level1.json", "name", "duplicate name bomb1a"}},
      {"target without a name", [](json& l) { itemOf(l, "pointnm", 3).erase("name"); }, nullptr,
       {"(pointnm)", "name", "needs a name"}},
      {"gap in the target names", [](json& l) { itemOf(l, "pointnm", 4)["name"] = "bomb21a"; },
       nullptr, {"level1.json", "items", "bomb5a is missing"}},
      {"wrong letter", [](json& l) { itemOf(l, "pointnm", 4)["name"] = "bomb5b"; }, nullptr,
       {"bomb5a is missing"}},
      {"one obstacle too few", [](json& l) { l["items"].erase(l["items"].begin() + 8); }, nullptr,
       {"items", "must"}},
      {"count differs", [](json& l) { itemOf(l, "obstacle1e")["class"] = "obstacle1i"; }, nullptr,
       {"items", "must hold 8 obstacle1e, holds 7"}},
      {"a class no level places", [](json& l) { itemOf(l, "obstacle1e")["class"] = "obstacle1g"; },
       nullptr, {"must hold 8 obstacle1e"}},
      {"another level's terrain", [](json& l) { itemOf(l, "terrain1a")["class"] = "terrain2a"; },
       nullptr, {"(terrain2a)", "class", "belongs to level 2"}},
      {"polygon not convex",
       [](json& l) {
         // The corner at (20,10) dents the square. The edges there, (-20,10) and (20,30), have
         // cross product -800, while the corner at (40,0) gives +400, so the turns disagree in
         // sign.
         itemOf(l, "block1")["outline"] = json::parse("[[[0,0],[40,0],[20,10],[40,40],[0,40]]]");
       },
       nullptr, {"(block1)", "outline[0]", "not convex"}},
      {"self-crossing polygon",
       [](json& l) {
         // This is a five-pointed star. Its corners all turn the same way, the first giving +5335,
         // so a check of turn direction alone would accept it; the outline has to be refused for
         // going round twice.
         itemOf(l, "block1")["outline"] =
             json::parse("[[[0,-50],[29,40],[-48,-15],[48,-15],[-29,40]]]");
       },
       nullptr, {"outline[0]", "not convex"}},
      {"nine vertices",
       [](json& l) {
         // The nine points form a convex outline, which leaves the vertex count as the only fault.
         itemOf(l, "block")["outline"] = json::parse(
             "[[[10,0],[8,6],[3,9],[-3,9],[-8,6],[-10,0],[-8,-6],[-3,-9],[3,-9]]]");
       },
       nullptr, {"(block)", "outline[0]", "3 to 8 vertices, has 9"}},
      {"outline on a class with a table",
       [](json& l) { itemOf(l, "obstacle1e")["outline"] = json::parse("[[[0,0],[1,0],[1,1]]]"); },
       nullptr, {"outline", "fixed outline"}},
      {"absurd number", [](json& l) { itemOf(l, "obstacle1a")["x"] = 1e12; }, nullptr,
       {"(obstacle1a)", "x: must lie between"}},
      {"wrong type", [](json& l) { itemOf(l, "obstacle1a")["y"] = "400"; }, nullptr,
       {"(obstacle1a)", "y: must be a number"}},
      {"missing field", [](json& l) { itemOf(l, "block").erase("x"); }, nullptr,
       {"(block)", "x: missing"}},
      {"unknown field", [](json& l) { itemOf(l, "block")["colour"] = "red"; }, nullptr,
       {"(block)", "colour: unknown field"}},
      {"fraction where a whole number goes", [](json& l) { itemOf(l, "block")["mask"] = 1.5; },
       nullptr, {"mask: must be a whole number"}},
      {"moving terrain", [](json& l) { itemOf(l, "terrain1")["type"] = "dynamic"; }, nullptr,
       {"(terrain1)", "type", "must be static"}},
      {"solid target", [](json& l) { itemOf(l, "pointnm")["sensor"] = false; }, nullptr,
       {"(bomb", "sensor"}},
      {"wrong version", [](json& l) { l["version"] = 2; }, nullptr, {"level1.json: version"}},
      {"wrong world class", [](json& l) { l["world"] = "MyWorld2"; }, nullptr,
       {"world", "MyWorld1"}},
      {"level out of range", [](json& l) { l["level"] = 11; }, nullptr, {"level: must lie"}},
      {"bad settings", [](json& l) { l["settings"]["velocityIterations"] = 0; }, nullptr,
       {"settings: velocityIterations"}},
      {"vehicle missing",
       [](json& l) {
         // Vehicles are found by their vehicle field, since they are placed as a whole and not
         // piece by piece. The loop must stop after the erase, which invalidates the iterator.
         auto& items = l["items"];
         for (auto it = items.begin(); it != items.end(); ++it)
           if (it->value("vehicle", "") == "third") {
             items.erase(it);
             break;
           }
       },
       nullptr, {"vehicle third is not placed"}},
      {"vehicle placed twice",
       [](json& l) { l["items"].push_back(json{{"vehicle", "bike"}, {"x", 0}, {"y", 0}}); },
       nullptr, {"placed twice"}},
      {"vehicle piece placed loose",
       [](json& l) { l["items"].push_back(json{{"class", "bztyre"}, {"x", 0}, {"y", 0}}); },
       nullptr, {"(bztyre)", "class", "placed with their vehicle"}},
      {"joint naming a missing piece", nullptr,
       [](json& v) { templateJoint(v, "bike", "joint1bk")["b"] = "fwx"; },
       {"vehicles.json", "bike", "joint1bk: b", "names no piece", "fwx"}},
      {"joint linking a piece to itself", nullptr,
       [](json& v) { templateJoint(v, "truck", "joint3tr")["b"] = "cyling"; },
       {"vehicles.json", "(joint3tr)", "b: a joint must link two different pieces"}},
      {"wheel joint of the wrong kind", nullptr,
       [](json& v) { templateJoint(v, "truck", "joint2tr")["kind"] = "weld"; },
       {"vehicles.json", "truck", "joint2tr: kind"}},
      {"joint given twice", nullptr,
       [](json& v) {
         // The added joint is an exact copy, so all its fields are valid and the fault lies in
         // there being one too many.
         auto& joints = v["vehicles"]["bike"]["joints"];
         joints.push_back(joints[0]);
       },
       {"vehicles.json", "bike", "joints: must hold exactly"}},
      {"missing joint", nullptr,
       [](json& v) { v["vehicles"]["third"]["joints"].erase(1); },
       {"vehicles.json", "third", "missing joint joint2z"}},
      {"vehicle piece of the wrong class", nullptr,
       [](json& v) { templatePiece(v, "bike", "fw")["class"] = "bztyre1"; },
       {"vehicles.json", "bike", "fw", "must be of class bztyre"}},
      {"contact piece that reports nothing", nullptr,
       [](json& v) { templatePiece(v, "truck", "cyling")["contacts"] = false; },
       {"vehicles.json", "truck", "cyling: contacts"}},
      {"wheel joint without a spring", nullptr,
       [](json& v) { templateJoint(v, "bike", "joint2bk")["frequency"] = 0; },
       {"vehicles.json", "(joint2bk)", "frequency"}},
      {"wheel far from its vehicle", nullptr,
       [](json& v) { templatePiece(v, "truck", "fwg")["x"] = 500000; },
       {"vehicles.json", "truck", "fwg: x", "from the vehicle's origin"}},
      {"joint anchor far from its pieces", nullptr,
       [](json& v) { templateJoint(v, "bike", "joint1bk")["x"] = 1e6; },
       {"vehicles.json", "bike", "joint1bk: x, y", "out of reach of"}},
      {"joint anchor beside only one of its pieces", nullptr,
       [](json& v) { templateJoint(v, "bike", "joint5")["y"] = 20; },
       {"joint5: x, y", "out of reach of cylin"}},
      {"giant vehicle piece", nullptr,
       [](json& v) { templatePiece(v, "bike", "cylin")["scaleY"] = 90; },
       {"bike", "cylin: scaleY", "scale"}},
      {"vanishing vehicle piece", nullptr,
       [](json& v) { templatePiece(v, "third", "bwz")["scaleX"] = 0.01; },
       {"third", "bwz: scaleX"}},
      {"limits the wrong way round", nullptr,
       [](json& v) {
         // Both limits are ordinary numbers; only their order is wrong, with 10 as the lower and
         // -10 as the upper.
         auto& j = templateJoint(v, "bike", "joint5");
         j["lower"] = 10;
         j["upper"] = -10;
       },
       {"(joint5)", "upper"}},
  };
  const json goodLevel = json::parse(level1);
  const json goodVehicles = json::parse(vehicles);
  // The untouched pair must load, or every case below would be rejected for a reason other than
  // its own.
  ASSERT_EQ(errorOf(level1, vehicles), "");
  for (const BadFile& c : cases) {
    // Each case starts from fresh copies, so no damage carries over to the next one.
    json l = goodLevel, v = goodVehicles;
    if (c.breakLevel) c.breakLevel(l);
    if (c.breakVehicles) c.breakVehicles(v);
    // The edited documents go back through text, so the loader's parsing runs as well as its
    // checks.
    const std::string msg = errorOf(l.dump(), v.dump());
    ASSERT_FALSE(msg.empty()) << c.what << " was accepted";
    // Matching fragments leaves the wording between them free, while file, item and field must
    // still appear.
    for (const std::string& part : c.message)
      EXPECT_NE(msg.find(part), std::string::npos) << c.what << ": \"" << msg << "\" lacks \"" << part << "\"";
  }
}

TEST_F(LevelLoader, MadeUpCoursesLoadByPathWithFreeCountsButCheckedItems) {
  // The level tool's course ten times as long: ten times the slabs, obstacles and targets.
  const LevelData data = loadLevelFile(STUNTLINE_TEST_ASSET_DIR,
                                       std::string(STUNTLINE_TEST_DATA_DIR) + "/level1_x10.json");
  // The shipped level gives the base for the comparison, so the expected target count follows
  // level 1 if it changes.
  const LevelData shipped = loadLevelData(STUNTLINE_TEST_ASSET_DIR, 1);
  auto count = [](const LevelData& d, const std::string& cls) {
    return std::count_if(d.pieces.begin(), d.pieces.end(),
                         [&](const PieceData& p) { return p.cls == cls; });
  };
  EXPECT_EQ(count(data, "pointnm"), 10 * count(shipped, "pointnm"));
  EXPECT_EQ(count(data, "terrain1a"), 10);
  // Level 1 has at least one block, as other cases here edit it, so a tenfold count would be ten
  // or more. The long course holds just two.
  EXPECT_EQ(count(data, "block"), 2);
  EXPECT_NO_THROW(LevelWorld world(data));
  EXPECT_THROW(loadLevelFile(STUNTLINE_TEST_ASSET_DIR, "/nonexistent/level.json"), LevelFileError);

  // Counts are free; everything else is checked as for a shipped level.
  auto parse = [&](const json& doc, ContentCheck check) -> std::string {
    // Works like errorOf, but lets the caller choose between the format checks alone and the full
    // check with the level's table of counts.
    try {
      parseLevel(doc.dump(), "long.json", parseVehicleTemplates(vehicles, "vehicles.json"), check);
    } catch (const LevelFileError& e) {
      return e.what();
    }
    return "";
  };
  json extra = json::parse(level1);
  // The argument refers to an element of the array being extended, and appending copies it. One
  // more obstacle1e makes 9 where level 1 must hold 8, so the same document passes the format
  // check and fails the level check.
  extra["items"].push_back(itemOf(extra, "obstacle1e"));
  EXPECT_EQ(parse(extra, ContentCheck::FormatOnly), "");
  EXPECT_NE(parse(extra, ContentCheck::Level).find("must hold 8 obstacle1e, holds 9"),
            std::string::npos);
  struct Case {
    const char* what;
    void (*breakLevel)(json& level);
    const char* message;
  };
  // These faults concern single items, names and vehicles, not counts, so they must be reported
  // even when counts are free. The last case removes the final item, which has to be the truck for
  // its message to match.
  const std::vector<Case> cases{
      {"gap in the target names", [](json& l) { itemOf(l, "pointnm", 4)["name"] = "bomb21a"; },
       "bomb5a is missing"},
      {"another level's terrain", [](json& l) { itemOf(l, "terrain1a")["class"] = "terrain2a"; },
       "belongs to level 2"},
      {"moving terrain", [](json& l) { itemOf(l, "terrain1")["type"] = "dynamic"; },
       "must be static"},
      {"vehicle missing", [](json& l) { l["items"].erase(l["items"].size() - 1); },
       "vehicle truck is not placed"},
  };
  for (const Case& c : cases) {
    json l = json::parse(level1);
    c.breakLevel(l);
    EXPECT_NE(parse(l, ContentCheck::FormatOnly).find(c.message), std::string::npos) << c.what;
  }
}

TEST_F(LevelLoader, TheLibraryParsesTemplatesOnceAndALevelAgainOnlyWhenItsFileChanges) {
  namespace fs = std::filesystem;
  // The process id keeps test programs that run at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("stuntline-library-" + std::to_string(::getpid()));
  // Clears what an earlier run with the same process id may have left behind.
  fs::remove_all(dir);
  fs::create_directories(dir / "levels");
  for (const char* f : {"level1.json", "level2.json", "vehicles.json"})
    fs::copy_file(fs::path(STUNTLINE_TEST_ASSET_DIR) / "levels" / f, dir / "levels" / f);
  auto write = [&](const std::string& name, const std::string& text) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // library's next read sees the complete text.
    std::ofstream(dir / "levels" / name, std::ios::binary | std::ios::trunc) << text;
  };
  LevelLibrary library(dir);
  const LevelData& first = library.level(1);
  EXPECT_EQ(first.pieces.size(), loadLevelData(STUNTLINE_TEST_ASSET_DIR, 1).pieces.size());
  // Comparing addresses shows that the library hands out the object it already holds.
  EXPECT_EQ(&library.level(1), &first) << "the same bytes are not parsed again";
  EXPECT_NE(library.build(1), nullptr);

  // The templates were read once: they are not needed again for another level.
  fs::remove(dir / "levels" / "vehicles.json");
  // Level 2 has not been asked for before and the templates file is gone, so this succeeds only
  // with the templates kept from level 1.
  EXPECT_EQ(library.level(2).level, 2);

  // A changed file is read as it is now.
  json moved = json::parse(level1);
  itemOf(moved, "block1")["x"] = 300;
  write("level1.json", moved.dump());
  // The earlier reference is not used from here on, since the library may have replaced the data
  // behind it.
  const LevelData& changed = library.level(1);
  const auto wall = std::find_if(changed.pieces.begin(), changed.pieces.end(),
                                 [](const PieceData& p) { return p.cls == "block1"; });
  ASSERT_NE(wall, changed.pieces.end());
  EXPECT_EQ(wall->x, 300);

  // A broken file is an error naming it, and nothing of it is kept.
  write("level1.json", level1.substr(0, 100));
  // Written out as a try block because the message is examined, not just the type of the
  // exception.
  try {
    library.level(1);
    ADD_FAILURE() << "a broken file loaded";
  } catch (const LevelFileError& e) {
    EXPECT_NE(std::string(e.what()).find("level1.json"), std::string::npos) << e.what();
  }
  fs::remove(dir / "levels" / "level1.json");
  // The library has parsed this level successfully before, so returning that older result would
  // fail here.
  EXPECT_THROW(library.level(1), LevelFileError);
  write("level1.json", level1);
  // An earlier failure must not stick: once the file is good again, the level loads.
  EXPECT_EQ(library.level(1).level, 1);
  EXPECT_THROW(library.level(11), LevelFileError);
  fs::remove_all(dir);
}

TEST_F(LevelLoader, ALevelFileIsReadAsItIsNowHoweverItWasChangedSinceTheLastRead) {
  // The library keeps each level file open between reads: every way of
  // changing or replacing the file under its name must still be seen.
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("stuntline-kept-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "levels");
  fs::copy_file(fs::path(STUNTLINE_TEST_ASSET_DIR) / "levels" / "vehicles.json",
                dir / "levels" / "vehicles.json");
  const fs::path file = dir / "levels" / "level1.json";
  // Only the block1 position differs between the texts, which makes it the mark of which version
  // was read.
  auto levelWithBlockAt = [&](int x) {
    json l = json::parse(level1);
    itemOf(l, "block1")["x"] = x;
    return l.dump(1);  // a different length for every x
  };
  auto blockX = [](const LevelData& d) {
    // The search result is used without a check, so the level must contain a block1; every text
    // written in this test does.
    return std::find_if(d.pieces.begin(), d.pieces.end(),
                        [](const PieceData& p) { return p.cls == "block1"; })
        ->x;
  };
  struct Case {
    const char* what;
    void (*change)(const fs::path& file, const std::string& text);
  };
  const Case cases[] = {
      {"rewritten in place",
       [](const fs::path& f, const std::string& t) {
         // Truncating keeps the same file on disk, so a handle opened earlier sees the new
         // contents.
         std::ofstream(f, std::ios::binary | std::ios::trunc) << t;
       }},
      {"replaced by renaming a new file over it",
       [](const fs::path& f, const std::string& t) {
         // The rename puts a different file under the name. A handle opened earlier would go on
         // reading the old one, so the library has to notice that the name leads elsewhere.
         const fs::path tmp = f.string() + ".new";
         std::ofstream(tmp, std::ios::binary) << t;
         fs::rename(tmp, f);
       }},
      {"removed and written again",
       [](const fs::path& f, const std::string& t) {
         // On a POSIX system a removed file stays readable through an open handle, which would
         // yield the old text.
         fs::remove(f);
         std::ofstream(f, std::ios::binary) << t;
       }},
      {"cut short and then written at length",
       [](const fs::path& f, const std::string& t) {
         // Opening for both reading and writing does not truncate, so the file that was cut to 10
         // bytes grows again in place.
         fs::resize_file(f, 10);
         std::ofstream(f, std::ios::binary | std::ios::in | std::ios::out) << t;
       }},
  };
  std::ofstream(file, std::ios::binary) << levelWithBlockAt(100);
  LevelLibrary library(dir);
  // This first read puts the library in the state under test: from here on it already holds this
  // level.
  EXPECT_EQ(blockX(library.level(1)), 100);
  int x = 100;
  for (const Case& c : cases) {
    // The cases get 211, 322, 433 and 544. Each value is new, so a stale read shows as a wrong
    // position, and each has three digits, so the change is not visible in the length of the text.
    x += 111;
    c.change(file, levelWithBlockAt(x));
    // The ordinary call must notice the change by itself. It comes first, because a reload before
    // it would hide a missed change.
    EXPECT_EQ(blockX(library.level(1)), x) << c.what;
    EXPECT_EQ(blockX(library.reload(1)), x) << c.what;
  }
  fs::remove(file);
  EXPECT_THROW(library.level(1), LevelFileError) << "a file gone is not read from where it was";
  std::ofstream(file, std::ios::binary) << levelWithBlockAt(7);
  // The name is usable again after the failed read, with the contents it has now.
  EXPECT_EQ(blockX(library.level(1)), 7);
  fs::remove_all(dir);
}

TEST(LevelFileRead, AFileIsReadWholeWhateverTheBufferHeldBefore) {
  namespace fs = std::filesystem;
  const fs::path file =
      fs::temp_directory_path() / ("stuntline-read-" + std::to_string(::getpid()));
  struct Case {
    const char* what;
    std::size_t bufferBefore;  // bytes the buffer holds before the read
    std::size_t fileSize;
  };
  // The sizes cover a buffer that must shrink, one that is a single byte too small, and one that
  // starts empty and must grow far. Leftover x characters would show up in the comparison, since
  // the file's pattern ends at w.
  const Case cases[] = {
      {"an empty file", 5000, 0},
      {"a small file into a larger buffer", 50000, 100},
      {"a file one byte past the buffer", 4096, 4097},
      {"a file far larger than the first room", 0, 70000},
  };
  for (const Case& c : cases) {
    std::string text(c.fileSize, '\0');
    // The pattern repeats every 23 bytes, which does not divide the usual block sizes. Skipping or
    // repeating a block of 4096 shifts the letters by 2, because 4096 is 178 times 23 plus 2, so
    // misplaced blocks are noticed.
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    std::string out(c.bufferBefore, 'x');
    readLevelFile(file, out);
    EXPECT_EQ(out.size(), text.size()) << c.what;
    // Compared as a plain truth value, so a failure does not print the whole text, which can be
    // 70000 bytes long.
    EXPECT_TRUE(out == text) << c.what;
  }
  fs::remove(file);
  // A file whose length the system does not know ahead (it says 0) is read to its end.
  std::string status;
  readLevelFile("/proc/self/status", status);
  EXPECT_NE(status.find("Name:"), std::string::npos);
  EXPECT_NE(status.find("VmRSS:"), std::string::npos) << "read only in part";
  std::string none = "kept";
  // The file was removed after the loop, so opening it must fail with the loader's error.
  EXPECT_THROW(readLevelFile(file, none), LevelFileError);
}

TEST_F(LevelLoader, AReloadParsesTheFileAsItIsNowAndKeepsIt) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("stuntline-reload-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "levels");
  for (const char* f : {"level1.json", "vehicles.json"})
    fs::copy_file(fs::path(STUNTLINE_TEST_ASSET_DIR) / "levels" / f, dir / "levels" / f);
  LevelLibrary library(dir);
  // The reload is the first call on this library, so it must work without an earlier read and
  // fetch the templates as well.
  EXPECT_EQ(library.reload(1).pieces.size(),
            loadLevelData(STUNTLINE_TEST_ASSET_DIR, 1).pieces.size());
  json moved = json::parse(level1);
  itemOf(moved, "block1")["x"] = 300;
  std::ofstream(dir / "levels" / "level1.json", std::ios::binary | std::ios::trunc) << moved.dump();
  const LevelData& reloaded = library.reload(1);
  // An ordinary call after the reload finds the file unchanged and must return the same object.
  EXPECT_EQ(&library.level(1), &reloaded) << "the reload is what the library keeps";
  const auto wall = std::find_if(reloaded.pieces.begin(), reloaded.pieces.end(),
                                 [](const PieceData& p) { return p.cls == "block1"; });
  ASSERT_NE(wall, reloaded.pieces.end());
  EXPECT_EQ(wall->x, 300);
  std::ofstream(dir / "levels" / "level1.json", std::ios::binary | std::ios::trunc)
      << level1.substr(0, 100);
  EXPECT_THROW(library.reload(1), LevelFileError);
  // Zero lies just below the first level.
  EXPECT_THROW(library.reload(0), LevelFileError);
  fs::remove_all(dir);
}

TEST_F(LevelLoader, AVehiclePlacedOutOfTheCoursesReachIsRefusedByTheWorld) {
  const VehicleTemplates templates = parseVehicleTemplates(vehicles, "vehicles.json");
  // One truck is far off in y, the other in negative x. A distance of 900000 is below the million
  // that the loader allows for an x, so the parser lets it through and the refusal has to come
  // from building the world.
  for (const auto& [x, y] : {std::pair{0.0, 900000.0}, std::pair{-900000.0, 0.0}}) {
    json l = json::parse(level1);
    for (json& item : l["items"])
      if (item.value("vehicle", "") == "truck") {
        item["x"] = x;
        item["y"] = y;
      }
    // Stands outside the try block, so a refusal by the parser already fails the test.
    const LevelData data = parseLevel(l.dump(), "level1.json", templates);
    try {
      LevelWorld world(data);
      ADD_FAILURE() << "a truck at (" << x << ", " << y << ") was built";
    } catch (const LevelFileError& e) {
      // The message names a piece of the truck, not just the vehicle.
      EXPECT_NE(std::string(e.what()).find("level1.json: carObj2g"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("out of the course's reach"), std::string::npos) << e.what();
    }
  }
}

TEST_F(LevelLoader, TextLevelFaultsAreRejected) {
  // The cases go from text that is no JSON at all, through JSON of the wrong shape, to an object
  // that lacks a required field.
  const std::vector<std::pair<std::string, std::string>> cases{
      {level1.substr(0, level1.size() / 2), "not valid JSON"},
      {"", "not valid JSON"},
      {"[1, 2, 3]", "must be an object"},
      {"{\"version\": 1}", "level: missing"},
  };
  for (const auto& [text, part] : cases) {
    const std::string msg = errorOf(text, vehicles);
    EXPECT_NE(msg.find("level1.json"), std::string::npos) << msg;
    EXPECT_NE(msg.find(part), std::string::npos) << msg;
  }
  // Numbers beyond any float: rejected, not turned into infinities.
  std::string huge = level1;
  const auto at = huge.find("\"x\": ");
  // The five characters replaced are the key, its colon and the space. The old number stays behind
  // as the value of a second key: an x of 12 becomes x 1e999 followed by y0 12, which keeps the
  // text well formed.
  huge.replace(at, 5, "\"x\": 1e999, \"y0\": ");
  EXPECT_FALSE(errorOf(huge, vehicles).empty());
}

TEST_F(LevelLoader, TextEdgesMeanWhatTheyMeantAndSayWhatTheySaid) {
  // Edits of level 1's text where one JSON parser could read otherwise than
  // another; "" where the level loads. The messages are the loader's own,
  // word for word.
  struct Case {
    const char* what;
    std::string find, replace;
    std::string message;
  };
  // These prefixes and search strings depend on the shipped file: item 1 is the obstacle1c at
  // 5158.7, and the first mask of 14 belongs to bomb1a at item 5. Reordering level 1 means
  // changing them.
  const std::string obstacle = "level1.json: items[1] (obstacle1c): ";
  const std::string target = "level1.json: items[5] (bomb1a): ";
  const std::string x = "\"x\": 5158.7,", mask = "\"mask\": 14";
  const std::vector<Case> cases{
      {"a repeated field: the last counts", x, "\"x\": 1e12, " + x, ""},
      {"a repeated field: the last counts, out of range", x, x + " \"x\": 1e12,",
       obstacle + "x: must lie between -1e+06 and 1e+06, got 1e+12"},
      {"two unknown fields: the first in byte order", x, x + " \"zeta\": 1, \"Alpha\": 2,",
       obstacle + "Alpha: unknown field"},
      {"the largest 64-bit whole number", mask, "\"mask\": 18446744073709551615",
       target + "mask: must lie between 0 and 65535"},
      {"a whole number beyond 64 bits", mask, "\"mask\": 18446744073709551616",
       target + "mask: must be a whole number"},
      {"minus zero is whole", mask, "\"mask\": -0", ""},
      {"a whole number written as a fraction", mask, "\"mask\": 14.0",
       target + "mask: must be a whole number"},
      {"the smallest 64-bit whole number", mask, mask + ", \"group\": -9223372036854775808",
       target + "group: must lie between -32768 and 32767"},
      {"a negative whole number beyond 64 bits", mask, mask + ", \"group\": -9223372036854775809",
       target + "group: must be a whole number"},
      {"a number beyond any double", x, "\"x\": 1e400,",
       "level1.json: not valid JSON ([json.exception.out_of_range.406] number overflow parsing "
       "'1e400')"},
      {"zero to a huge power is zero", x, "\"x\": 0e400,", ""},
      {"an escaped letter", "\"class\": \"obstacle1c\"", "\"class\": \"obstacle1\\u0063\"", ""},
      {"a lone low surrogate", "\"class\": \"obstacle1c\"", "\"class\": \"\\udc00\"",
       "level1.json: not valid JSON ([json.exception.parse_error.101] parse error at line 25, "
       "column 19: syntax error while parsing value - invalid string: surrogate U+DC00..U+DFFF "
       "must follow U+D800..U+DBFF; last read: '\"\\udc00')"},
      {"a byte no UTF-8 holds", "\"class\": \"obstacle1c\"", "\"class\": \"obstacle1\xff\"",
       "level1.json: not valid JSON ([json.exception.parse_error.101] parse error at line 25, "
       "column 23: syntax error while parsing value - invalid string: ill-formed UTF-8 byte; "
       "last read: '\"obstacle1\xff')"},
      {"nesting deeper than the game reads", x,
       "\"x\": " + std::string(70, '[') + std::string(70, ']') + ",",
       "level1.json: not valid JSON for the game (it nests deeper than 64 levels)"},
  };
  for (const Case& c : cases) {
    std::string text = level1;
    const auto at = text.find(c.find);
    // An edit that finds nothing to replace would test the unchanged level, so the search must
    // succeed.
    ASSERT_NE(at, std::string::npos) << c.what;
    text.replace(at, c.find.size(), c.replace);
    // Compares the whole message, unlike the fragment checks in the other tests, so any change of
    // wording shows here.
    EXPECT_EQ(errorOf(text, vehicles), c.message) << c.what;
  }
  // Whatever follows a NUL is not read; a byte order mark is skipped.
  EXPECT_EQ(errorOf(level1 + std::string("\0 garbage \xff", 11), vehicles), "");
  // The three bytes in front are the UTF-8 byte order mark.
  EXPECT_EQ(errorOf("\xef\xbb\xbf" + level1, vehicles), "");
}

/// Small text edits of the kind a damaged download or a hand edit makes.
std::string mutate(const std::string& text, std::mt19937& rng) {
  // Several values lie just past a limit: 1e39 exceeds the largest float, about 3.4e38, but fits a
  // double; -32769 and 65536 are one outside the signed and unsigned 16-bit ranges; the row of
  // twenty nines exceeds 64 bits. NaN is no JSON at all, and the others are mostly valid JSON of
  // an unsuitable type or size.
  static const char* const kValues[] = {"1e39", "-1e39", "1e308", "0", "-0", "-1", "NaN", "true",
                                        "\"x\"", "null", "[]", "{}", "99999999999999999999",
                                        "0.0000001", "-32769", "65536", "1e-45", "[0,0]"};
  std::string s = text;
  // The range is inclusive, so the text must not be empty or the upper end would wrap round.
  std::uniform_int_distribution<std::size_t> pos(0, s.size() - 1);
  // Four results have a case of their own and the other two share the default, so a third of the
  // edits replace a value.
  switch (rng() % 6) {
    case 0:
      // The new length is less than the old one, so at least one character is lost.
      s.resize(pos(rng));
      break;
    case 1:
      // Gives the printable ASCII characters, 32 to 126.
      s[pos(rng)] = static_cast<char>(32 + rng() % 95);
      break;
    case 2: {
      const std::size_t at = pos(rng);
      // Removes up to 40 characters; near the end of the text the erase takes what is left.
      s.erase(at, 1 + rng() % 40);
      break;
    }
    case 3: {
      const std::size_t at = pos(rng);
      // Copies up to 60 characters to another place. The piece is a separate string before the
      // insertion, so moving the text does not affect it.
      s.insert(pos(rng), s.substr(at, 1 + rng() % 60));
      break;
    }
    default: {
      // Replace the value after a random key with a hostile one.
      std::size_t at = s.find(": ", pos(rng));
      // A start behind the last key finds nothing, so the first key is used. The text must hold at
      // least one key for the replacement below to work.
      if (at == std::string::npos) at = s.find(": ");
      // The value runs from two characters after the colon to the next separator. In "x": 12, the
      // end is the comma and the two digits are replaced. For a nested list only the part up to
      // the first separator goes, which can also break the brackets.
      const std::size_t end = s.find_first_of(",}]\n", at + 2);
      s.replace(at + 2, end - at - 2, kValues[rng() % std::size(kValues)]);
      break;
    }
  }
  return s;
}

TEST_F(LevelLoader, ThousandsOfMutatedFilesNeverCrash) {
  // The fixed seed makes a failure repeatable with the same build. How the distribution turns raw
  // numbers into positions is up to the standard library, so another one may produce other files.
  std::mt19937 rng(20261222);
  const VehicleTemplates templates = parseVehicleTemplates(vehicles, "vehicles.json");
  int accepted = 0, rejected = 0;
  for (int i = 0; i < 3000; ++i) {
    // Every fourth round damages the vehicles instead, which gives 750 of the 3000 rounds; the
    // other file stays as shipped.
    const bool mutateVehicles = i % 4 == 3;
    const std::string levelText = mutateVehicles ? level1 : mutate(level1, rng);
    const std::string vehicleText = mutateVehicles ? mutate(vehicles, rng) : vehicles;
    try {
      // The vehicles are parsed again only when they were damaged; the other rounds reuse the
      // result from before the loop.
      const VehicleTemplates t =
          mutateVehicles ? parseVehicleTemplates(vehicleText, "vehicles.json") : templates;
      const LevelData data = parseLevel(levelText, "level1.json", t);
      // Whatever loads must also build and run.
      LevelWorld world(data);
      // A world that refuses the level with a LevelFileError counts as a rejection too. Any other
      // exception leaves the loop and fails the test.
      for (int s = 0; s < 3; ++s) world.step();
      ++accepted;
    } catch (const LevelFileError& e) {
      const std::string msg = e.what();
      // Even for random damage the message must begin with the name of the file at fault.
      EXPECT_TRUE(msg.rfind("level1.json: ", 0) == 0 || msg.rfind("vehicles.json: ", 0) == 0) << msg;
      ++rejected;
    }
  }
  // Both outcomes must occur, or the mutations test nothing.
  EXPECT_GT(accepted, 100);
  // The bounds are well below the 3000 rounds, so they leave room for changes in the checks while
  // still catching a loader that accepts or refuses nearly everything.
  EXPECT_GT(rejected, 1000);
}

}  // namespace
}  // namespace stuntline::world
