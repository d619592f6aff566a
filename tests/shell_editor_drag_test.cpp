// Dragging on the editor's course: a piece pressed is dragged along the grid
// until the pointer goes up, one undo step a drag, by the mouse or a finger;
// the picked piece is outlined on the canvas.
#include <gtest/gtest.h>

#include "game_harness.hpp"

namespace stuntline::testing {
namespace {

constexpr float kViewTop = -250;  // world y = screen y + 250 at no scroll

class EditorDragTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_.run("wait 7000\ntap editorb");
    ASSERT_EQ(g_.label(), "editor");
    ed_ = g_.game().editorScreen();
    ASSERT_NE(ed_, nullptr);
    for (int i = 0; i < 20 && stage().screen()->get("ed_piece").text() != "TARGET"; ++i)
      g_.run("tap ed_next");
    ASSERT_EQ(stage().screen()->get("ed_piece").text(), "TARGET");
  }
  runtime::Stage& stage() { return g_.rt().stage(); }
  const editor::CoursePiece& last() { return ed_->course().pieces().back(); }
  std::pair<double, double> at(int id) {
    const editor::CoursePiece* p = ed_->course().find(id);
    return p != nullptr ? std::pair{p->x, p->y} : std::pair{-1.0, -1.0};
  }
  HeadlessGame g_;
  shell::EditorScreen* ed_ = nullptr;
};

TEST_F(EditorDragTest, APieceJustPlacedSlidesWithThePointerAndUndoesInOneStep) {
  const std::size_t before = ed_->course().pieces().size();
  stage().pressAt(300, 200);  // world (300, 450)
  const int id = last().id;
  EXPECT_EQ(at(id), (std::pair{300.0, 450.0}));
  EXPECT_TRUE(ed_->dragging());
  // Every step lands on the grid, whatever the pointer's own position.
  const struct {
    float x, y;
    double wx, wy;
  } steps[] = {{313, 204, 310, 450}, {343, 214, 340, 460}, {417, 161, 420, 410}};
  for (const auto& s : steps) {
    stage().moveTo(s.x, s.y);
    EXPECT_EQ(at(id), (std::pair{s.wx, s.wy})) << s.x << "," << s.y;
  }
  g_.run("release");
  EXPECT_FALSE(ed_->dragging());
  // A drag after the release moves nothing.
  stage().moveTo(600, 100);
  EXPECT_EQ(at(id), (std::pair{420.0, 410.0}));
  g_.run("tap ed_undo");
  EXPECT_EQ(at(id), (std::pair{300.0, 450.0}));  // the whole drag, back in one step
  g_.run("tap ed_undo");
  EXPECT_EQ(ed_->course().pieces().size(), before);  // then the placing
  g_.run("tap ed_redo\ntap ed_redo");
  EXPECT_EQ(at(id), (std::pair{420.0, 410.0}));
}

TEST_F(EditorDragTest, InMoveAPieceIsGrabbedWhereItWasPressed) {
  stage().pressAt(340, 210);
  g_.run("release\ntap ed_move");
  const int id = last().id;
  ASSERT_EQ(at(id), (std::pair{340.0, 460.0}));
  // Pressed off its middle: it keeps that grip, no jump to the pointer.
  ASSERT_NE(stage().pressAt(345, 212), nullptr);
  EXPECT_EQ(ed_->picked(), id);
  EXPECT_EQ(at(id), (std::pair{340.0, 460.0}));
  stage().moveTo(405, 262);
  EXPECT_EQ(at(id), (std::pair{400.0, 510.0}));
  stage().moveTo(452, 239);
  EXPECT_EQ(at(id), (std::pair{450.0, 490.0}));
  g_.run("release\ntap ed_undo");
  EXPECT_EQ(at(id), (std::pair{340.0, 460.0}));
  g_.run("tap ed_redo");
  EXPECT_EQ(at(id), (std::pair{450.0, 490.0}));
  // A tap on the picked piece, not dragged, still moves it to the tap.
  stage().pressAt(456, 241);
  EXPECT_EQ(ed_->picked(), id);
  g_.run("release");
  EXPECT_EQ(at(id), (std::pair{460.0, 490.0}));
  // A press beside every piece moves the picked one there, as a tap did.
  stage().pressAt(600, 100);
  g_.run("release");
  EXPECT_EQ(at(id), (std::pair{600.0, 350.0}));
}

TEST_F(EditorDragTest, AFingerDragsItsOwnPieceAndTheMouseLeavesItAlone) {
  stage().pressAt(300, 200, 0);  // finger 0 places and holds it
  const int id = last().id;
  stage().moveTo(500, 150);  // the mouse holds nothing: no drag of its own
  EXPECT_EQ(at(id), (std::pair{300.0, 450.0}));
  stage().moveTo(352, 188, 0);
  EXPECT_EQ(at(id), (std::pair{350.0, 440.0}));
  stage().lift(0);
  EXPECT_FALSE(ed_->dragging());
  g_.run("tap ed_undo");
  EXPECT_EQ(at(id), (std::pair{300.0, 450.0}));
}

