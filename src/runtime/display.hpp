#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/signal.hpp"

namespace stuntline::runtime {

/// Width and height of the design area every layout is authored in (pixels, y down).
inline constexpr float kDesignWidth = 800.0f;
inline constexpr float kDesignHeight = 480.0f;

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  bool contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
  bool overlaps(const Rect& o) const {
    return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
  }
};

enum class NodeKind { Container, Button, Text, Picture, Clip, World };

/// Which extension of the game placed a control on one of its screens: none
/// (the game's own), the screens' (the pause button and panel, the crash
/// banner, the settings and levels routes; `"extra": true` in a layout) or
/// the ride's (the progress line, the first-ride hints, the best runs;
/// `"extra": "ride"`). A driver traces each only when asked for it.
enum class Extension : unsigned char { None, Screens, Ride };

/// Drawn content that a World node carries (a level world). The display tree
/// only holds it; the renderer knows the concrete type.
class WorldView {
 public:
  virtual ~WorldView() = default;
};

class Node;
class Screen;

/// Told about every screen entry and every visible change of the shown screen's controls.
class DisplayObserver {
 public:
  virtual ~DisplayObserver() = default;
  virtual void onScreen(const Screen& screen) = 0;
  virtual void onVisibility(const Node& node, bool visible) = 0;
  virtual void onText(const Node& node, const std::string& text) = 0;
};

/// One control of a screen: a button, a text, a picture, a clip or a container.
/// Positions are relative to the parent, in design-area pixels.
class Node {
 public:
  Node(NodeKind kind, std::string name);
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  NodeKind kind() const { return kind_; }
  const std::string& name() const { return name_; }
  /// The art (symbol class) this control is drawn with.
  const std::string& art() const { return art_; }
  void setArt(std::string art) { art_ = std::move(art); }

  float x() const { return x_; }
  float y() const { return y_; }
  float width() const { return w_; }
  float height() const { return h_; }
  void setPosition(float x, float y) {
    x_ = x;
    y_ = y;
  }
  void setSize(float w, float h) {
    w_ = w;
    h_ = h;
  }
  /// Bounds on the stage: own position plus every ancestor's.
  Rect screenBounds() const;

  bool visible() const { return visible_; }
  void setVisible(bool visible);
  void show() { setVisible(true); }
  void hide() { setVisible(false); }
  /// Visible itself and through every ancestor.
  bool shownOnStage() const;

  /// How opaque the control and everything in it are drawn, 0 (not at all)
  /// to 1 (as placed): a fade. Drawing only: a control faded out is still
  /// shown, pressable and traced as shown.
  float opacity() const { return opacity_; }
  void setOpacity(float opacity) { opacity_ = opacity < 0 ? 0 : opacity > 1 ? 1 : opacity; }

  /// A control that an extension of the game places on a screen of its own
  /// (a pause button on a level screen). Such controls, and everything in
  /// them, are left out of the driver's trace and state unless it asks for them.
  void setExtra(bool extra) { extension_ = extra ? Extension::Screens : Extension::None; }
  void setExtension(Extension extension) { extension_ = extension; }
  /// This control or one of its ancestors is an extension's.
  bool extra() const { return extension() != Extension::None; }
  /// The extension that placed this control or its nearest ancestor placed by one.
  Extension extension() const;
  /// `ancestor` is this control or holds it.
  bool within(const Node& ancestor) const;

  const std::string& text() const { return text_; }
  void setText(std::string_view text);

  /// A button's press handler; one at a time, replaced by the next.
  void setPressHandler(std::function<void()> handler) { press_ = std::move(handler); }
  void clearPressHandler() { press_ = nullptr; }
  bool hasPressHandler() const { return static_cast<bool>(press_); }
  /// Calls the press handler, if any (a copy, so the handler may clear itself).
  void press();

  WorldView* worldView() const { return world_; }
  void setWorldView(WorldView* view) { world_ = view; }

  Node& addChild(std::unique_ptr<Node> child);
  const std::vector<std::unique_ptr<Node>>& children() const { return children_; }
  Node* parent() const { return parent_; }
  /// Depth-first search of this node and its descendants.
  Node* find(const std::string& name);
  const Node* find(const std::string& name) const;

  void setObserver(DisplayObserver* observer);

 private:
  NodeKind kind_;
  std::string name_;
  std::string art_;
  float x_ = 0, y_ = 0, w_ = 0, h_ = 0;
  bool visible_ = true;
  Extension extension_ = Extension::None;
  float opacity_ = 1;
  std::string text_;
  std::function<void()> press_;
  WorldView* world_ = nullptr;
  Node* parent_ = nullptr;
  DisplayObserver* observer_ = nullptr;
  std::vector<std::unique_ptr<Node>> children_;
};

/// A screen: its label and the controls placed on it, built afresh on every entry.
class Screen {
 public:
  explicit Screen(std::string label);
  const std::string& label() const { return label_; }
  Node& root() { return root_; }
  const Node& root() const { return root_; }
  Node* find(const std::string& name) { return root_.find(name); }
  /// Required control: asserts in debug builds when the layout lacks it.
  Node& get(const std::string& name);
  /// The screen owns `view` (its level world) and destroys it with itself.
  WorldView& adopt(std::unique_ptr<WorldView> view);

 private:
  std::string label_;
  Node root_;
  std::vector<std::unique_ptr<WorldView>> owned_;
};

