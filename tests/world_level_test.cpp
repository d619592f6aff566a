// What every shipped level world holds, and how it stands at the start.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "world/level_contents.hpp"
#include "world/level_world.hpp"
#include "world/shapes/outlines.hpp"

namespace stuntline::world {
namespace {

// Loads one level per test, numbered 1 to 10, and compares both the parsed data and the Box2D
// world built from it with the expected table for that level. GoogleTest makes a new fixture
// object for each test, and the tests that need a world build their own from the parsed data, so
// stepping it or removing a piece in one test cannot disturb another. Physics results are traced
// back to level pieces through the Piece pointer kept in each fixture's user data; the contact and
// shared-body tests depend on that link.
class EveryLevel : public ::testing::TestWithParam<int> {
 protected:
  LevelData data = loadLevelData(STUNTLINE_TEST_ASSET_DIR, GetParam());
  const LevelContents& contents = levelContents(GetParam());
};

TEST_P(EveryLevel, HoldsItsTableOfContentsExactly) {
  std::map<std::string, int> counts;
  for (const PieceData& p : data.pieces) ++counts[p.cls];
  const std::string n = std::to_string(GetParam());
  // For level 3 these are terrain3, terrain3a and terrain3aa, each wanted exactly once.
  for (const std::string& terrain : {"terrain" + n, "terrain" + n + "a", "terrain" + n + "aa"})
    EXPECT_EQ(counts[terrain], 1) << terrain;
  for (const ClassCount& c : contents.counts) EXPECT_EQ(counts[std::string(c.cls)], c.count) << c.cls;
  // Indexing the map creates a zero count for a class it has not met, so an absent class compares
  // as 0.
  for (const char* never : {"obstacle1g", "obstacle1h", "obstacle1k"}) EXPECT_EQ(counts[never], 0);
  EXPECT_EQ(counts["pointnm"], contents.targets);
  // Joints count towards the total as well as pieces. An extra piece of a class that no line above
  // looks up still shows up here.
  EXPECT_EQ(static_cast<int>(data.pieces.size() + data.joints.size()), contents.itemsInAll);
  EXPECT_EQ(data.worldClass, "MyWorld" + n);
}

TEST_P(EveryLevel, TargetNamesRunWithoutGapsAndAreSensors) {
  LevelWorld world(data);
  int targets = 0;
  for (const Piece* p : world.pieces())
    if (p->className() == "pointnm") ++targets;
  EXPECT_EQ(targets, contents.targets);
  // Targets are numbered from 1 and end in the level's letter, as in bomb1a. Looking each one up
  // by name catches a gap that the plain count above would miss.
  for (int t = 1; t <= contents.targets; ++t) {
    const std::string name = "bomb" + std::to_string(t) + contents.letter;
    const Piece* target = world.piece(name);
    ASSERT_NE(target, nullptr) << name;
    EXPECT_EQ(target->className(), "pointnm");
    EXPECT_TRUE(target->body()->GetFixtureList()->IsSensor()) << name;
  }
  // The numbers just outside the range, 0 and one past the last, must not exist.
  EXPECT_EQ(world.piece("bomb" + std::to_string(contents.targets + 1) + contents.letter), nullptr);
  EXPECT_EQ(world.piece("bomb0" + std::string(1, contents.letter)), nullptr);
}

TEST_P(EveryLevel, HoldsAllThreeVehiclesWithEveryJointAndFlame) {
  LevelWorld world(data);
  for (const VehicleRoles& roles : kVehicleRoles) {
    SCOPED_TRACE(std::string(roles.templateName));
    for (const NamedItem& item : roles.pieces) {
      const Piece* p = world.piece(std::string(item.name));
      ASSERT_NE(p, nullptr) << item.name;
      EXPECT_EQ(p->className(), item.cls);
    }
    for (const NamedItem& item : roles.joints) {
      const Joint* j = world.joint(std::string(item.name));
      ASSERT_NE(j, nullptr) << item.name;
      EXPECT_EQ(j->cls, item.cls);
    }
    // The vehicle kind is the entry's index, found by pointer subtraction. The loop variable must
    // therefore stay a reference into the array, and the enum values must follow the array's
    // order.
    const VehicleAssembly v = world.vehicle(static_cast<VehicleKind>(&roles - kVehicleRoles.data()));
    ASSERT_NE(v.chassis, nullptr);
    for (const std::string& w : v.wheelJoints) {
      const Joint* j = world.joint(w);
      ASSERT_NE(j, nullptr);
      EXPECT_EQ(j->kind, JointKind::Wheel);
      EXPECT_EQ(j->pieceA, v.chassis);
      // The chassis is always side A of a wheel joint. Side B may be either wheel, so the order of
      // the two wheel joints is left open.
      EXPECT_TRUE(j->pieceB == v.frontWheel || j->pieceB == v.rearWheel);
    }
  }
  // This is the total over all three vehicles, so a joint outside the role tables would raise it.
  EXPECT_EQ(world.joints().size(), 16u);
  // Only the five contact pieces report contacts.
  std::set<std::string> reporting;
  for (const Piece* p : world.pieces())
    if (p->reportsContacts()) reporting.insert(p->name());
  EXPECT_EQ(reporting, (std::set<std::string>{"fw", "cylin", "fwg", "cyling", "fwz"}));
  EXPECT_FALSE(world.piece("carObj2z")->visible());
  EXPECT_FALSE(world.piece("fired")->visible());
}

TEST_P(EveryLevel, SlabsAndObstaclesAreStaticWithOneFixturePerPolygon) {
  LevelWorld world(data);
  for (const Piece* p : world.pieces()) {
    const std::string& cls = p->className();
    // A terrain level of 0 marks a class that is not terrain. Searching backwards from position 0
    // is a prefix test, so obstacle1e matches, while block and block1 must match whole.
    if (shapes::terrainLevel(cls) == 0 && cls.rfind("obstacle1", 0) != 0 && cls != "block" &&
        cls != "block1")
      continue;
    EXPECT_TRUE(p->isStatic()) << cls;
    EXPECT_EQ(p->fixtureCount(), static_cast<int>(p->outline().polygons.size())) << cls;
  }
}

TEST_P(EveryLevel, StartsWithNothingOnABlockAndTheFinishAtTheEnd) {
  LevelWorld world(data);
  float lastObstacle = 0, firstBlock = 1e9f;
  for (const Piece* p : world.pieces()) {
    if (p->className().rfind("obstacle1", 0) == 0) lastObstacle = std::max(lastObstacle, p->x());
    if (p->className() == "block") firstBlock = std::min(firstBlock, p->x());
  }
  EXPECT_GT(firstBlock, lastObstacle);
  EXPECT_GT(firstBlock, world.piece("carObj2")->x() + 5000);
  // Parked as level play keeps them: hidden vehicles with static chassis.
  std::set<std::string> blockTouchers;
  // Contacts are read after each of the 40 steps, so a brief touch during settling is caught as
  // well as a lasting one.
  for (int s = 0; s < 40; ++s) {
    world.step();
    world.piece("carObj2g")->setStatic();
    world.piece("carObj2z")->setStatic();
    for (b2Contact* c = world.physics().GetContactList(); c != nullptr; c = c->GetNext()) {
      // Box2D also lists pairs whose bounding boxes merely overlap, hence the filter.
      if (!c->IsTouching()) continue;
      auto* a = reinterpret_cast<Piece*>(c->GetFixtureA()->GetUserData().pointer);
      auto* b = reinterpret_cast<Piece*>(c->GetFixtureB()->GetUserData().pointer);
      // Either fixture may be the block, so both sides are tested.
      if (a->className() == "block") blockTouchers.insert(b->name());
      if (b->className() == "block") blockTouchers.insert(a->name());
    }
  }
  EXPECT_TRUE(blockTouchers.empty());
  // The parked vehicles' wheels stay dynamic and hang from their static chassis.
  EXPECT_FALSE(world.piece("fwz")->isStatic());
  EXPECT_FALSE(world.piece("bwg")->isStatic());
  const Piece& chassis = *world.piece("carObj2z");
  // The wheel may sit 40 to 64 beyond the chassis in y. A wheel that had come loose and fallen
  // during the steps would leave that band.
  EXPECT_NEAR(world.piece("fwz")->y() - chassis.y(), 52, 12);
  // The bike stands on its wheels, level, at rest.
  EXPECT_NEAR(world.piece("carObj2")->rotation(), 0, 3);
  EXPECT_LT(std::abs(world.piece("carObj2")->linearVelocity().y), 0.2f);
}

TEST_P(EveryLevel, FixedSensorsShareOneBodyWithTheirFixturesWhereTheirOwnWouldStand) {
  LevelWorld world(data);
  // Fixed sensors are expected as fixtures of a single static body, with each piece's position and
  // rotation already worked into its vertices. The first one found supplies the body that the rest
  // must share.
  b2Body* shared = nullptr;
  int sensors = 0, bodies = 0;
  for (const PieceData& d : data.pieces) {
    const Piece* p = nullptr;
    for (const auto& placed : world.placedPieces())
      if (placed->name() == d.name && placed->className() == d.cls && !d.name.empty()) p = placed.get();
    const bool fixedSensor = d.physics.type == BodyKind::Static && d.physics.sensor;
    // Counted before the skip below, so that pieces without a name, which the lookup never
    // matches, still enter the body total.
    bodies += !fixedSensor;
    if (!fixedSensor || p == nullptr) continue;
    ++sensors;
    if (shared == nullptr) shared = p->body();
    EXPECT_EQ(p->body(), shared) << d.name;
    EXPECT_EQ(p->body()->GetType(), b2_staticBody);
    // The same shape and broad-phase box, bit for bit, as on a body of its own.
    b2World alone(b2Vec2(0, 10));
    b2BodyDef def;
    // Positions are divided by the world's scale and degrees become radians in float arithmetic.
    // The comparisons below are exact, so a differently rounded transform would fail them.
    def.position.Set(d.x / world.settings().scale, d.y / world.settings().scale);
    def.angle = d.rotation * 3.14159265358979f / 180.0f;
    b2Body* own = alone.CreateBody(&def);
    std::vector<b2Fixture*> fixtures;
    // The shared body lists the fixtures of every fixed sensor; the user data picks out those of
    // this piece.
    for (b2Fixture* f = shared->GetFixtureList(); f != nullptr; f = f->GetNext())
      if (reinterpret_cast<const Piece*>(f->GetUserData().pointer) == p) fixtures.push_back(f);
    std::reverse(fixtures.begin(), fixtures.end());  // the list is newest first
    const int found = static_cast<int>(fixtures.size());
    ASSERT_EQ(fixtures.size(), p->outline().polygons.size()) << d.name;
    std::vector<b2AABB> mine, theirs;
    b2Transform xf;
    xf.Set(def.position, def.angle);
    for (std::size_t k = 0; k < fixtures.size(); ++k) {
      EXPECT_TRUE(fixtures[k]->IsSensor());
      // A polygon shape has a single child, so index 0 is its whole box.
      mine.push_back(fixtures[k]->GetAABB(0));
      const auto* poly = static_cast<const b2PolygonShape*>(fixtures[k]->GetShape());
      b2PolygonShape local;
      std::vector<b2Vec2> pts;
      for (const auto& q : p->outline().polygons[k])
        pts.emplace_back(q.x / world.settings().scale, q.y / world.settings().scale);
      local.Set(pts.data(), static_cast<int32>(pts.size()));
      b2FixtureDef fd;
      fd.shape = &local;
      theirs.push_back(own->CreateFixture(&fd)->GetAABB(0));
      // Box2D may reorder or merge points when a polygon is set, so the vertices are compared with
      // a shape that went through the same call, not with the raw outline. Equal counts must hold
      // before the vertices are compared by index.
      ASSERT_EQ(poly->m_count, local.m_count);
      for (int i = 0; i < local.m_count; ++i) {
        EXPECT_EQ(poly->m_vertices[i].x, b2Mul(xf, local.m_vertices[i]).x) << d.name;
        EXPECT_EQ(poly->m_vertices[i].y, b2Mul(xf, local.m_vertices[i]).y) << d.name;
      }
    }
    EXPECT_EQ(found, p->fixtureCount()) << d.name;
    ASSERT_EQ(mine.size(), theirs.size());
    for (std::size_t i = 0; i < mine.size(); ++i) {
      EXPECT_EQ(mine[i].lowerBound.x, theirs[i].lowerBound.x) << d.name;
      EXPECT_EQ(mine[i].lowerBound.y, theirs[i].lowerBound.y) << d.name;
      EXPECT_EQ(mine[i].upperBound.x, theirs[i].upperBound.x) << d.name;
      EXPECT_EQ(mine[i].upperBound.y, theirs[i].upperBound.y) << d.name;
    }
  }
  // Other classes may be fixed sensors too, so the targets give only a lower bound.
  EXPECT_GE(sensors, contents.targets);
  EXPECT_EQ(world.physics().GetBodyCount(), bodies + 1) << "one body for every fixed sensor";

  // Crushing targets takes their fixtures alone; the last one takes no body with it.
  const int before = shared->GetFixtureList() != nullptr ? [&] {
    int n = 0;
    for (const b2Fixture* f = shared->GetFixtureList(); f != nullptr; f = f->GetNext()) ++n;
    return n;
  }() : 0;
  Piece* first = world.piece("bomb1" + std::string(1, contents.letter));
  // Read before the removal, which takes the fixtures away.
  const int own = first->fixtureCount();
  world.removePiece(first->name());
  int after = 0;
  for (b2Fixture* f = shared->GetFixtureList(); f != nullptr; f = f->GetNext()) {
    ++after;
    EXPECT_NE(reinterpret_cast<const Piece*>(f->GetUserData().pointer), first);
  }
  EXPECT_EQ(after, before - own);
  // The piece is still read after its removal, so removePiece must detach it from the body without
  // destroying the object.
  EXPECT_EQ(first->body(), nullptr);
  for (int t = 2; t <= contents.targets; ++t)
    EXPECT_EQ(world.piece("bomb" + std::to_string(t) + contents.letter)->body(), shared);
  EXPECT_EQ(world.physics().GetBodyCount(), bodies + 1);
}

// The end of the range is exclusive, which gives levels 1 to 10.
INSTANTIATE_TEST_SUITE_P(Levels, EveryLevel, ::testing::Range(1, 11));

}  // namespace
}  // namespace stuntline::world
