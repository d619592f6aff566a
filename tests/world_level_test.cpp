// What every shipped level world holds, and how it stands at the start.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <map>
#include <set>
#include <string>

#include "world/level_contents.hpp"
#include "world/level_world.hpp"
#include "world/shapes/outlines.hpp"

namespace stuntline::world {
namespace {

class EveryLevel : public ::testing::TestWithParam<int> {
 protected:
  LevelData data = loadLevelData(STUNTLINE_TEST_ASSET_DIR, GetParam());
  const LevelContents& contents = levelContents(GetParam());
};

TEST_P(EveryLevel, HoldsItsTableOfContentsExactly) {
  std::map<std::string, int> counts;
  for (const PieceData& p : data.pieces) ++counts[p.cls];
  const std::string n = std::to_string(GetParam());
  for (const std::string& terrain : {"terrain" + n, "terrain" + n + "a", "terrain" + n + "aa"})
    EXPECT_EQ(counts[terrain], 1) << terrain;
  for (const ClassCount& c : contents.counts) EXPECT_EQ(counts[std::string(c.cls)], c.count) << c.cls;
  for (const char* never : {"obstacle1g", "obstacle1h", "obstacle1k"}) EXPECT_EQ(counts[never], 0);
  EXPECT_EQ(counts["pointnm"], contents.targets);
  EXPECT_EQ(static_cast<int>(data.pieces.size() + data.joints.size()), contents.itemsInAll);
  EXPECT_EQ(data.worldClass, "MyWorld" + n);
}

TEST_P(EveryLevel, TargetNamesRunWithoutGapsAndAreSensors) {
  LevelWorld world(data);
  int targets = 0;
  for (const Piece* p : world.pieces())
    if (p->className() == "pointnm") ++targets;
  EXPECT_EQ(targets, contents.targets);
  for (int t = 1; t <= contents.targets; ++t) {
    const std::string name = "bomb" + std::to_string(t) + contents.letter;
    const Piece* target = world.piece(name);
    ASSERT_NE(target, nullptr) << name;
    EXPECT_EQ(target->className(), "pointnm");
    EXPECT_TRUE(target->body()->GetFixtureList()->IsSensor()) << name;
  }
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
    const VehicleAssembly v = world.vehicle(static_cast<VehicleKind>(&roles - kVehicleRoles.data()));
    ASSERT_NE(v.chassis, nullptr);
    for (const std::string& w : v.wheelJoints) {
      const Joint* j = world.joint(w);
      ASSERT_NE(j, nullptr);
      EXPECT_EQ(j->kind, JointKind::Wheel);
      EXPECT_EQ(j->pieceA, v.chassis);
      EXPECT_TRUE(j->pieceB == v.frontWheel || j->pieceB == v.rearWheel);
    }
  }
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
  for (int s = 0; s < 40; ++s) {
    world.step();
    world.piece("carObj2g")->setStatic();
    world.piece("carObj2z")->setStatic();
    for (b2Contact* c = world.physics().GetContactList(); c != nullptr; c = c->GetNext()) {
      if (!c->IsTouching()) continue;
      auto* a = reinterpret_cast<Piece*>(c->GetFixtureA()->GetUserData().pointer);
      auto* b = reinterpret_cast<Piece*>(c->GetFixtureB()->GetUserData().pointer);
      if (a->className() == "block") blockTouchers.insert(b->name());
      if (b->className() == "block") blockTouchers.insert(a->name());
    }
  }
  EXPECT_TRUE(blockTouchers.empty());
  // The parked vehicles' wheels stay dynamic and hang from their static chassis.
  EXPECT_FALSE(world.piece("fwz")->isStatic());
  EXPECT_FALSE(world.piece("bwg")->isStatic());
  const Piece& chassis = *world.piece("carObj2z");
  EXPECT_NEAR(world.piece("fwz")->y() - chassis.y(), 52, 12);
  // The bike stands on its wheels, level, at rest.
  EXPECT_NEAR(world.piece("carObj2")->rotation(), 0, 3);
  EXPECT_LT(std::abs(world.piece("carObj2")->linearVelocity().y), 0.2f);
}

INSTANTIATE_TEST_SUITE_P(Levels, EveryLevel, ::testing::Range(1, 11));

}  // namespace
}  // namespace stuntline::world
