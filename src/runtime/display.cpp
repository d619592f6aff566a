/*
 * Keeps the tree of controls for the shown screen and turns pointer presses into handler calls. A
 * press, by name or by point, is resolved to a visible button and recorded as a hold before that
 * button's handler runs. The hold ends when its last pointer lifts or on a release, which runs
 * whatever was attached through `pressEnd()`. Changes to visibility and text go to one observer,
 * whose pointer is copied into every node of the shown tree.
 */
#include "runtime/display.hpp"

#include <algorithm>
#include <cassert>
#include <utility>

namespace stuntline::runtime {

Node::Node(NodeKind kind, std::string name) : kind_(kind), name_(std::move(name)) {}

// Adds up the offsets of all ancestors; the size stays the node's own. A button at (10, 5) in a
// container at (100, 50) gives (110, 55).
Rect Node::screenBounds() const {
  Rect r{x_, y_, w_, h_};
  for (const Node* p = parent_; p != nullptr; p = p->parent_) {
    r.x += p->x_;
    r.y += p->y_;
  }
  return r;
}

void Node::setVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  if (observer_ != nullptr) observer_->onVisibility(*this, visible);
}

bool Node::shownOnStage() const {
  for (const Node* n = this; n != nullptr; n = n->parent_)
    if (!n->visible_) return false;
  return true;
}

// The nearest mark wins: a Ride control inside a Screens panel counts as Ride. Setting None on a
// control does not free it from an ancestor's mark.
Extension Node::extension() const {
  for (const Node* n = this; n != nullptr; n = n->parent_)
    if (n->extension_ != Extension::None) return n->extension_;
  return Extension::None;
}

bool Node::within(const Node& ancestor) const {
  for (const Node* n = this; n != nullptr; n = n->parent_)
    if (n == &ancestor) return true;
  return false;
}

void Node::setText(std::string_view text) {
  if (text_ == text) return;
  text_.assign(text);
  if (observer_ != nullptr) observer_->onText(*this, text_);
}

void Node::press() {
  if (!press_) return;
  auto handler = press_;
  handler();
}

// `child` must not be null. The returned reference survives later additions, since the vector
// moves only the owning pointers, not the nodes.
Node& Node::addChild(std::unique_ptr<Node> child) {
  child->parent_ = this;
  child->setObserver(observer_);
  children_.push_back(std::move(child));
  return *children_.back();
}

// With duplicate names the first in placing order wins, and a parent comes before its children.
Node* Node::find(const std::string& name) {
  if (name_ == name) return this;
  for (auto& c : children_)
    if (Node* n = c->find(name)) return n;
  return nullptr;
}

const Node* Node::find(const std::string& name) const {
  return const_cast<Node*>(this)->find(name);
}

void Node::setObserver(DisplayObserver* observer) {
  observer_ = observer;
  for (auto& c : children_) c->setObserver(observer);
}

Screen::Screen(std::string label) : label_(std::move(label)), root_(NodeKind::Container, "") {}

Node& Screen::get(const std::string& name) {
  Node* n = find(name);
  assert(n != nullptr && "control missing from the screen layout");
  return *n;
}

WorldView& Screen::adopt(std::unique_ptr<WorldView> view) {
  owned_.push_back(std::move(view));
  return *owned_.back();
}

namespace {
// A node that is hidden or filtered out takes its whole subtree with it, so a Ride control inside
// a Screens panel is missing when `screens` is false, even if `ride` is true. An unnamed node is
// not listed, but its children still are.
void collectVisible(const Node& n, bool screens, bool ride, std::vector<std::string>& out) {
  if (!n.visible()) return;
  const Extension e = n.extension();
  if ((e == Extension::Screens && !screens) || (e == Extension::Ride && !ride)) return;
  if (!n.name().empty()) out.push_back(n.name());
  for (const auto& c : n.children()) collectVisible(*c, screens, ride, out);
}
}  // namespace

