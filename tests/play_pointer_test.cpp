// A press on the level screen only ever reaches the controls: pieces can't
// be dragged or nudged with the pointer.
#include <gtest/gtest.h>

#include "play_fixture.hpp"

namespace stuntline::testing {
namespace {

TEST(Pointer, APressOnAPieceReachesNothingAndMovesNothing) {
  struct Case {
    int level;
    bool truck;
  };
  for (const Case c : {Case{1, false}, Case{4, true}, Case{9, false}}) {
    PlayFixture pressed(c.level, c.truck), untouched(c.level, c.truck);
    pressed.g().run("frames 5");
    untouched.g().run("frames 5");
    const auto kind = c.truck ? world::VehicleKind::Truck : world::VehicleKind::Bike;
    world::Piece& chassis = *pressed.world().vehicle(kind).chassis;
    runtime::Stage& stage = pressed.g().rt().stage();
    // Held down on the chassis, then on the first target, for a second each.
    for (const world::Piece* p : {&chassis, pressed.firstOf("pointnm")}) {
      ASSERT_NE(p, nullptr);
      const runtime::Rect r = p->screenBounds();
      EXPECT_EQ(stage.pressAt(r.x + r.w / 2, r.y + r.h / 2), nullptr)
          << "level " << c.level << ": a control lies over " << p->name();
      pressed.g().run("frames 30\nrelease");
      untouched.g().run("frames 30\nrelease");
    }
    const world::Piece& other = *untouched.world().vehicle(kind).chassis;
    EXPECT_EQ(chassis.x(), other.x()) << "level " << c.level;
    EXPECT_EQ(chassis.y(), other.y()) << "level " << c.level;
    EXPECT_EQ(chassis.rotation(), other.rotation()) << "level " << c.level;
    EXPECT_EQ(pressed.run().standing(), untouched.run().standing());
  }
}

}  // namespace
}  // namespace stuntline::testing