/// Names of the screen's visible controls, depth first in placing order;
/// the controls of extensions (Node::extra) only when `extras` is set.
std::vector<std::string> visibleControls(const Screen& screen, bool extras);
/// The same, with the controls of the screens' extensions and of the ride's
/// each listed only when asked for.
std::vector<std::string> visibleControls(const Screen& screen, bool screens, bool ride);

/// Result of a pointer press.
enum class PressResult { Delivered, Ignored };

/// Who presses a control: the mouse, or one finger of a touch screen (a
/// small number from 0), or another source of presses of its own (a held
/// key). Each is a pointer of its own.
using PointerId = int;
inline constexpr PointerId kMouse = -1;

/// The display: the one shown screen and the pointers pressing its controls.
///
/// Every pointer holds the controls it pressed until it goes up. The mouse
/// going up is a release anywhere: every control held, by whatever pointer,
/// is let go and the release signal fires. Any other pointer going up
/// (`lift`) lets go of the controls it pressed that no other pointer still
/// holds, and of nothing else.
class Stage {
 public:
  Stage() = default;
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  Screen* screen() { return screen_.get(); }
  const Screen* screen() const { return screen_.get(); }
  /// Shows `screen` in place of the current one. The old screen is kept
  /// until `collect()` so a handler running on it can finish safely. Its
  /// controls are no longer drawn held; what their presses started still
  /// ends when their pointers go up.
  void show(std::unique_ptr<Screen> screen);
  /// Frees screens that were replaced; call between events.
  void collect() { retired_.clear(); }

  /// Press by `pointer` on the named control of the shown screen. A hidden
  /// or absent control, or one that is not a button, reaches nothing.
  PressResult pressNamed(const std::string& name, PointerId pointer = kMouse);
  /// The control a press on `name` would reach, or nullptr.
  Node* pressable(const std::string& name);
  /// Press by `pointer` at a design-area point: the topmost shown button
  /// under it. Returns the control pressed, or nullptr.
  Node* pressAt(float x, float y, PointerId pointer = kMouse);
  /// Where the last press landed, in design-area pixels: the point given to
  /// pressAt, or the middle of the control pressed by name.
  struct Point {
    float x = 0, y = 0;
  };
  Point lastPress() const { return lastPress_; }
  /// The pointer of the last press delivered.
  PointerId lastPointer() const { return lastPointer_; }
  /// A pointer that is down moves to a design-area point (a drag): the move
  /// listeners hear of it; no control is pressed or let go by it. A pointer
  /// holding nothing moves unheard.
  void moveTo(float x, float y, PointerId pointer = kMouse);
  struct Move {
    PointerId pointer = kMouse;
    Point at;
  };
  Signal<const Move&>& moveSignal() { return moved_; }
  /// The mouse goes up anywhere (or every pointer counts as up at once):
  /// every held control is let go, then every release listener runs.
  void release();
  /// `pointer` goes up: each control it held that no other pointer holds is let go.
  void lift(PointerId pointer);
  /// Whether `node` is held by some pointer (drawn pressed).
  bool held(const Node& node) const;
  /// Whether `pointer` holds any control.
  bool holding(PointerId pointer) const;
  /// Fires when the pointer goes up anywhere (`release`).
  Signal<>& releaseSignal() { return release_; }
  /// For a press handler: fires once when the press being delivered ends,
  /// that is when its control is let go (see above). Outside a press
  /// handler, the release signal.
  Signal<>& pressEnd();
  /// Raised when a press reaches a button with a press handler, just before
  /// the handler runs (a click to hear).
  Signal<const Node&>& pressSignal() { return pressed_; }

  /// While a modal control is set (a panel over the screen), presses reach
  /// only the buttons inside it; every other control is as if hidden. A new
  /// screen clears it.
  void setModal(const Node* modal) { modal_ = modal; }
  const Node* modal() const { return modal_; }

  void setObserver(DisplayObserver* observer);
  DisplayObserver* observer() const { return observer_; }

 private:
  // A control held by one or more pointers, and what waits for it to be let go.
  struct Hold {
    const Node* node = nullptr;  // null once its screen was replaced
    std::vector<PointerId> pointers;
    std::unique_ptr<Signal<>> end;  // made when a press handler asks for it
  };
  void press(Node& node, PointerId pointer);
  static std::unique_ptr<Hold> take(std::vector<std::unique_ptr<Hold>>& from, std::size_t i);
  std::unique_ptr<Hold> take(std::size_t i) { return take(holds_, i); }
  /// Runs what waits for the end of a hold taken out of `holds_`, then keeps it for reuse.
  void end(std::unique_ptr<Hold> hold);
  void recycle(std::unique_ptr<Hold> hold);

  std::unique_ptr<Screen> screen_;
  std::vector<std::unique_ptr<Screen>> retired_;
  std::vector<std::unique_ptr<Hold>> holds_;  // in the order they began
  std::vector<std::unique_ptr<Hold>> spare_;  // ended, kept for reuse
  const Node* delivering_ = nullptr;          // the control whose press handler runs
  const Node* modal_ = nullptr;
  Point lastPress_;
  PointerId lastPointer_ = kMouse;
  Signal<const Move&> moved_;
  Signal<> release_;
  Signal<const Node&> pressed_;
  DisplayObserver* observer_ = nullptr;
};

}  // namespace stuntline::runtime