TEST_F(EditorDragTest, ADragEndsWhenItsCourseIsReplacedOrAnotherEditComes) {
  stage().pressAt(300, 200, 0);  // finger 0 drags a target just placed
  g_.run("tap ed_new");          // the mouse starts a new course meanwhile
  EXPECT_FALSE(ed_->dragging());
  const std::string fresh = ed_->course().toLevelJson();
  stage().moveTo(500, 100, 0);
  stage().lift(0);
  EXPECT_EQ(ed_->course().toLevelJson(), fresh);  // the new course is untouched
  EXPECT_FALSE(ed_->course().canUndo());
  // An undo by another pointer in the middle of a drag ends the drag first.
  stage().pressAt(300, 200, 0);
  const int id = last().id;
  stage().moveTo(352, 188, 0);
  g_.run("tap ed_undo");
  EXPECT_EQ(at(id), (std::pair{300.0, 450.0}));
  stage().moveTo(500, 100, 0);
  EXPECT_EQ(at(id), (std::pair{300.0, 450.0}));
  stage().lift(0);
}

TEST_F(EditorDragTest, TheStartIsDraggedInStart) {
  g_.run("tap ed_start");
  stage().pressAt(200, 150);
  const auto start = ed_->course().start();
  EXPECT_EQ(start.x, 200);
  EXPECT_EQ(start.y, 400);
  stage().moveTo(263, 131);
  g_.run("release");
  EXPECT_EQ(ed_->course().start().x, 260);
  EXPECT_EQ(ed_->course().start().y, 380);
  g_.run("tap ed_undo");
  EXPECT_EQ(ed_->course().start().x, 200);
}

TEST_F(EditorDragTest, ThePickedPieceIsOutlinedAndTheOutlineFollowsIt) {
  runtime::Node& outline = stage().screen()->get("ed_pick");
  EXPECT_FALSE(outline.visible());
  stage().pressAt(300, 200);
  auto around = [&](double wx, double wy) {
    const runtime::Rect r = outline.screenBounds();
    const float sx = static_cast<float>(wx - ed_->scroll()), sy = static_cast<float>(wy + kViewTop);
    return outline.visible() && r.contains(sx, sy) && r.w > 8 && r.h > 8 && r.w < 200 && r.h < 200;
  };
  EXPECT_TRUE(around(300, 450));
  stage().moveTo(500, 100);
  EXPECT_TRUE(around(500, 350));
  EXPECT_FALSE(around(300, 450));
  g_.run("release");
  // Each bar lies along one side of it.
  const runtime::Rect box = outline.screenBounds();
  const runtime::Rect top = stage().screen()->get("ed_pick_top").screenBounds();
  const runtime::Rect right = stage().screen()->get("ed_pick_right").screenBounds();
  EXPECT_EQ(top.y, box.y);
  EXPECT_EQ(top.w, box.w);
  EXPECT_EQ(right.x + right.w, box.x + box.w);
  EXPECT_EQ(right.h, box.h);
  g_.run("tap ed_delete");
  EXPECT_FALSE(outline.visible());
}

TEST(CourseGesture, EditsInAGestureUndoAsOneStepAndNoneWhenNothingChanged) {
  editor::Course c(1);
  const int id = c.place("pointnm", 100, 100);
  c.beginGesture();
  c.move(id, 150, 100);
  c.move(id, 200, 120);
  c.endGesture();
  ASSERT_TRUE(c.undo());
  EXPECT_EQ(c.find(id)->x, 100);
  ASSERT_TRUE(c.redo());
  EXPECT_EQ(c.find(id)->x, 200);
  ASSERT_TRUE(c.undo());
  ASSERT_TRUE(c.undo());  // the placing
  EXPECT_FALSE(c.canUndo());
  ASSERT_TRUE(c.redo());
  // A gesture that ends where it began is no step; redo stays.
  c.beginGesture();
  c.move(id, 300, 300);
  c.move(id, 100, 100);
  c.endGesture();
  EXPECT_TRUE(c.canRedo());
  // An undo in the middle of a gesture ends it first, then undoes it whole.
  c.beginGesture();
  c.move(id, 400, 400);
  ASSERT_TRUE(c.undo());
  EXPECT_EQ(c.find(id)->x, 100);
  c.move(id, 500, 500);  // outside any gesture: a step of its own
  ASSERT_TRUE(c.undo());
  EXPECT_EQ(c.find(id)->x, 100);
}

}  // namespace
}  // namespace stuntline::testing
