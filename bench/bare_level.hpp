// The bare physics engine building a level's bodies, fixtures and joints
// the way the level world does, without the wrapper: the baseline the world
// benchmarks compare against.
#pragma once

#include <box2d/box2d.h>

#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "world/level_data.hpp"
#include "world/polygon_check.hpp"
#include "world/shapes/outlines.hpp"

namespace stuntline::bench {

/// The engine-side description of one level, made from the parsed data:
/// body and fixture settings, each piece's outline polygons in its own
/// pixels with the placement's scale and skew. Building it does the work the
/// engine side of any wrapper must also do: each vertex mapped by the
/// placement, turned into metres and checked (the engine aborts on a bad
/// polygon), then the engine's own shape set-up, bodies, fixtures and joints.
struct BareLevel {
  struct Body {
    b2BodyDef def;
    b2FixtureDef fixture;  ///< shared settings; `shape` set per fixture
    std::vector<std::span<const world::shapes::Point>> polygons;  ///< the piece's own pixels
    float a = 1, b = 0, c = 0, d = 1;  ///< the placement's scale and skew
    float radius = 0;                  ///< pixels; > 0: one circle instead of polygons
    bool sharesBody = false;           ///< a fixed sensor: on the one shared static body
  };
  b2Vec2 gravity;
  std::vector<Body> bodies;
  std::vector<world::JointData> joints;
  std::vector<std::pair<int, int>> jointBodies;
  std::map<std::string, int> index;  ///< body index by piece name
  float scale = 60;
  world::WorldSettings settings;

  /// `data` must outlive this (placement outlines are read from it).
  explicit BareLevel(const world::LevelData& data) : settings(data.settings) {
    constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
    scale = settings.scale;
    gravity.Set(settings.gravityX, settings.gravityY);
    for (const world::PieceData& p : data.pieces) {
      Body b;
      const world::PieceSettings& s = p.physics;
      b.def.type = s.type == world::BodyKind::Static      ? b2_staticBody
                   : s.type == world::BodyKind::Kinematic ? b2_kinematicBody
                                                          : b2_dynamicBody;
      b.def.position.Set(p.x / scale, p.y / scale);
      b.def.angle = p.rotation * kDegToRad;
      b.def.linearVelocity.Set(s.velocityX, s.velocityY);
      b.def.angularVelocity = s.angularVelocity;
      b.def.linearDamping = s.linearDamping;
      b.def.angularDamping = s.angularDamping;
      b.def.allowSleep = s.allowSleep;
      b.def.awake = s.awake;
      b.def.fixedRotation = s.fixedRotation;
      b.def.gravityScale = s.gravityScale;
      b.fixture.density = s.density;
      b.fixture.friction = s.friction;
      b.fixture.restitution = s.restitution;
      b.fixture.isSensor = s.sensor;
      b.fixture.filter.categoryBits = s.category;
      b.fixture.filter.maskBits = s.mask;
      b.fixture.filter.groupIndex = s.group;
      b.a = p.scaleX;
      b.b = std::tan(p.skewX * kDegToRad) * p.scaleY;
      b.c = std::tan(p.skewY * kDegToRad) * p.scaleX;
      b.d = p.scaleY;
      b.sharesBody = s.type == world::BodyKind::Static && s.sensor;
      const world::shapes::ClassOutline* cls = world::shapes::findOutline(p.cls);
      if (cls->isCircle() && p.outline.empty()) {
        b.radius = cls->radius * (std::abs(p.scaleX) + std::abs(p.scaleY)) / 2;
      } else if (!p.outline.empty()) {
        for (const auto& poly : p.outline) b.polygons.emplace_back(poly);
      } else {
        for (const auto& poly : cls->polygons) b.polygons.push_back(poly);
      }
      if (!p.name.empty()) index[p.name] = static_cast<int>(bodies.size());
      bodies.push_back(std::move(b));
    }
    for (const world::JointData& j : data.joints) {
      joints.push_back(j);
      jointBodies.emplace_back(index.at(j.pieceA), index.at(j.pieceB));
    }
  }