std::vector<std::string> visibleControls(const Screen& screen, bool extras) {
  return visibleControls(screen, extras, extras);
}

std::vector<std::string> visibleControls(const Screen& screen, bool screens, bool ride) {
  std::vector<std::string> out;
  collectVisible(screen.root(), screens, ride, out);
  return out;
}

void Stage::show(std::unique_ptr<Screen> screen) {
  // The old screen's controls are no longer held; a hold that something
  // waits on stays until its pointers go up, so its press still ends.
  for (std::size_t i = 0; i < holds_.size();) {
    if (holds_[i]->end && !holds_[i]->end->empty()) {
      // Nulled because the old node will be freed, and a later node could get the same address and
      // seem held.
      holds_[i++]->node = nullptr;
      continue;
    }
    // `take` closes the gap, so the next hold now sits at `i` and the index must not advance.
    recycle(take(i));
  }
  modal_ = nullptr;
  if (screen_) {
    // A handler still running on the old screen may change its controls; those changes are no
    // longer reported.
    screen_->root().setObserver(nullptr);
    retired_.push_back(std::move(screen_));
  }
  screen_ = std::move(screen);
  if (!screen_) return;
  screen_->root().setObserver(observer_);
  if (observer_ != nullptr) observer_->onScreen(*screen_);
}

Node* Stage::pressable(const std::string& name) {
  if (!screen_ || name.empty()) return nullptr;
  Node* node = screen_->find(name);
  if (node == nullptr || node->kind() != NodeKind::Button || !node->shownOnStage()) return nullptr;
  if (modal_ != nullptr && !node->within(*modal_)) return nullptr;
  return node;
}

PressResult Stage::pressNamed(const std::string& name, PointerId pointer) {
  Node* node = pressable(name);
  if (node == nullptr) return PressResult::Ignored;
  const Rect b = node->screenBounds();
  // Set before the press so that the handler can already read it.
  lastPress_ = {b.x + b.w / 2, b.y + b.h / 2};
  press(*node, pointer);
  return PressResult::Delivered;
}

void Stage::press(Node& node, PointerId pointer) {
  lastPointer_ = pointer;
  // Noted before the handler runs: a handler that changes screens forgets it again.
  auto it = std::find_if(holds_.begin(), holds_.end(),
                         [&](const std::unique_ptr<Hold>& h) { return h->node == &node; });
  Hold* hold = nullptr;
  if (it != holds_.end()) {
    hold = it->get();
  } else {
    // Holds are kept for reuse, so pressing and letting go allocates nothing once warm.
    holds_.push_back(spare_.empty() ? std::make_unique<Hold>() : take(spare_, spare_.size() - 1));
    hold = holds_.back().get();
    hold->node = &node;
  }
  if (std::find(hold->pointers.begin(), hold->pointers.end(), pointer) == hold->pointers.end())
    hold->pointers.push_back(pointer);
  // The outer value is put back afterwards, so when a handler presses another control, a later
  // `pressEnd()` in the outer handler still finds its own hold.
  const Node* outer = std::exchange(delivering_, &node);
  if (node.hasPressHandler()) pressed_.dispatch(node);
  node.press();
  delivering_ = outer;
}

std::unique_ptr<Stage::Hold> Stage::take(std::vector<std::unique_ptr<Hold>>& from, std::size_t i) {
  std::unique_ptr<Hold> hold = std::move(from[i]);
  from.erase(from.begin() + static_cast<std::ptrdiff_t>(i));
  return hold;
}

void Stage::recycle(std::unique_ptr<Hold> hold) {
  hold->node = nullptr;
  hold->pointers.clear();
  // A listener still attached after the end was told once; it is not told of a later hold.
  if (hold->end && !hold->end->empty()) hold->end.reset();
  spare_.push_back(std::move(hold));
}

