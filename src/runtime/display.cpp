#include "runtime/display.hpp"

#include <algorithm>
#include <cassert>

namespace stuntline::runtime {

Node::Node(NodeKind kind, std::string name) : kind_(kind), name_(std::move(name)) {}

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

bool Node::extra() const {
  for (const Node* n = this; n != nullptr; n = n->parent_)
    if (n->extra_) return true;
  return false;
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

Node& Node::addChild(std::unique_ptr<Node> child) {
  child->parent_ = this;
  child->setObserver(observer_);
  children_.push_back(std::move(child));
  return *children_.back();
}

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
void collectVisible(const Node& n, bool extras, std::vector<std::string>& out) {
  if (!n.visible() || (!extras && n.extra())) return;
  if (!n.name().empty()) out.push_back(n.name());
  for (const auto& c : n.children()) collectVisible(*c, extras, out);
}
}  // namespace

std::vector<std::string> visibleControls(const Screen& screen, bool extras) {
  std::vector<std::string> out;
  collectVisible(screen.root(), extras, out);
  return out;
}

void Stage::show(std::unique_ptr<Screen> screen) {
  held_.clear();
  modal_ = nullptr;
  if (screen_) {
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

PressResult Stage::pressNamed(const std::string& name) {
  Node* node = pressable(name);
  if (node == nullptr) return PressResult::Ignored;
  // Noted before the handler runs: a handler that changes screens forgets it again.
  held_.push_back(node);
  node->press();
  return PressResult::Delivered;
}

namespace {
Node* topButtonAt(Node& node, float x, float y) {
  if (!node.visible()) return nullptr;
  // Later children draw on top, so they are hit first.
  for (auto it = node.children().rbegin(); it != node.children().rend(); ++it)
    if (Node* hit = topButtonAt(**it, x, y)) return hit;
  if (node.kind() == NodeKind::Button && node.screenBounds().contains(x, y)) return &node;
  return nullptr;
}
}  // namespace

Node* Stage::pressAt(float x, float y) {
  if (!screen_) return nullptr;
  Node* hit = topButtonAt(screen_->root(), x, y);
  // Under a modal panel only its own buttons take presses; the panel covers the rest.
  if (hit != nullptr && modal_ != nullptr && !hit->within(*modal_)) return nullptr;
  if (hit == nullptr) return nullptr;
  held_.push_back(hit);
  hit->press();
  return hit;
}

bool Stage::held(const Node& node) const {
  return std::find(held_.begin(), held_.end(), &node) != held_.end();
}

void Stage::setObserver(DisplayObserver* observer) {
  observer_ = observer;
  if (screen_) screen_->root().setObserver(observer);
}

}  // namespace stuntline::runtime