  /// Creates the world with every body, fixture and joint. `made` receives
  /// each piece's body (the shared one for fixed sensors).
  std::unique_ptr<b2World> build(std::vector<b2Body*>& made) const {
    constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
    auto w = std::make_unique<b2World>(gravity);
    w->SetAllowSleeping(settings.allowSleeping);
    made.clear();
    made.reserve(bodies.size());
    b2Vec2 pts[16];
    b2Body* sensors = nullptr;  // fixed sensors share one static body, as in the level world
    for (const Body& b : bodies) {
      b2Body* body = nullptr;
      b2Transform placed;
      placed.Set(b.def.position, b.def.angle);
      if (b.sharesBody) {
        if (sensors == nullptr) {
          b2BodyDef fixed;
          sensors = w->CreateBody(&fixed);
        }
        body = sensors;
      } else {
        body = w->CreateBody(&b.def);
      }
      b2FixtureDef fd = b.fixture;
      if (b.radius > 0) {
        b2CircleShape circle;
        circle.m_radius = b.radius / scale;
        if (b.sharesBody) circle.m_p = b2Mul(placed, circle.m_p);
        if (circle.m_radius > b2_linearSlop) {
          fd.shape = &circle;
          body->CreateFixture(&fd);
        }
      }
      for (const auto& poly : b.polygons) {
        int n = 0;
        for (const world::shapes::Point& q : poly)
          if (n < 16)
            pts[n++].Set((b.a * q.x + b.b * q.y) / scale, (b.c * q.x + b.d * q.y) / scale);
        n = world::physicsReadyPolygon(pts, n);
        if (n == 0) continue;
        b2PolygonShape shape;
        shape.Set(pts, n);
        if (b.sharesBody) {
          for (int i = 0; i < shape.m_count; ++i) {
            shape.m_vertices[i] = b2Mul(placed, shape.m_vertices[i]);
            shape.m_normals[i] = b2Mul(placed.q, shape.m_normals[i]);
          }
          shape.m_centroid = b2Mul(placed, shape.m_centroid);
        }
        fd.shape = &shape;
        body->CreateFixture(&fd);
      }
      made.push_back(body);
    }
    for (std::size_t i = 0; i < joints.size(); ++i) {
      const world::JointData& j = joints[i];
      b2Body* a = made[jointBodies[i].first];
      b2Body* b = made[jointBodies[i].second];
      const b2Vec2 anchor(j.x / scale, j.y / scale);
      switch (j.kind) {
        case world::JointKind::Wheel: {
          b2WheelJointDef def;
          b2Vec2 axis(j.axisX, j.axisY);
          axis.Normalize();
          def.Initialize(a, b, anchor, axis);
          def.collideConnected = j.collideConnected;
          b2LinearStiffness(def.stiffness, def.damping, j.frequency, j.dampingRatio, a, b);
          def.enableLimit = j.enableLimit;
          def.lowerTranslation = j.lower / scale;
          def.upperTranslation = j.upper / scale;
          w->CreateJoint(&def);
          break;
        }
        case world::JointKind::Weld: {
          b2WeldJointDef def;
          def.Initialize(a, b, anchor);
          def.collideConnected = j.collideConnected;
          if (j.frequency > 0)
            b2AngularStiffness(def.stiffness, def.damping, j.frequency, j.dampingRatio, a, b);
          w->CreateJoint(&def);
          break;
        }
        case world::JointKind::Revolute: {
          b2RevoluteJointDef def;
          def.Initialize(a, b, anchor);
          def.collideConnected = j.collideConnected;
          def.enableLimit = j.enableLimit;
          def.lowerAngle = j.lower * kDegToRad;
          def.upperAngle = j.upper * kDegToRad;
          w->CreateJoint(&def);
          break;
        }
      }
    }
    return w;
  }
};

/// The forward control as level play applies it: push until faster than 7 m/s.
inline void driveForward(b2Body& chassis) {
  if (chassis.GetLinearVelocity().x > 7)
    chassis.ApplyLinearImpulseToCenter(b2Vec2(0, 0), true);
  else
    chassis.ApplyLinearImpulseToCenter(b2Vec2(7, 0), true);
}

}  // namespace stuntline::bench
