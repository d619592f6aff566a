// Building a level world: pieces found by name, class outlines found by
// class, and the physics shapes of unchanged class outlines set up once and
// shared by every world.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "world/class_shapes.hpp"
#include "world/level_world.hpp"
#include "world/polygon_check.hpp"
#include "world/shapes/outlines.hpp"

namespace stuntline::world {
namespace {

// These 29 names and the ten terrains built in the index test must together fill kOutlineSlots
// exactly, so a class added to the outlines needs a name here too. The first shape test walks the
// same list, without the terrains.
const char* const kClasses[] = {
    "bzbike",      "bzbike1",     "bztruckbody3", "bzbodyex",   "bzbody",     "bzbikesok2",
    "bzbikeshok1", "bzextraleg1", "bzlegleg",     "fire10",     "bzbody1",    "bztyre",
    "bztyre1",     "bztyre3",     "obstacle1a",   "obstacle1b", "obstacle1c", "obstacle1d",
    "obstacle1e",  "obstacle1f",  "obstacle1g",   "obstacle1h", "obstacle1i", "obstacle1j",
    "obstacle1k",  "obstacle1l",  "block",        "block1",     "pointnm"};

PieceData placed(std::string cls, std::string name, float x = 0, float y = 0) {
  PieceData p;
  p.cls = std::move(cls);
  p.name = std::move(name);
  p.x = x;
  p.y = y;
  p.physics.type = BodyKind::Static;
  return p;
}

// Scale is how many level units make one physics unit: at 60, x = 300 lies at 5 in Box2D, at 30 it
// lies at 10.
LevelData worldWith(std::vector<PieceData> pieces, std::vector<JointData> joints = {},
                    float scale = 60) {
  LevelData d;
  d.source = "test";
  d.level = 1;
  d.settings.scale = scale;
  d.pieces = std::move(pieces);
  d.joints = std::move(joints);
  return d;
}

std::string numbered(int i) {
  std::string name = "n";
  return name += std::to_string(i);
}

// Compares bits, not values, so 0 and -0 count as different: a shared shape must be exactly what a
// fresh set-up gives. The counts are compared first because only the first m_count vertices and
// normals hold data, and the memcmp calls on those arrays take their length from it.
bool sameShape(const b2PolygonShape& a, const b2PolygonShape& b) {
  if (a.m_count != b.m_count || a.m_radius != b.m_radius) return false;
  const auto bytes = static_cast<std::size_t>(a.m_count) * sizeof(b2Vec2);
  return std::memcmp(a.m_vertices, b.m_vertices, bytes) == 0 &&
         std::memcmp(a.m_normals, b.m_normals, bytes) == 0 &&
         std::memcmp(&a.m_centroid, &b.m_centroid, sizeof(b2Vec2)) == 0;
}

TEST(OutlineIndex, FindsEveryClassByItsOwnNameAndNothingElse) {
  std::set<int> slots;
  for (const char* cls : kClasses) {
    const shapes::ClassOutline* outline = shapes::findOutline(cls);
    ASSERT_NE(outline, nullptr) << cls;
    EXPECT_EQ(outline->cls, cls);
    const int slot = shapes::outlineSlot(*outline);
    EXPECT_GE(slot, 0) << cls;
    EXPECT_LT(slot, shapes::kOutlineSlots) << cls;
    EXPECT_TRUE(slots.insert(slot).second) << cls << " shares a slot";
    // Texts one byte off a class name (cut short, one more, last byte
    // changed) are that class only where they spell another class.
    const std::string name = cls;
    // A near text may be a class in its own right: "block" + "1" is "block1", and "bztyre1" cut
    // short is "bztyre". So a hit is allowed, but its cls must equal the text asked for; a lookup
    // that ignored the last byte or the length would fail here.
    for (const std::string& near : {name.substr(0, name.size() - 1), name + "1", name + "x",
                                    "x" + name, name.substr(0, name.size() - 1) + "z"}) {
      const shapes::ClassOutline* found = shapes::findOutline(near);
      if (found != nullptr) {
        EXPECT_EQ(found->cls, near) << near;
      }
    }
  }
  for (int level = 1; level <= 10; ++level) {
    const std::string terrain = "terrain" + std::to_string(level);
    const int slot = shapes::outlineSlot(*shapes::findOutline(terrain));
    EXPECT_TRUE(slots.insert(slot).second) << terrain << " shares a slot";
    EXPECT_EQ(shapes::outlineSlot(*shapes::findOutline(terrain + "aa")), slot);
  }
  // The 29 listed classes plus ten terrains make 39 distinct slots; a different kOutlineSlots
  // means a slot no name here reaches, or a name missing from the list.
  EXPECT_EQ(slots.size(), static_cast<std::size_t>(shapes::kOutlineSlots));
  for (const char* none : {"", "b", "bz", "obstacle1", "obstacle1m", "Block", "block ", "pointn"})
    EXPECT_EQ(shapes::findOutline(none), nullptr) << '"' << none << '"';
  // Same name and same polygons as the real outline, yet a separate object: a slot belongs to the
  // outline in the index itself, not to its contents, so the answer is -1.
  const shapes::ClassOutline foreign{"block", shapes::findOutline("block")->polygons};
  EXPECT_EQ(shapes::outlineSlot(foreign), -1);
}

TEST(ClassShapes, AreWhatAFreshSetUpMakesAtTheScaleTheyWereKeptFor) {
  for (const char* cls : kClasses) {
    const shapes::ClassOutline& outline = *shapes::findOutline(cls);
    int keptScales = 0;
    for (const float scale : {60.0f, 45.0f}) {
      std::span<const b2PolygonShape> kept;
      // False means the shapes are not kept for this scale, and the caller has to set up its own.
      if (!classShapes(outline, scale, kept)) continue;
      ++keptScales;
      std::span<const b2PolygonShape> again;
      ASSERT_TRUE(classShapes(outline, scale, again)) << cls;
      EXPECT_EQ(again.data(), kept.data()) << cls << ": set up once, then shared";
      std::vector<b2PolygonShape> fresh;
      for (const auto& poly : outline.polygons) {
        b2PolygonShape shape;
        if (setPhysicsPolygon(poly, scale, shape)) fresh.push_back(shape);
      }
      ASSERT_EQ(kept.size(), fresh.size()) << cls;
      // The fresh list leaves out refused polygons, so equal sizes alone would hide one refused
      // both times; comparing with the outline's own count brings it to light.
      EXPECT_EQ(kept.size(), outline.polygons.size()) << cls << ": every class polygon is sound";
      for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_TRUE(sameShape(kept[i], fresh[i])) << cls << " polygon " << i << " at " << scale;
    }
    // Only the first scale asked for is kept (in this process: 60, as in every level).
    EXPECT_LE(keptScales, 1) << cls;
  }
}

TEST(ClassShapes, EveryWorldGetsItsFixturesAtItsOwnScale) {
  // Worlds of two scales built in turn: whichever scale the class shapes are
  // kept for, the other world must not be given them.
  for (int round = 0; round < 2; ++round)
    for (const float scale : {60.0f, 30.0f}) {
      PieceData bike = placed("bzbike", "bike", 120, -60);
      bike.rotation = 30;
      PieceData target = placed("pointnm", "bomb1a", 300, 0);
      target.physics.sensor = true;  // on the world's shared body, carried to its place
      const LevelWorld world(worldWith({bike, target}, {}, scale));
      const Piece& built = *world.piece("bike");
      std::vector<b2PolygonShape> fresh;
      for (const auto& poly : built.outline().polygons) {
        b2PolygonShape shape;
        ASSERT_TRUE(setPhysicsPolygon(poly, scale, shape));
        fresh.push_back(shape);
      }
      // This has to stop the test on a mismatch: the loop below lowers the unsigned k once for
      // each fixture, and one fixture too many would wrap it and read far outside fresh.
      ASSERT_EQ(built.fixtureCount(), static_cast<int>(fresh.size()));
      // The body's list is newest first.
      std::size_t k = fresh.size();
      for (const b2Fixture* f = built.body()->GetFixtureList(); f != nullptr; f = f->GetNext())
        EXPECT_TRUE(sameShape(*static_cast<const b2PolygonShape*>(f->GetShape()), fresh[--k]))
            << "scale " << scale << " polygon " << k;

      const Piece& bomb = *world.piece("bomb1a");
      ASSERT_EQ(bomb.fixtureCount(), 1);
      b2PolygonShape own;
      ASSERT_TRUE(setPhysicsPolygon(bomb.outline().polygons[0], scale, own));
      b2Transform at;
      // The shared body does not sit at the bomb, so the bomb's vertices must already include its
      // place: 300 / 60 = 5 along x at scale 60, 300 / 30 = 10 at scale 30.
      at.Set(b2Vec2(300 / scale, 0), 0);
      const auto* shape =
          static_cast<const b2PolygonShape*>(bomb.body()->GetFixtureList()->GetShape());
      ASSERT_EQ(shape->m_count, own.m_count);
      for (int i = 0; i < own.m_count; ++i) {
        EXPECT_EQ(shape->m_vertices[i].x, b2Mul(at, own.m_vertices[i]).x) << "scale " << scale;
        EXPECT_EQ(shape->m_vertices[i].y, b2Mul(at, own.m_vertices[i]).y) << "scale " << scale;
      }
    }
}

TEST(PieceNames, EveryNamedPieceIsFoundAndTheLaterOfOneNameWins) {
  std::vector<PieceData> pieces;
  for (int i = 1; i <= 300; ++i) pieces.push_back(placed("block", numbered(i), 10.0f * i));
  pieces.push_back(placed("block", "", 1));  // unnamed pieces are found by no name
  // Three pieces share the name at 5000, 5001 and 5002, so the x found tells which of them won.
  for (int i = 0; i < 3; ++i) pieces.push_back(placed("block1", "twice", 5000.0f + i));
  JointData joint;
  joint.name = "link";
  joint.pieceA = "n7";
  joint.pieceB = "twice";
  const LevelWorld world(worldWith(pieces, {joint}));
  for (int i = 1; i <= 300; ++i) {
    const std::string name = numbered(i);
    const Piece* p = world.piece(name);
    ASSERT_NE(p, nullptr) << name;
    EXPECT_EQ(p->name(), name);
    EXPECT_EQ(p->x(), 10.0f * i);
  }
  ASSERT_NE(world.piece("twice"), nullptr);
  EXPECT_EQ(world.piece("twice")->x(), 5002.0f);
  EXPECT_EQ(world.joint("link")->pieceA, world.piece("n7"));
  EXPECT_EQ(world.joint("link")->pieceB, world.piece("twice"));
  for (const char* none : {"", "n0", "n301", "n", "n1 ", "N1", "twic", "twicee"})
    EXPECT_EQ(world.piece(none), nullptr) << '"' << none << '"';

  // The pieces run from n1 to n300, so n301 is the only thing wrong and the constructor must
  // throw, naming both the joint and the missing piece.
  joint.pieceB = "n301";
  try {
    const LevelWorld broken(worldWith(pieces, {joint}));
    // Reached when the constructor does not throw; without it the test would pass without ever
    // looking at the message.
    ADD_FAILURE() << "a joint on a missing piece was built";
  } catch (const LevelFileError& e) {
    EXPECT_NE(std::string(e.what()).find("link: links a piece the world does not hold (n301)"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace stuntline::world
