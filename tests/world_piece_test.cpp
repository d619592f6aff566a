// Pieces and level worlds built from small hand-made level data.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "world/level_world.hpp"
#include "world/shapes/outlines.hpp"

namespace stuntline::world {
namespace {

constexpr float kPi = 3.14159265f;

// Sets only class, name, place in pixels and body type; all else keeps the PieceData defaults, so
// a test overrides just what it is about. The name is the key for world.piece().
PieceData piece(std::string cls, std::string name, float x, float y,
                BodyKind type = BodyKind::Dynamic) {
  PieceData p;
  p.cls = std::move(cls);
  p.name = std::move(name);
  p.x = x;
  p.y = y;
  p.physics.type = type;
  return p;
}

/// A flat static floor whose top is at y = 400, 2000 pixels wide.
PieceData floorPiece() {
  // The block is 80 x 50 pixels about its centre: 80 * 25 gives the 2000 pixel width, and 425 - 50
  // / 2 puts the top edge at 400.
  PieceData p = piece("block", "floor", 0, 425, BodyKind::Static);
  p.scaleX = 25;
  p.scaleY = 1;
  return p;
}

LevelData worldWith(std::vector<PieceData> pieces, std::vector<JointData> joints = {}) {
  LevelData d;
  d.source = "test";
  d.level = 1;
  d.worldClass = "MyWorld1";
  d.pieces = std::move(pieces);
  d.joints = std::move(joints);
  return d;
}

// Collects polygon corners in metres and body space, so the body's position and angle do not show
// in them. Box2D puts a new fixture at the head of its list, so the order is not the table's and
// callers search with hasVertex instead of indexing.
std::vector<b2Vec2> fixtureVertices(const Piece& p) {
  std::vector<b2Vec2> out;
  for (const b2Fixture* f = p.body()->GetFixtureList(); f != nullptr; f = f->GetNext()) {
    // The cast is unchecked and holds only for polygon fixtures; a wheel's circle shape must not
    // come through here.
    const auto* poly = static_cast<const b2PolygonShape*>(f->GetShape());
    for (int i = 0; i < poly->m_count; ++i) out.push_back(poly->m_vertices[i]);
  }
  return out;
}

bool hasVertex(const std::vector<b2Vec2>& vs, float x, float y) {
  for (const b2Vec2& v : vs)
    if (std::abs(v.x - x) < 1e-4f && std::abs(v.y - y) < 1e-4f) return true;
  return false;
}

TEST(DrawnRotation, IsReadInTheHalfOpenRangeAboveMinus180) {
  // Input, then expected result. The two ends differ: 180 stays, while -180 becomes 180; 540 loses
  // one full turn and lands on 180 too.
  const std::vector<std::pair<float, float>> cases{{350, -10}, {-350, 10}, {180, 180},
                                                   {-180, 180}, {540, 180}, {720, 0},
                                                   {190, -170}, {-10, -10}};
  for (auto [in, out] : cases) EXPECT_NEAR(normalizeDegrees(in), out, 1e-3f) << in;
}

TEST(BuildingAPiece, ChassisTurnedBy350ReadsMinus10BeforeAndAfterAStep) {
  PieceData chassis = piece("bzbike", "carObj2", 300, 100);
  chassis.rotation = 350;
  chassis.physics.gravityScale = 0;
  LevelWorld world(worldWith({chassis}));
  Piece& p = *world.piece("carObj2");
  EXPECT_NEAR(p.rotation(), -10, 1e-3);
  world.step();
  EXPECT_NEAR(p.rotation(), -10, 1e-2);
}

TEST(BuildingAPiece, PositionIsDividedByTheScaleAndRotationGoesToTheBody) {
  PieceData p = piece("bzbike", "carObj2", 120, -60, BodyKind::Static);
  p.rotation = 30;
  LevelWorld world(worldWith({p}));
  const Piece& built = *world.piece("carObj2");
  EXPECT_FLOAT_EQ(built.body()->GetPosition().x, 2.0f);
  EXPECT_FLOAT_EQ(built.body()->GetPosition().y, -1.0f);
  EXPECT_NEAR(built.body()->GetAngle(), 30 * kPi / 180, 1e-5);
  // The outline stays unrotated in body space: the table's vertices over 60.
  const auto vs = fixtureVertices(built);
  // These corners come from polygons 1 and 4 of the table. If the 30 degrees were worked into the
  // vertices as well as the body angle, neither would match and the piece would be turned twice.
  EXPECT_TRUE(hasVertex(vs, -85 / 60.0f, -16 / 60.0f));
  EXPECT_TRUE(hasVertex(vs, 65 / 60.0f, -5 / 60.0f));
  EXPECT_EQ(built.fixtureCount(), 5);
  EXPECT_EQ(built.outline().polygons[0][0].x, -85);
}

TEST(BuildingAPiece, TwiceTheSizeGivesTwiceTheOutline) {
  PieceData p = piece("bzbike", "carObj2", 0, 0, BodyKind::Static);
  p.scaleX = p.scaleY = 2;
  PieceData wheel = piece("bztyre", "fw", 200, 0, BodyKind::Static);
  wheel.scaleX = wheel.scaleY = 2;
  LevelWorld world(worldWith({p, wheel}));
  const Piece& built = *world.piece("carObj2");
  // Corner 4 of polygon 4 is (65, -5) in the table, so doubling gives (130, -10) in pixels and
  // about (2.167, -0.167) in metres.
  EXPECT_EQ(built.outline().polygons[3][3].x, 130);
  EXPECT_EQ(built.outline().polygons[3][3].y, -10);
  EXPECT_TRUE(hasVertex(fixtureVertices(built), 130 / 60.0f, -10 / 60.0f));
  EXPECT_FLOAT_EQ(world.piece("fw")->outline().radius,
                  2 * shapes::findOutline("bztyre")->radius);
  EXPECT_FLOAT_EQ(world.piece("fw")->body()->GetFixtureList()->GetShape()->m_radius,
                  2 * shapes::findOutline("bztyre")->radius / 60);
}

TEST(BuildingAPiece, MirroredAndSkewedPlacementsStillMakeEveryFixture) {
  PieceData mirrored = piece("obstacle1a", "m", 0, 0, BodyKind::Static);
  // A negative scale reverses the winding along with the x values. Table corner (-168.95, 96)
  // becomes (168.95, 96), but its index can change when the order is turned back to keep the area
  // positive, so the check below searches for the corner.
  mirrored.scaleX = -1;
  PieceData skewed = piece("obstacle1e", "s", 500, 0, BodyKind::Static);
  skewed.skewX = 20;
  LevelWorld world(worldWith({mirrored, skewed}));
  EXPECT_EQ(world.piece("m")->fixtureCount(), 4);
  const auto& first = world.piece("m")->outline().polygons[0];
  EXPECT_TRUE(std::any_of(first.begin(), first.end(),
                          [](shapes::Point p) { return p.x == 168.95f && p.y == 96; }));
  for (const auto& poly : world.piece("m")->outline().polygons)
    EXPECT_GT(shapes::signedArea(poly), 0);
  EXPECT_EQ(world.piece("s")->fixtureCount(), 1);
  // x' = x + tan(20 deg) * y for the corner (80, -27).
  EXPECT_NEAR(world.piece("s")->outline().polygons[0][1].x, 80 - 27 * std::tan(20 * kPi / 180),
              1e-3);
}

TEST(BuildingAPiece, ZeroAreaPolygonsMakeNoFixture) {
  PieceData drawn = piece("block", "drawn", 0, 0, BodyKind::Static);
  // The first polygon lies wholly on y = 0 and has no area; the second is a 10 x 10 square. The
  // outline keeps both, so its polygon count can exceed the body's fixture count.
  drawn.outline = {{{0, 0}, {10, 0}, {20, 0}}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
  PieceData flat = piece("obstacle1c", "flat", 0, 200, BodyKind::Static);
  flat.scaleY = 0;
  LevelWorld world(worldWith({drawn, flat}));
  EXPECT_EQ(world.piece("drawn")->fixtureCount(), 1);
  EXPECT_EQ(world.piece("drawn")->outline().polygons.size(), 2u);
  EXPECT_EQ(world.piece("flat")->fixtureCount(), 0);
}

TEST(Stepping, GravityAddsHalfAMetrePerSecondPerStepOnlyToAwakeDynamicBodies) {
  PieceData box = piece("block", "box", 0, 0);
  PieceData sleeper = piece("block", "sleeper", 300, 0);
  // A body that starts asleep is not moved until something wakes it. The 80 pixel wide blocks
  // stand 300 pixels apart, so the falling box never touches the sleeper.
  sleeper.physics.awake = false;
  PieceData still = piece("block", "still", 600, 0, BodyKind::Static);
  LevelWorld world(worldWith({box, sleeper, still}));
  world.step();
  EXPECT_NEAR(world.piece("box")->linearVelocity().y, 0.5f, 1e-4);
  EXPECT_EQ(world.piece("sleeper")->linearVelocity().y, 0);
  EXPECT_GT(world.piece("box")->y(), 0);
  EXPECT_EQ(world.piece("sleeper")->y(), 0);
  EXPECT_EQ(world.piece("still")->y(), 0);
}

TEST(Stepping, HiddenPiecesStillCollide) {
  PieceData box = piece("block", "box", 0, 300);
  box.visible = false;
  LevelWorld world(worldWith({floorPiece(), box}));
  for (int i = 0; i < 60; ++i) world.step();
  const Piece& p = *world.piece("box");
  EXPECT_FALSE(p.visible());
  // Resting on the floor top (y = 400): the block's centre is 25 px above it.
  EXPECT_NEAR(p.y(), 375, 1.5);
  EXPECT_NEAR(p.screenBounds().h, 50, 0.05);
}

TEST(Stepping, AStaticPieceKeepsItsDrawnTransformAndSetStaticIsIdempotent) {
  LevelWorld world(worldWith({piece("block", "box", 0, 0)}));
  Piece& p = *world.piece("box");
  // Two steps of falling move the box off its starting height, so the y kept below differs from
  // the placed one.
  world.step();
  world.step();
  const float y = p.y();
  p.setStatic();
  EXPECT_TRUE(p.isStatic());
  p.setStatic();
  // Box2D ignores velocity writes and impulses on a static body, so both calls must leave nothing
  // behind and the comparisons below can be exact.
  p.setLinearVelocityX(5);
  p.applyLinearImpulseAtCenter(10, 0);
  for (int i = 0; i < 5; ++i) world.step();
  EXPECT_EQ(p.y(), y);
  EXPECT_EQ(p.x(), 0);
  EXPECT_EQ(p.linearVelocity().x, 0);
}

TEST(Stepping, VelocityWritesKeepTheVerticalPartAndImpulsesWake) {
  PieceData box = piece("block", "box", 0, 0);
  box.physics.gravityScale = 0;
  box.physics.awake = false;
  LevelWorld world(worldWith({box}));
  Piece& p = *world.piece("box");
  p.setLinearVelocity(1, 2);
  p.setLinearVelocityX(-3);
  EXPECT_FLOAT_EQ(p.linearVelocity().x, -3);
  EXPECT_FLOAT_EQ(p.linearVelocity().y, 2);
  // Putting a Box2D body to sleep also clears its velocity. The zero impulse that follows changes
  // no speed, so being awake afterwards shows that the call itself wakes the body.
  p.body()->SetAwake(false);
  p.applyLinearImpulseAtCenter(0, 0);
  EXPECT_TRUE(p.body()->IsAwake());
  // An impulse of m * 1 m/s adds exactly 1 m/s.
  p.setLinearVelocity(0, 0);
  p.applyLinearImpulseAtCenter(p.body()->GetMass(), 0);
  EXPECT_NEAR(p.linearVelocity().x, 1, 1e-5);
  // A positive torque turns clockwise on screen (growing angle).
  p.applyTorque(100);
  // Unlike an impulse, a torque is only gathered when applied; it becomes angular velocity during
  // the next step.
  world.step();
  EXPECT_GT(p.angularVelocity(), 0);
  EXPECT_GT(p.rotation(), 0);
}

TEST(ScreenBounds, FollowTheDrawnTransformAndTheWorldOffset) {
  PieceData turned = piece("block", "turned", 100, 100, BodyKind::Static);
  turned.rotation = 90;
  PieceData wheel = piece("bztyre", "wheel", 300, 100, BodyKind::Static);
  wheel.rotation = 45;
  PieceData hidden = piece("pointnm", "target", 500, 400, BodyKind::Static);
  hidden.visible = false;
  LevelWorld world(worldWith({turned, wheel, hidden}));
  // The offset is added to the drawn position: the turned block's centre goes from (100, 100) to
  // (50, 120), which gives x = 25 and y = 80.
  world.setOffset(-50, 20);
  const runtime::Rect r = world.piece("turned")->screenBounds();
  EXPECT_NEAR(r.x, 100 - 50 - 25, 1e-3);  // 80 x 50 turned upright: 50 wide, 80 high
  EXPECT_NEAR(r.y, 100 + 20 - 40, 1e-3);
  EXPECT_NEAR(r.w, 50, 1e-3);
  EXPECT_NEAR(r.h, 80, 1e-3);
  const float radius = shapes::findOutline("bztyre")->radius;
  const runtime::Rect w = world.piece("wheel")->screenBounds();
  // The centre is at 300 - 50 = 250. A circle's bounds do not grow with its 45 degree turn, as a
  // square's would.
  EXPECT_FLOAT_EQ(w.x, 250 - radius);
  EXPECT_FLOAT_EQ(w.w, 2 * radius);
  const runtime::Rect t = world.piece("target")->screenBounds();
  // The target stands on its origin: its bounds reach 60 pixels up from y = 420, even though it is
  // hidden.
  EXPECT_FLOAT_EQ(t.x, 450 - 15);
  EXPECT_FLOAT_EQ(t.y, 420 - 60);
  EXPECT_FLOAT_EQ(t.h, 60);
}

TEST(ScreenBounds, FollowATurningPieceStepByStep) {
  // An 80 x 50 block spun about its centre: its bounds must follow every new
  // rotation, also after standing at one rotation for a while.
  LevelWorld world(worldWith({piece("block", "spun", 400, 100)}));
  world.physics().SetGravity(b2Vec2(0, 0));
  Piece& p = *world.piece("spun");
  // The box around a turned rectangle: 80 x 50 at 0 degrees, 50 x 80 at 90 and about 94.3 x 83.3
  // at 30. The absolute values make it hold for angles of either sign.
  auto expected = [&p] {
    const float a = p.rotation() * kPi / 180;
    const float w = 80 * std::abs(std::cos(a)) + 50 * std::abs(std::sin(a));
    const float h = 80 * std::abs(std::sin(a)) + 50 * std::abs(std::cos(a));
    return runtime::Rect{p.x() - w / 2, p.y() - h / 2, w, h};
  };
  // Steps 0 to 9 stand still, 10 to 24 spin at 2 radians per second, and 25 to 39 stand at the new
  // angle. Bounds kept from the first phase would be wrong from step 10 on.
  for (int i = 0; i < 40; ++i) {
    if (i == 10) p.body()->SetAngularVelocity(2);
    if (i == 25) p.body()->SetAngularVelocity(0);
    world.step();
    const runtime::Rect r = p.screenBounds(), e = expected();
    EXPECT_NEAR(r.x, e.x, 1e-2) << "step " << i;
    EXPECT_NEAR(r.y, e.y, 1e-2) << "step " << i;
    EXPECT_NEAR(r.w, e.w, 1e-2) << "step " << i;
    EXPECT_NEAR(r.h, e.h, 1e-2) << "step " << i;
  }
  // Guards against a block that never turned, for which a constant box would pass every comparison
  // above.
  EXPECT_GT(std::abs(p.rotation()), 30);
}

/// A wheel hanging from a chassis by a wheel joint, dropped onto the floor.
struct DroppedWheel {
  // Holds level data and no world, so a test can add pieces before building its LevelWorld from
  // it.
  LevelData data;
  DroppedWheel() {
    PieceData chassis = piece("block", "chassis", 0, 300);
    PieceData wheel = piece("bztyre", "wheel", 0, 350);
    wheel.physics.reportsContacts = true;
    JointData j;
    j.cls = "jointnm";
    j.name = "axle";
    j.kind = JointKind::Wheel;
    j.pieceA = "chassis";
    j.pieceB = "wheel";
    // The joint's anchor sits on the wheel's centre, 50 pixels below the centre of the chassis.
    j.x = 0;
    j.y = 350;
    j.frequency = 4;
    j.dampingRatio = 0.7f;
    data = worldWith({floorPiece(), chassis, wheel}, {j});
  }
};

TEST(Contacts, BeginContactNamesTheOtherPieceOnlyOnReportingPieces) {
  DroppedWheel setup;
  LevelWorld world(setup.data);
  std::vector<std::string> heard;
  int chassisEvents = 0;
  runtime::Listener<Piece&> onWheel([&](Piece& other) { heard.push_back(other.name()); });
  runtime::Listener<Piece&> onChassis([&](Piece&) { ++chassisEvents; });
  onWheel.attachTo(world.piece("wheel")->beginContact());
  onChassis.attachTo(world.piece("chassis")->beginContact());
  // The step limit keeps the loop finite if no contact comes; the assertion after it then fails
  // before heard[0] is read.
  for (int i = 0; i < 40 && heard.empty(); ++i) world.step();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], "floor");
  EXPECT_EQ(chassisEvents, 0);
}

TEST(Contacts, AJointRemovedInsideAContactEventIsGoneAfterThatStep) {
  DroppedWheel setup;
  LevelWorld world(setup.data);
  // -1 also marks that the callback has not run yet, since a joint count cannot be negative; the
  // loop below stops on it.
  int jointsDuringEvent = -1;
  bool visibleDuringEvent = true;
  runtime::Listener<Piece&> onWheel([&](Piece&) {
    // Box2D locks its world during a step, so the joint cannot be destroyed here and its removal
    // has to wait until the step ends. The repeated call and the unknown name must both do
    // nothing.
    world.removeJoint("axle");
    world.removeJoint("axle");
    world.removeJoint("no such joint");
    visibleDuringEvent = world.joint("axle") != nullptr;
    jointsDuringEvent = world.physics().GetJointCount();
  });
  onWheel.attachTo(world.piece("wheel")->beginContact());
  for (int i = 0; i < 40 && jointsDuringEvent < 0; ++i) world.step();
  EXPECT_EQ(jointsDuringEvent, 1);  // still in the physics world inside the step
  EXPECT_FALSE(visibleDuringEvent);  // but gone from view at once
  EXPECT_EQ(world.physics().GetJointCount(), 0);
  EXPECT_EQ(world.joint("axle"), nullptr);
  world.removeJoint("axle");
  // Lifting the chassis no longer lifts the wheel.
  const float wheelY = world.piece("wheel")->y();
  // Gravity takes back 0.5 m/s in every step, so the upward speed, negative in y, is written again
  // before each one.
  for (int i = 0; i < 5; ++i) {
    world.piece("chassis")->setLinearVelocity(0, -4);
    world.step();
  }
  // Joined, the two would stay 50 px apart.
  EXPECT_GT(world.piece("wheel")->y() - world.piece("chassis")->y(), 85);
  EXPECT_NEAR(world.piece("wheel")->y(), wheelY, 2);
}

TEST(Contacts, PiecesAndBodyTypesChangedInsideAStepChangeAfterIt) {
  DroppedWheel setup;
  setup.data.pieces.push_back(piece("pointnm", "bomb1a", 600, 400, BodyKind::Static));
  LevelWorld world(setup.data);
  // This pointer is used after the removal. That works because the world keeps the piece object
  // when its body is destroyed.
  Piece* target = world.piece("bomb1a");
  bool staticInside = true;
  bool done = false;
  runtime::Listener<Piece&> onWheel([&](Piece&) {
    world.removePiece("bomb1a");
    world.removePiece("chassis");
    world.piece("wheel") == nullptr ? void() : world.piece("wheel")->setStatic();
    // Records whether the target's body was already gone inside the callback. It must not be,
    // because Box2D cannot destroy bodies while it is stepping.
    staticInside = target->body() == nullptr;
    done = true;
  });
  onWheel.attachTo(world.piece("wheel")->beginContact());
  for (int i = 0; i < 40 && !done; ++i) world.step();
  ASSERT_TRUE(done);
  EXPECT_FALSE(staticInside);
  EXPECT_EQ(world.piece("bomb1a"), nullptr);
  EXPECT_TRUE(target->removed());
  EXPECT_EQ(target->body(), nullptr);
  EXPECT_FALSE(target->visible());
  EXPECT_EQ(world.pieces().size(), 2u);  // floor and wheel
  // Removed pieces stay in this list: floor, chassis, wheel and bomb1a, while pieces() has only
  // those still in the world.
  EXPECT_EQ(world.placedPieces().size(), 4u);
  EXPECT_TRUE(world.piece("wheel")->isStatic());
  // The axle went with the chassis.
  EXPECT_EQ(world.joint("axle"), nullptr);
  EXPECT_EQ(world.physics().GetJointCount(), 0);
  EXPECT_EQ(world.physics().GetBodyCount(), 2);
}

TEST(Effects, AreStoredWithTheirStepAndAnnounced) {
  LevelWorld world(worldWith({floorPiece()}));
  std::vector<std::string> seen;
  runtime::Listener<const Effect&> log([&](const Effect& e) { seen.push_back(e.cls); });
  log.attachTo(world.effectAdded());
  world.step();
  // One step has run, so both effects carry step 1; although identical, they are stored and
  // announced as two.
  world.addEffect("crush", 10, 20);
  world.addEffect("crush", 10, 20);
  world.step();
  world.addEffect("bounce", -5.5f, 3);
  ASSERT_EQ(world.effects().size(), 3u);
  EXPECT_EQ(world.effects()[0].bornAtStep, 1u);
  EXPECT_EQ(world.effects()[2].bornAtStep, 2u);
  EXPECT_EQ(world.effects()[2].x, -5.5f);
  EXPECT_EQ(seen, (std::vector<std::string>{"crush", "crush", "bounce"}));
}

}  // namespace
}  // namespace stuntline::world
