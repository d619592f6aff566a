// Level worlds per level, each beside the bare physics engine doing the same
// work, so the wrapper's overhead shows as a ratio:
// - building and destroying the level world from already-parsed level data,
//   beside creating the same bodies, fixtures and joints with Box2D alone:
//   body and fixture settings and each polygon's vertices in metres are
//   prepared from the same data beforehand, so what is timed is the engine's
//   own work (shape set-up, bodies, fixtures, joints, destruction);
// - one world step with the bike driving (forward impulse each step, the
//   other vehicles' chassis static as in play), beside b2World::Step of the
//   same bodies with the same impulse.
// Every benchmark reports the median and p99 of single operations as counters.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "world/level_world.hpp"
#include "world/polygon_check.hpp"
#include "world/shapes/outlines.hpp"

namespace {

using namespace stuntline;
using Clock = std::chrono::steady_clock;
using bench::report;

constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
/// Frames driven before the world is built afresh: well before any finish.
constexpr int kFramesPerRun = 450;

double microsSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

/// Level N as parsed from its file; read before timing starts.
world::LevelData parsed(int level) {
  return world::loadLevelData(STUNTLINE_BENCH_ASSET_DIR, level);
}

/// The engine-side description of one level: body definitions with their
/// fixture shapes and the joints, made from the parsed data the way the
/// level world makes them, but ahead of time, so that building it afterwards
/// is nothing but engine calls.
struct BareLevel {
  struct Body {
    b2BodyDef def;
    b2FixtureDef fixture;                       ///< shared settings; `shape` set per fixture
    std::vector<std::vector<b2Vec2>> polygons;  ///< metres, ready for b2PolygonShape::Set
    float radius = 0;                           ///< metres; > 0: one circle instead of polygons
  };
  b2Vec2 gravity;
  std::vector<Body> bodies;
  std::vector<world::JointData> joints;
  std::vector<std::pair<int, int>> jointBodies;
  std::map<std::string, int> index;  ///< body index by piece name
  float scale = 60;
  world::WorldSettings settings;

  explicit BareLevel(const world::LevelData& data) : settings(data.settings) {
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

      const world::shapes::ClassOutline* cls = world::shapes::findOutline(p.cls);
      if (cls->isCircle() && p.outline.empty()) {
        b.radius = cls->radius * (std::abs(p.scaleX) + std::abs(p.scaleY)) / 2 / scale;
      } else {
        const float kx = std::tan(p.skewX * kDegToRad);
        const float ky = std::tan(p.skewY * kDegToRad);
        auto add = [&](std::span<const world::shapes::Point> poly) {
          std::vector<b2Vec2> pts;
          for (const world::shapes::Point& q : poly)
            pts.emplace_back((p.scaleX * q.x + kx * p.scaleY * q.y) / scale,
                             (ky * p.scaleX * q.x + p.scaleY * q.y) / scale);
          if (world::physicsReadyPolygon(pts)) b.polygons.push_back(std::move(pts));
        };
        if (!p.outline.empty())
          for (const auto& poly : p.outline) add(poly);
        else
          for (const auto& poly : cls->polygons) add(poly);
      }
      if (!p.name.empty()) index[p.name] = static_cast<int>(bodies.size());
      bodies.push_back(std::move(b));
    }
    for (const world::JointData& j : data.joints) {
      joints.push_back(j);
      jointBodies.emplace_back(index.at(j.pieceA), index.at(j.pieceB));
    }
  }

