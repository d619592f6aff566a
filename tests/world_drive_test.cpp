// Drives every level with the bike and the truck from the start to a finish
// block, holding forward and correcting the tilt, as a player would.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "world/level_world.hpp"

namespace stuntline::world {
namespace {

// describe() uses these values as indexes into its list of words, so a change in order or a new
// value must be made there too.
enum class Outcome { Running, Finish, Crash, GwWin };

struct DriveResult {
  Outcome outcome = Outcome::Running;
  int steps = 0;
  float x = 0;
  std::string cause;
  std::vector<std::string> untouchedTargets;
};

// For level 3 this takes terrain3, terrain3a and terrain3aa. "obstacle1" has nine characters, so a
// name of ten that starts with it has its variant letter at cls[9], and a to l count.
bool crashSurface(const std::string& cls, int level) {
  const std::string n = std::to_string(level);
  return cls == "terrain" + n || cls == "terrain" + n + "a" || cls == "terrain" + n + "aa" ||
         (cls.size() == 10 && cls.rfind("obstacle1", 0) == 0 && cls[9] >= 'a' && cls[9] <= 'l');
}

/// Plays one run the way level play does: the other vehicles hidden with
/// static chassis, forward held, left or right pressed while the chassis tilts.
DriveResult drive(int level, VehicleKind kind, int maxSteps) {
  auto world = LevelWorld::load(STUNTLINE_TEST_ASSET_DIR, level);
  const VehicleAssembly me = world->vehicle(kind);
  const VehicleKind other = kind == VehicleKind::Bike ? VehicleKind::Truck : VehicleKind::Bike;
  const float leftTorque = kind == VehicleKind::Bike ? -40.0f : -25.0f;
  const float rightTorque = kind == VehicleKind::Bike ? 20.0f : 15.0f;

  DriveResult r;
  // The first outcome stands: one step can report several contacts, and a later one must not turn
  // a finish into a crash or the other way round.
  auto latch = [&](Outcome o, const std::string& cause) {
    if (r.outcome != Outcome::Running) return;
    r.outcome = o;
    r.cause = cause;
  };
  // Listeners are declared after the world, so they are destroyed before it and do not outlive the
  // contact events they are attached to.
  runtime::Listener<Piece&> wheel([&](Piece& p) {
    if (p.className() == "block") latch(Outcome::Finish, "block");
    if (p.className() == "obstacle1l" && level != 10) latch(Outcome::Crash, "front wheel on spikes");
  });
  runtime::Listener<Piece&> head([&](Piece& p) {
    if (crashSurface(p.className(), level)) latch(Outcome::Crash, "head on " + p.className());
  });
  runtime::Listener<Piece&> third([&](Piece& p) {
    if (p.className() == "block") latch(Outcome::GwWin, "third vehicle on block");
  });
  wheel.attachTo(me.frontWheel->beginContact());
  head.attachTo(me.head->beginContact());
  third.attachTo(world->piece("fwz")->beginContact());

  std::vector<Piece*> targets;
  for (Piece* p : world->pieces())
    if (p->className() == "pointnm") targets.push_back(p);
  std::vector<bool> touched(targets.size(), false);

  // The count goes up after the deciding step too, so a run decided in its first step reports 1.
  // Running out of steps leaves the outcome at Running.
  for (r.steps = 0; r.steps < maxSteps && r.outcome == Outcome::Running; ++r.steps) {
    world->step();
    // Once touched stays touched: the boxes overlap only while the vehicle passes, so each step's
    // answer is added to the earlier ones.
    for (std::size_t t = 0; t < targets.size(); ++t)
      for (const Piece* c : me.crush)
        touched[t] = touched[t] || c->screenBounds().overlaps(targets[t]->screenBounds());
    world->vehicle(other).chassis->setStatic();
    world->vehicle(VehicleKind::Third).chassis->setStatic();
    Piece& chassis = *me.chassis;
    if (chassis.linearVelocity().x > 7)
      chassis.applyLinearImpulseAtCenter(0, 0);
    else
      chassis.applyLinearImpulseAtCenter(7, 0);
    // Lean against the tilt a moment ahead of where it is going.
    const float ahead = chassis.rotation() + 0.25f * chassis.angularVelocity() * 57.3f;
    // The forecast is the tilt in degrees plus a quarter second of turning, 57.3 being the degrees
    // in a radian. At 4 degrees and 0.5 radians a second it is 4 + 7.2 = 11.2, so leftTorque acts
    // before the tilt itself passes 10. Between -10 and 10 no torque is applied.
    if (ahead < -10) chassis.applyTorque(rightTorque);
    if (ahead > 10) chassis.applyTorque(leftTorque);
    world->setOffset(150 - chassis.x(), 250 - chassis.y());
  }
  r.x = me.chassis->x();
  for (std::size_t t = 0; t < targets.size(); ++t)
    if (!touched[t]) r.untouchedTargets.push_back(targets[t]->name());
  return r;
}

std::string describe(const DriveResult& r) {
  std::ostringstream os;
  const char* names[] = {"still running", "finish", "crash", "third-vehicle finish"};
  os << names[static_cast<int>(r.outcome)] << " after " << r.steps << " steps at x=" << r.x;
  if (!r.cause.empty()) os << " (" << r.cause << ")";
  return os.str();
}

class DriveEveryLevel : public ::testing::TestWithParam<int> {};

TEST_P(DriveEveryLevel, BikeAndTruckReachAFinishBlockOverEveryTarget) {
  const int level = GetParam();
  for (VehicleKind kind : {VehicleKind::Bike, VehicleKind::Truck}) {
    const std::string who =
        "level " + std::to_string(level) + (kind == VehicleKind::Bike ? " bike" : " truck");
    const DriveResult r = drive(level, kind, 2400);
    EXPECT_EQ(r.outcome, Outcome::Finish) << who << ": " << describe(r);
    // Targets stand on the driving line: the vehicle passes over every one.
    EXPECT_TRUE(r.untouchedTargets.empty())
        << who << " missed " << r.untouchedTargets.size() << " targets, first "
        << (r.untouchedTargets.empty() ? "" : r.untouchedTargets[0]);
  }
}

// Range leaves out its end, so this runs levels 1 to 10.
INSTANTIATE_TEST_SUITE_P(Levels, DriveEveryLevel, ::testing::Range(1, 11));

}  // namespace
}  // namespace stuntline::world
