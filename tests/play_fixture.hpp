#pragma once

#include <box2d/box2d.h>

#include <algorithm>
#include <numbers>
#include <string>
#include <vector>

#include "game_harness.hpp"
#include "world/level_world.hpp"

namespace stuntline::testing {

/// A level screen entered straight from start-up, with hands-on access to its world.
class PlayFixture {
 public:
  PlayFixture(int level, bool truck, runtime::headless::Options options = {})
      : game_(options), level_(level) {
    game_.game().startLevel(level, truck);
    game_.take();
  }
  HeadlessGame& g() { return game_; }
  world::LevelWorld& world() { return *game_.game().shownWorld(); }
  play::LevelRun& run() { return game_.game().run(level_); }
  int level() const { return level_; }
  world::Piece& piece(const std::string& name) { return *world().piece(name); }

  /// Puts a piece at a point (world pixels, degrees) at rest; the drawing follows after the next step.
  void place(const std::string& name, float x, float y, float degrees = 0) {
    b2Body* b = piece(name).body();
    b->SetTransform({x / 60, y / 60}, degrees * std::numbers::pi_v<float> / 180);
    b->SetLinearVelocity({0, 0});
    b->SetAngularVelocity(0);
    b->SetAwake(true);
  }
  /// Takes a vehicle apart and lets its pieces float, so each can be placed on its own.
  void loosen(world::VehicleKind kind) {
    auto v = world().vehicle(kind);
    std::vector<world::Piece*> parts{v.chassis, v.frontWheel, v.rearWheel, v.head};
    parts.insert(parts.end(), v.riders.begin(), v.riders.end());
    for (const world::Joint* j : world().joints())
      if (std::find(parts.begin(), parts.end(), j->pieceA) != parts.end() ||
          std::find(parts.begin(), parts.end(), j->pieceB) != parts.end())
        world().removeJoint(j->name);
    for (world::Piece* p : parts)
      if (p != nullptr && p->body() != nullptr) p->body()->SetGravityScale(0);
  }
  /// Moves every piece of a vehicle far above the course, out of reach of anything.
  void park(world::VehicleKind kind, float y = -5000) {
    auto v = world().vehicle(kind);
    std::vector<world::Piece*> parts{v.chassis, v.frontWheel, v.rearWheel, v.head};
    parts.insert(parts.end(), v.riders.begin(), v.riders.end());
    float x = 0;
    for (world::Piece* p : parts)
      if (p != nullptr) place(p->name(), x += 300, y);
  }
  /// Moves a whole vehicle by (dx, dy) pixels as one rigid thing and stops every part of it.
  void shift(world::VehicleKind kind, float dx, float dy) {
    auto v = world().vehicle(kind);
    std::vector<world::Piece*> parts{v.chassis, v.frontWheel, v.rearWheel, v.head};
    parts.insert(parts.end(), v.riders.begin(), v.riders.end());
    for (world::Piece* p : parts) {
      if (p == nullptr || p->body() == nullptr) continue;
      b2Body* b = p->body();
      b->SetTransform(b->GetPosition() + b2Vec2(dx / 60, dy / 60), b->GetAngle());
      b->SetLinearVelocity({0, 0});
      b->SetAngularVelocity(0);
    }
  }
  /// The first piece of a class, in placed order.
  world::Piece* firstOf(const std::string& cls) {
    for (world::Piece* p : world().pieces())
      if (p->className() == cls) return p;
    return nullptr;
  }
  /// The centre of a piece's bounds in world pixels.
  std::pair<float, float> centre(const world::Piece& p) {
    auto r = p.screenBounds();
    auto o = world().offset();
    return {r.x + r.w / 2 - o.x, r.y + r.h / 2 - o.y};
  }
  std::vector<std::string> events(const std::string& word) {
    std::vector<std::string> out;
    for (const auto& l : game_.take())
      if (l.find(" " + word) != std::string::npos) out.push_back(l.substr(l.find(' ') + 1));
    return out;
  }

 private:
  HeadlessGame game_;
  int level_;
};

}  // namespace stuntline::testing