  /// Creates the world with every body, fixture and joint. `made` receives the bodies.
  std::unique_ptr<b2World> build(std::vector<b2Body*>& made) const {
    auto w = std::make_unique<b2World>(gravity);
    w->SetAllowSleeping(settings.allowSleeping);
    made.clear();
    made.reserve(bodies.size());
    for (const Body& b : bodies) {
      b2Body* body = w->CreateBody(&b.def);
      b2FixtureDef fd = b.fixture;
      if (b.radius > 0) {
        b2CircleShape circle;
        circle.m_radius = b.radius;
        fd.shape = &circle;
        body->CreateFixture(&fd);
      }
      for (const std::vector<b2Vec2>& pts : b.polygons) {
        b2PolygonShape shape;
        shape.Set(pts.data(), static_cast<int32>(pts.size()));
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

int fixtureCount(b2World& w) {
  int n = 0;
  for (b2Body* b = w.GetBodyList(); b != nullptr; b = b->GetNext())
    for (b2Fixture* f = b->GetFixtureList(); f != nullptr; f = f->GetNext()) ++n;
  return n;
}

/// False (and the benchmark skipped) unless the bare build makes exactly the
/// bodies, fixtures and joints the level world makes, so the two compare alike.
bool sameWorld(benchmark::State& state, const world::LevelData& data, const BareLevel& bare) {
  world::LevelWorld wrapped(data);
  std::vector<b2Body*> made;
  auto w = bare.build(made);
  b2World& p = wrapped.physics();
  if (p.GetBodyCount() == w->GetBodyCount() && p.GetJointCount() == w->GetJointCount() &&
      fixtureCount(p) == fixtureCount(*w))
    return true;
  state.SkipWithError("the bare build differs from the level world");
  return false;
}

void BM_WorldBuild(benchmark::State& state) {
  const world::LevelData data = parsed(static_cast<int>(state.range(0)));
  std::vector<double> us;
  for (auto _ : state) {
    auto t0 = Clock::now();
    {
      world::LevelWorld w(data);
      benchmark::DoNotOptimize(w.stepCount());
    }
    us.push_back(microsSince(t0));
  }
  report(state, us);
}

void BM_WorldBuildBareBox2d(benchmark::State& state) {
  const world::LevelData data = parsed(static_cast<int>(state.range(0)));
  const BareLevel bare(data);
  if (!sameWorld(state, data, bare)) return;
  std::vector<b2Body*> made;
  std::vector<double> us;
  for (auto _ : state) {
    auto t0 = Clock::now();
    {
      auto w = bare.build(made);
      benchmark::DoNotOptimize(w->GetBodyCount());
    }
    us.push_back(microsSince(t0));
  }
  report(state, us);
}

/// The forward control as level play applies it: push until faster than 7 m/s.
void driveForward(b2Body& chassis) {
  if (chassis.GetLinearVelocity().x > 7)
    chassis.ApplyLinearImpulseToCenter(b2Vec2(0, 0), true);
  else
    chassis.ApplyLinearImpulseToCenter(b2Vec2(7, 0), true);
}

/// Times single driven steps, building the world afresh (untimed) every
/// kFramesPerRun steps, and reports their median and p99. The wrapper and
/// the bare engine are measured by this one loop, so they compare fairly.
template <class Step, class Rebuild>
void timeDrivenSteps(benchmark::State& state, Step step, Rebuild rebuild) {
  int frames = 0;
  std::vector<double> us;
  for (auto _ : state) {
    auto t0 = Clock::now();
    step();
    us.push_back(microsSince(t0));
    if (++frames >= kFramesPerRun) {
      state.PauseTiming();
      rebuild();
      frames = 0;
      state.ResumeTiming();
    }
  }
  report(state, us);
}

void BM_WorldStep(benchmark::State& state) {
  const world::LevelData data = parsed(static_cast<int>(state.range(0)));
  auto fresh = [&data] {
    auto w = std::make_unique<world::LevelWorld>(data);
    w->piece("carObj2g")->setStatic();
    w->piece("carObj2z")->setStatic();
    return w;
  };
  auto w = fresh();
  timeDrivenSteps(
      state,
      [&] {
        w->step();
        driveForward(*w->piece("carObj2")->body());
      },
      [&] { w = fresh(); });
}

void BM_WorldStepBareBox2d(benchmark::State& state) {
  const world::LevelData data = parsed(static_cast<int>(state.range(0)));
  const BareLevel bare(data);
  if (!sameWorld(state, data, bare)) return;
  std::vector<b2Body*> made;
  b2Body* chassis = nullptr;
  auto fresh = [&] {
    auto w = bare.build(made);
    made[bare.index.at("carObj2g")]->SetType(b2_staticBody);
    made[bare.index.at("carObj2z")]->SetType(b2_staticBody);
    chassis = made[bare.index.at("carObj2")];
    return w;
  };
  auto w = fresh();
  const world::WorldSettings& s = bare.settings;
  timeDrivenSteps(
      state,
      [&] {
        w->Step(s.timeStep, s.velocityIterations, s.positionIterations);
        driveForward(*chassis);
      },
      [&] { w = fresh(); });
}

}  // namespace

BENCHMARK(BM_WorldBuild)->DenseRange(1, 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldBuildBareBox2d)->DenseRange(1, 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldStep)->DenseRange(1, 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldStepBareBox2d)->DenseRange(1, 10)->Unit(benchmark::kMicrosecond);