// The hold has already left `holds_` when its listeners run, so they may press or release controls
// without disturbing it.
void Stage::end(std::unique_ptr<Hold> hold) {
  if (hold->end) hold->end->dispatch();
  recycle(std::move(hold));
}

// New holds join at the back while this takes from the front: with two held and a listener
// pressing a third, the count of two leaves the third. The empty check covers listeners that
// remove holds themselves.
void Stage::release() {
  // The holds there now; one a listener makes while they end stays.
  for (std::size_t n = holds_.size(); n > 0 && !holds_.empty(); --n) end(take(0));
  release_.dispatch();
}

// The search starts over each round because listeners run by `end` may change `holds_` and
// invalidate the iterator. With A held by pointers 0 and 1 and B by 0, lifting 0 ends B and leaves
// A to 1.
void Stage::lift(PointerId pointer) {
  for (;;) {
    const auto it = std::find_if(holds_.begin(), holds_.end(), [&](const std::unique_ptr<Hold>& h) {
      return std::find(h->pointers.begin(), h->pointers.end(), pointer) != h->pointers.end();
    });
    if (it == holds_.end()) return;
    std::erase((*it)->pointers, pointer);
    if ((*it)->pointers.empty()) end(take(static_cast<std::size_t>(it - holds_.begin())));
  }
}

Signal<>& Stage::pressEnd() {
  // The handler may have let go of its own control already (a release, a new
  // screen): then only a release anywhere is left to end it.
  const auto it =
      std::find_if(holds_.begin(), holds_.end(), [this](const std::unique_ptr<Hold>& h) {
        // Outside a handler `delivering_` is null and would otherwise match a hold whose node
        // `show` cleared.
        return delivering_ != nullptr && h->node == delivering_;
      });
  if (it == holds_.end()) return release_;
  Hold& hold = **it;
  if (!hold.end) hold.end = std::make_unique<Signal<>>();
  return *hold.end;
}

bool Stage::holding(PointerId pointer) const {
  return std::any_of(holds_.begin(), holds_.end(), [&](const std::unique_ptr<Hold>& h) {
    return std::find(h->pointers.begin(), h->pointers.end(), pointer) != h->pointers.end();
  });
}

namespace {
// A child is tested even where it sticks out of its parent. Texts and pictures never block a
// press; it falls through to a button beneath them.
Node* topButtonAt(Node& node, float x, float y) {
  if (!node.visible()) return nullptr;
  // Later children draw on top, so they are hit first.
  for (auto it = node.children().rbegin(); it != node.children().rend(); ++it)
    if (Node* hit = topButtonAt(**it, x, y)) return hit;
  if (node.kind() == NodeKind::Button && node.screenBounds().contains(x, y)) return &node;
  return nullptr;
}
}  // namespace

Node* Stage::pressAt(float x, float y, PointerId pointer) {
  if (!screen_) return nullptr;
  // The modal check comes after the hit test, so a button outside the panel that lies on top
  // swallows the press instead of passing it down.
  Node* hit = topButtonAt(screen_->root(), x, y);
  // Under a modal panel only its own buttons take presses; the panel covers the rest.
  if (hit != nullptr && modal_ != nullptr && !hit->within(*modal_)) return nullptr;
  if (hit == nullptr) return nullptr;
  lastPress_ = {x, y};
  press(*hit, pointer);
  return hit;
}

void Stage::moveTo(float x, float y, PointerId pointer) {
  // A hold kept across a screen change still counts, so a drag begun on the old screen goes on
  // being heard.
  if (!holding(pointer)) return;
  moved_.dispatch(Move{pointer, {x, y}});
}

bool Stage::held(const Node& node) const {
  return std::any_of(holds_.begin(), holds_.end(),
                     [&](const std::unique_ptr<Hold>& h) { return h->node == &node; });
}

void Stage::setObserver(DisplayObserver* observer) {
  observer_ = observer;
  if (screen_) screen_->root().setObserver(observer);
}

}  // namespace stuntline::runtime
