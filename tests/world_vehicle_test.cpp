// The vehicles hold together under the drive controls and come apart only
// when their wheel joints are removed.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cmath>
#include <string>

#include "world/level_world.hpp"

namespace stuntline::world {
namespace {

TEST(VehicleRoles, PieceNamesAndClassesAreToldFromEveryOtherText) {
  for (const VehicleRoles& roles : kVehicleRoles)
    for (const NamedItem& item : roles.pieces) {
      EXPECT_TRUE(isVehiclePieceName(item.name)) << item.name;
      EXPECT_TRUE(isVehiclePieceClass(item.cls)) << item.cls;
      EXPECT_FALSE(isVehiclePieceName(item.cls)) << item.cls;
      // One byte more or less, or another last byte, is another name.
      const std::string name(item.name);
      EXPECT_FALSE(isVehiclePieceName(name + "#")) << name;
      EXPECT_FALSE(isVehiclePieceName(name.substr(0, name.size() - 1) + "#")) << name;
    }
  for (const char* other : {"", "bomb1a", "block", "block1", "terrain1", "pointnm", "obstacle1e",
                            "joint1bk", "carObj2carObj2carObj2carObj2carObj2carObj2"}) {
    EXPECT_FALSE(isVehiclePieceName(other)) << other;
    EXPECT_FALSE(isVehiclePieceClass(other)) << other;
  }
}

struct Controls {
  VehicleKind kind;
  float left, right;
};

constexpr Controls kDriven[] = {{VehicleKind::Bike, -40, 20}, {VehicleKind::Truck, -25, 15}};

float worstJointGap(const LevelWorld& world) {
  float worst = 0;
  for (const Joint* j : world.joints()) {
    if (j->kind == JointKind::Wheel) continue;  // its anchors part along the spring on purpose
    worst = std::max(worst, b2Distance(j->joint->GetAnchorA(), j->joint->GetAnchorB()));
  }
  return worst;
}

TEST(Vehicles, HoldTogetherWhileDrivenAndTurnedHard) {
  for (const Controls& c : kDriven) {
    auto world = LevelWorld::load(STUNTLINE_TEST_ASSET_DIR, 5);
    const VehicleAssembly v = world->vehicle(c.kind);
    // Measured up to the rider's head meeting the ground: in play that is a
    // crash, and the vehicle comes apart on purpose.
    bool headDown = false;
    runtime::Listener<Piece&> onHead([&](Piece& other) {
      if (other.className().rfind("terrain", 0) == 0) headDown = true;
    });
    onHead.attachTo(v.head->beginContact());
    float worst = 0;
    int steps = 0;
    // Full throttle, then spin it one way and the other, landing however it lands.
    for (; steps < 240 && !headDown; ++steps) {
      world->step();
      worst = std::max(worst, worstJointGap(*world));
      if (v.chassis->linearVelocity().x <= 7) v.chassis->applyLinearImpulseAtCenter(7, 0);
      if (steps > 30) v.chassis->applyTorque((steps / 40) % 2 ? c.right : c.left);
    }
    EXPECT_GT(steps, 60) << "the head met the ground almost at once";
    // A hard landing may stretch a weld for a step or two (the solver is soft
    // under impacts), but nothing tears off.
    EXPECT_LT(worst, 0.5f) << "joint anchors drifted apart (metres) within " << steps << " steps";
    const float axle = std::hypot(v.frontWheel->x() - v.rearWheel->x(),
                                  v.frontWheel->y() - v.rearWheel->y());
    EXPECT_GT(axle, 80) << "the wheels folded under the chassis";
  }
}

TEST(Vehicles, ComeApartWhenTheirWheelJointsAreRemovedFromAContact) {
  for (const Controls& c : kDriven) {
    auto world = LevelWorld::load(STUNTLINE_TEST_ASSET_DIR, 1);
    const VehicleAssembly v = world->vehicle(c.kind);
    bool crashed = false;
    int steps = 0;
    runtime::Listener<Piece&> onWheel([&](Piece& other) {
      if (crashed || other.className().rfind("terrain", 0) != 0 || steps < 40) return;
      crashed = true;
      for (const std::string& j : v.wheelJoints) world->removeJoint(j);
    });
    onWheel.attachTo(v.frontWheel->beginContact());
    // Roll along; bounce the front wheel off the ground to raise a fresh contact.
    for (; steps < 200 && !crashed; ++steps) {
      world->step();
      v.chassis->applyLinearImpulseAtCenter(v.chassis->linearVelocity().x > 5 ? 0 : 3, 0);
      if (steps == 40) v.frontWheel->setLinearVelocity(v.frontWheel->linearVelocity().x, -3);
    }
    ASSERT_TRUE(crashed);
    for (const std::string& j : v.wheelJoints) EXPECT_EQ(world->joint(j), nullptr);
    const float gap = v.frontWheel->x() - v.chassis->x();
    // Keep pushing the chassis: the loose wheels no longer follow it.
    for (int s = 0; s < 30; ++s) {
      world->step();
      v.chassis->applyLinearImpulseAtCenter(v.chassis->linearVelocity().x > 7 ? 0 : 7, 0);
    }
    EXPECT_LT(v.frontWheel->x() - v.chassis->x(), gap - 40);
  }
}

}  // namespace
}  // namespace stuntline::world
