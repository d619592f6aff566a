#include "world/level_world.hpp"

#include <box2d/box2d.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include "world/class_shapes.hpp"
#include "world/polygon_check.hpp"
#include "world/shapes/outlines.hpp"

namespace stuntline::world {

namespace {

constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
constexpr std::size_t kEffectRoom = 256;  // crushes, flips and crashes of a long run
constexpr std::size_t kChangeRoom = 32;   // removals asked for in one step
// The design area: a vehicle a whole screen beyond the course has left it.
constexpr float kScreenWidth = 800, kScreenHeight = 480;

/// Slots of the name index for a world of `pieces` pieces: a power of two
/// at least twice as many.
std::size_t nameIndexSize(std::size_t pieces) {
  std::size_t size = 2;
  while (size < 2 * pieces) size *= 2;
  return size;
}

bool finite(const b2Vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

Piece* pieceOf(b2Fixture* fixture) {
  return reinterpret_cast<Piece*>(fixture->GetUserData().pointer);
}

b2BodyType bodyType(BodyKind kind) {
  switch (kind) {
    case BodyKind::Static:
      return b2_staticBody;
    case BodyKind::Kinematic:
      return b2_kinematicBody;
    case BodyKind::Dynamic:
      break;
  }
  return b2_dynamicBody;
}

/// tan(degrees) for a skew; no skew (either zero) stays as it is, as tan gives it.
float skewTangent(float degrees) { return degrees == 0 ? degrees : std::tan(degrees * kDegToRad); }

/// The placement's scale and skew as the matrix that maps the class's pixels.
PlacedMatrix placementMatrix(const PieceData& data) {
  return {data.scaleX, skewTangent(data.skewX) * data.scaleY, skewTangent(data.skewY) * data.scaleX,
          data.scaleY};
}

/// Whether the placement leaves the class outline as it is (x' = 1 x + 0 y).
bool keepsClassOutline(const PieceData& data) {
  return data.outline.empty() && data.scaleX == 1 && data.scaleY == 1 && data.skewX == 0 &&
         data.skewY == 0;
}

/// The placed outline: the class outline (or the placement's own) under the
/// placement's scale and skew `m`, without its rotation. Placed polygons go
/// into the world's rooms.
PieceOutline placedOutline(const PieceData& data, const shapes::ClassOutline& cls,
                           const PlacedMatrix& m,
                           StableRoom<std::span<const shapes::Point>>& polygonRoom,
                           StableRoom<shapes::Point>& pointRoom) {
  PieceOutline out;
  if (cls.isCircle() && data.outline.empty()) {
    out.radius = cls.radius * (std::abs(data.scaleX) + std::abs(data.scaleY)) / 2;
    return out;
  }
  if (keepsClassOutline(data)) {
    // The class table serves as it is.
    out.polygons = cls.polygons;
    return out;
  }
  auto map = [&m](shapes::Point p) {
    return shapes::Point{m.a * p.x + m.b * p.y, m.c * p.x + m.d * p.y};
  };
  std::size_t count = 0;
  if (!data.outline.empty()) {
    for (const auto& poly : data.outline) count += poly.size();
  } else {
    for (const auto& poly : cls.polygons) count += poly.size();
  }
  const std::span<std::span<const shapes::Point>> polygons =
      polygonRoom.take(data.outline.empty() ? cls.polygons.size() : data.outline.size());
  const std::span<shapes::Point> points = pointRoom.take(count);
  std::size_t nextPolygon = 0, nextPoint = 0;
  auto add = [&](std::span<const shapes::Point> poly) {
    const auto mapped = points.subspan(nextPoint, poly.size());
    nextPoint += poly.size();
    std::transform(poly.begin(), poly.end(), mapped.begin(), map);
    // A mirroring placement turns the winding round; keep every polygon clockwise on screen.
    if (shapes::signedArea(mapped) < 0) std::reverse(mapped.begin(), mapped.end());
    polygons[nextPolygon++] = mapped;
  };
  if (!data.outline.empty()) {
    for (const auto& poly : data.outline) add(poly);
  } else {
    for (const auto& poly : cls.polygons) add(poly);
  }
  out.polygons = polygons;
  return out;
}

}  // namespace

Transform interpolate(const Transform& from, const Transform& to, float alpha) {
  float turn = to.rotation - from.rotation;
  if (turn > 180.0f) turn -= 360.0f;
  if (turn < -180.0f) turn += 360.0f;
  return {from.x + (to.x - from.x) * alpha, from.y + (to.y - from.y) * alpha,
          normalizeDegrees(from.rotation + turn * alpha)};
}

float normalizeDegrees(float degrees) {
  if (degrees > -180.0f && degrees <= 180.0f) return degrees;  // what the rest gives it
  float d = std::fmod(degrees, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  if (d <= -180.0f) d += 360.0f;
  return d;
}

class LevelWorld::ContactRouter : public b2ContactListener {
 public:
  void BeginContact(b2Contact* contact) override {
    Piece* a = pieceOf(contact->GetFixtureA());
    Piece* b = pieceOf(contact->GetFixtureB());
    if (a == nullptr || b == nullptr || a->removed() || b->removed()) return;
    if (a->reportsContacts()) a->beginContact().dispatch(*b);
    // A handler of `a` may have taken `b` out of view; it then raises nothing more.
    if (b->reportsContacts() && !b->removed() && !a->removed()) b->beginContact().dispatch(*a);
  }
};

// ---- Piece ----

Piece::Piece(LevelWorld& world, const PieceData& data, const PlacedMatrix& matrix,
             PieceOutline outline)
    : world_(world),
      cls_(data.cls),
      name_(data.name),
      visible_(data.visible),
      reportsContacts_(data.physics.reportsContacts),
      x_(data.x),
      y_(data.y),
      rotation_(normalizeDegrees(data.rotation)),
      previous_{x_, y_, rotation_},
      matrix_(matrix),
      outline_(std::move(outline)) {}

bool Piece::isStatic() const { return body_ == nullptr || body_->GetType() == b2_staticBody; }

void Piece::setStatic() {
  if (body_ == nullptr || body_->GetType() == b2_staticBody) return;
  if (world_.inStep())
    world_.defer(LevelWorld::MakeStatic{this});
  else
    world_.makeStatic(*this);
}

Vec2 Piece::linearVelocity() const {
  if (body_ == nullptr) return {};
  const b2Vec2 v = body_->GetLinearVelocity();
  return {v.x, v.y};
}

float Piece::angularVelocity() const { return body_ == nullptr ? 0 : body_->GetAngularVelocity(); }

bool Piece::touchingSolid() const {
  if (body_ == nullptr || sharesBody_) return false;
  for (const b2ContactEdge* e = body_->GetContactList(); e != nullptr; e = e->next) {
    const b2Contact* c = e->contact;
    if (c->IsTouching() && !c->GetFixtureA()->IsSensor() && !c->GetFixtureB()->IsSensor())
      return true;
  }
  return false;
}

void Piece::setLinearVelocityX(float vx) {
  if (body_ == nullptr) return;
  body_->SetLinearVelocity(b2Vec2(vx, body_->GetLinearVelocity().y));
}

void Piece::setLinearVelocity(float vx, float vy) {
  if (body_ != nullptr) body_->SetLinearVelocity(b2Vec2(vx, vy));
}

void Piece::applyLinearImpulseAtCenter(float ix, float iy) {
  if (body_ != nullptr) body_->ApplyLinearImpulseToCenter(b2Vec2(ix, iy), true);
}

void Piece::applyTorque(float torque) {
  if (body_ != nullptr) body_->ApplyTorque(torque, true);
}

runtime::Rect Piece::screenBounds() const {
  const Vec2 off = world_.offset();
  const float cx = x_ + off.x;
  const float cy = y_ + off.y;
  if (outline_.isCircle()) {
    const float r = outline_.radius;
    return {cx - r, cy - r, 2 * r, 2 * r};
  }
  // The turned outline's extent depends on the rotation alone; pieces that do
  // not turn (all fixed ones, targets included) work it out once.
  std::uint32_t turn;
  std::memcpy(&turn, &rotation_, sizeof turn);
  if (!extentValid_ || turn != extentTurn_) {
    // Unturned (most fixed pieces): cos 0 is 1 and sin 0 the zero itself.
    const float turned = rotation_ * kDegToRad;
    const float c = turned == 0 ? 1.0f : std::cos(turned);
    const float s = turned == 0 ? turned : std::sin(turned);
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool first = true;
    for (const auto& poly : outline_.polygons)
      for (const shapes::Point& p : poly) {
        const float px = c * p.x - s * p.y;
        const float py = s * p.x + c * p.y;
        if (first) {
          minX = maxX = px;
          minY = maxY = py;
          first = false;
        }
        minX = std::min(minX, px);
        maxX = std::max(maxX, px);
        minY = std::min(minY, py);
        maxY = std::max(maxY, py);
      }
    extent_ = {minX, minY, maxX, maxY};
    extentTurn_ = turn;
    extentValid_ = true;
  }
  return {cx + extent_.minX, cy + extent_.minY, extent_.maxX - extent_.minX,
          extent_.maxY - extent_.minY};
}

int Piece::fixtureCount() const { return body_ == nullptr ? 0 : ownFixtures_; }

void Piece::syncFromBody(float scale) {
  const b2Vec2 p = body_->GetPosition();
  x_ = p.x * scale;
  y_ = p.y * scale;
  rotation_ = normalizeDegrees(body_->GetAngle() / kDegToRad);
}

// ---- LevelWorld ----

LevelWorld::LevelWorld(const LevelData& data)
    : level_(data.level), worldClass_(data.worldClass), settings_(data.settings) {
  physics_ = std::make_unique<b2World>(b2Vec2(settings_.gravityX, settings_.gravityY));
  physics_->SetAllowSleeping(settings_.allowSleeping);
  router_ = std::make_unique<ContactRouter>();
  physics_->SetContactListener(router_.get());
  static_assert(alignof(Piece) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  pieceBlock_.reset(new std::byte[data.pieces.size() * sizeof(Piece)]);
  pieces_.reserve(data.pieces.size());
  moving_.reserve(data.pieces.size());
  // Room for what a run adds as it goes, so stepping and crushing need no new memory.
  effects_.reserve(kEffectRoom);
  pending_.reserve(kChangeRoom);
  applying_.reserve(kChangeRoom);
  byName_.assign(nameIndexSize(data.pieces.size()), NameSlot{});
  joints_.reserve(data.joints.size());
  for (const PieceData& p : data.pieces) buildPiece(p);
  for (const JointData& j : data.joints) buildJoint(j);

  bool first = true;
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (const auto& p : pieces_) {
    if (p->vehiclePiece_) continue;
    const runtime::Rect r = p->screenBounds();  // the offset is still zero
    minX = first ? r.x : std::min(minX, r.x);
    minY = first ? r.y : std::min(minY, r.y);
    maxX = first ? r.x + r.w : std::max(maxX, r.x + r.w);
    maxY = first ? r.y + r.h : std::max(maxY, r.y + r.h);
    first = false;
  }
  course_ = {minX, minY, maxX - minX, maxY - minY};
  // A vehicle placed out of reach would end every run the moment it began.
  for (const auto& p : pieces_)
    if (p->vehiclePiece_ && !withinReach(p->x(), p->y()))
      throw LevelFileError(data.source + ": " + p->name() + ": placed at (" +
                           std::to_string(p->x()) + ", " + std::to_string(p->y()) +
                           "), out of the course's reach");
}

bool LevelWorld::withinReach(float x, float y) const {
  return std::isfinite(x) && std::isfinite(y) && x >= course_.x - kScreenWidth &&
         x <= course_.x + course_.w + kScreenWidth && y <= course_.y + course_.h + kScreenHeight;
}

LevelWorld::~LevelWorld() {
  assert(!inStep_ && "a level world cannot be destroyed from inside its own step");
  // The physics world goes first: it frees every body, fixture and joint at once.
  physics_->SetContactListener(nullptr);
  physics_.reset();
}

std::unique_ptr<LevelWorld> LevelWorld::load(const std::filesystem::path& assetDir, int level) {
  return std::make_unique<LevelWorld>(loadLevelData(assetDir, level));
}

void LevelWorld::buildPiece(const PieceData& data) {
  assert(pieces_.size() < pieces_.capacity() && "the block holds the pieces of the data built");
  const shapes::ClassOutline* cls = shapes::findOutline(data.cls);
  if (cls == nullptr) throw LevelFileError(data.cls + ": unknown class");
  const PlacedMatrix matrix = placementMatrix(data);
  void* const at = pieceBlock_.get() + pieces_.size() * sizeof(Piece);
  PlacedPiece piece(new (at) Piece(
      *this, data, matrix, placedOutline(data, *cls, matrix, outlinePolygons_, outlinePoints_)));
  const PieceSettings& s = data.physics;
  const float scale = settings_.scale;

  b2BodyDef def;
  def.type = bodyType(s.type);
  def.position.Set(data.x / scale, data.y / scale);
  def.angle = data.rotation * kDegToRad;
  def.linearVelocity.Set(s.velocityX, s.velocityY);
  def.angularVelocity = s.angularVelocity;
  def.linearDamping = s.linearDamping;
  def.angularDamping = s.angularDamping;
  def.allowSleep = s.allowSleep;
  def.awake = s.awake;
  def.fixedRotation = s.fixedRotation;
  def.gravityScale = s.gravityScale;
  def.userData.pointer = reinterpret_cast<std::uintptr_t>(piece.get());
  b2FixtureDef fd;
  fd.density = s.density;
  fd.friction = s.friction;
  fd.restitution = s.restitution;
  fd.isSensor = s.sensor;
  fd.filter.categoryBits = s.category;
  fd.filter.maskBits = s.mask;
  fd.filter.groupIndex = s.group;
  fd.userData.pointer = reinterpret_cast<std::uintptr_t>(piece.get());

  // Fixed sensors (targets, flames) never push or get pushed, so they share
  // one static body: the engine walks every body on every step, and a
  // course's targets need not each cost it one. Their fixtures go where the
  // piece's own body would have put them, vertex for vertex, so the engine
  // sees the same shapes in the same places; their contacts only ever raise
  // begin-contact events, which name the piece through the fixture.
  const bool shared = s.type == BodyKind::Static && s.sensor;
  b2Transform placed;
  placed.Set(def.position, def.angle);
  b2Body* body = nullptr;
  if (shared) {
    if (fixedSensors_ == nullptr) {
      b2BodyDef fixed;
      fixed.type = b2_staticBody;
      fixedSensors_ = physics_->CreateBody(&fixed);
    }
    body = fixedSensors_;
  } else {
    body = physics_->CreateBody(&def);
  }
  piece->body_ = body;
  piece->sharesBody_ = shared;
  auto attach = [&](const b2Shape& shape) {
    fd.shape = &shape;
    piece->fixtures_ = body->CreateFixture(&fd);  // the body's list grows at its head
    ++piece->ownFixtures_;
  };

  // The engine takes a copy of the shape, in the piece's frame unless shared.
  auto attachPolygon = [&](const b2PolygonShape& set) {
    if (!shared) return attach(set);
    // The shape as set up in the piece's frame, carried to where its body would stand.
    b2PolygonShape shape = set;
    for (int i = 0; i < shape.m_count; ++i) {
      shape.m_vertices[i] = b2Mul(placed, shape.m_vertices[i]);
      shape.m_normals[i] = b2Mul(placed.q, shape.m_normals[i]);
    }
    shape.m_centroid = b2Mul(placed, shape.m_centroid);
    attach(shape);
  };

  const PieceOutline& outline = piece->outline();
  std::span<const b2PolygonShape> kept;
  if (outline.isCircle()) {
    const float r = outline.radius / scale;
    if (r > b2_linearSlop) {
      b2CircleShape circle;
      circle.m_radius = r;
      if (shared) circle.m_p = b2Mul(placed, circle.m_p);
      attach(circle);
    }
  } else if (outline.polygons.data() == cls->polygons.data() && classShapes(*cls, scale, kept)) {
    // The class outline as it is: its shapes were set up once, for every such piece.
    for (const b2PolygonShape& set : kept) attachPolygon(set);
  } else {
    for (const auto& poly : outline.polygons) {
      // Zero-area (or too small) polygons make no fixture: the engine would
      // otherwise abort on them or replace them with a box.
      b2PolygonShape shape;
      if (setPhysicsPolygon(poly, scale, shape)) attachPolygon(shape);
    }
  }
  if (!piece->name().empty()) {
    piece->vehiclePiece_ = isVehiclePieceName(piece->name());
    nameSlot(piece->name()) = {piece->name(), piece.get()};  // the later placed of a name wins
  }
  if (def.type != b2_staticBody) moving_.push_back(piece.get());
  pieces_.push_back(std::move(piece));
}

void LevelWorld::buildJoint(const JointData& data) {
  Piece* const a = named(data.pieceA);
  Piece* const b = named(data.pieceB);
  if (a == nullptr || b == nullptr)
    throw LevelFileError(data.name + ": links a piece the world does not hold (" +
                         (a == nullptr ? data.pieceA : data.pieceB) + ")");
  b2Body* bodyA = a->body();
  b2Body* bodyB = b->body();
  const float scale = settings_.scale;
  const b2Vec2 anchor(data.x / scale, data.y / scale);

  // The engine's joint keeps the address of this one: the room was made for all of them.
  assert(joints_.size() < joints_.capacity() && "room for the joints of the data built");
  Joint& joint = joints_.emplace_back();
  joint.cls = data.cls;
  joint.name = data.name;
  joint.kind = data.kind;
  joint.pieceA = a;
  joint.pieceB = b;

  b2Joint* made = nullptr;
  switch (data.kind) {
    case JointKind::Wheel: {
      b2WheelJointDef def;
      b2Vec2 axis(data.axisX, data.axisY);
      axis.Normalize();
      def.Initialize(bodyA, bodyB, anchor, axis);
      def.collideConnected = data.collideConnected;
      b2LinearStiffness(def.stiffness, def.damping, data.frequency, data.dampingRatio, bodyA, bodyB);
      def.enableLimit = data.enableLimit;
      def.lowerTranslation = data.lower / scale;
      def.upperTranslation = data.upper / scale;
      made = physics_->CreateJoint(&def);
      break;
    }
    case JointKind::Weld: {
      b2WeldJointDef def;
      def.Initialize(bodyA, bodyB, anchor);
      def.collideConnected = data.collideConnected;
      if (data.frequency > 0)
        b2AngularStiffness(def.stiffness, def.damping, data.frequency, data.dampingRatio, bodyA,
                           bodyB);
      made = physics_->CreateJoint(&def);
      break;
    }
    case JointKind::Revolute: {
      b2RevoluteJointDef def;
      def.Initialize(bodyA, bodyB, anchor);
      def.collideConnected = data.collideConnected;
      def.enableLimit = data.enableLimit;
      def.lowerAngle = data.lower * kDegToRad;
      def.upperAngle = data.upper * kDegToRad;
      made = physics_->CreateJoint(&def);
      break;
    }
  }
  made->GetUserData().pointer = reinterpret_cast<std::uintptr_t>(&joint);
  joint.joint = made;
}

void LevelWorld::step() {
  assert(!inStep_ && "step() is not reentrant");
  // Kept for drawing between this step and the next; the game never reads them.
  previousOffset_ = offset_;
  // Pieces placed static never move, so their previous transform is their transform.
  for (Piece* p : moving_) p->previous_ = p->transform();
  // A world whose physics broke down stands still: stepping on would carry
  // the broken state to every body that touches it.
  if (!fault_.empty()) {
    ++steps_;
    return;
  }
  inStep_ = true;
  physics_->Step(settings_.timeStep, settings_.velocityIterations, settings_.positionIterations);
  inStep_ = false;
  ++steps_;
  for (Piece* p : moving_) {
    b2Body* b = p->body_;
    if (b == nullptr || b->GetType() == b2_staticBody) continue;
    if (finite(b->GetPosition()) && std::isfinite(b->GetAngle()) && finite(b->GetLinearVelocity()) &&
        std::isfinite(b->GetAngularVelocity()))
      p->syncFromBody(settings_.scale);
    else
      freeze(*p);
  }
  // Handlers of these changes cannot queue more: the step is over, so they act at once.
  // Both lists keep their room from step to step.
  applying_.swap(pending_);
  for (Change& c : applying_) {
    if (auto* rj = std::get_if<RemoveJoint>(&c)) {
      destroyJoint(*rj->joint);
    } else if (auto* rp = std::get_if<RemovePiece>(&c)) {
      destroyPiece(*rp->piece);
    } else if (auto* ms = std::get_if<MakeStatic>(&c)) {
      makeStatic(*ms->piece);
    }
  }
  applying_.clear();
}

LevelWorld::NameSlot& LevelWorld::nameSlot(std::string_view name) {
  return const_cast<NameSlot&>(std::as_const(*this).nameSlot(name));
}

const LevelWorld::NameSlot& LevelWorld::nameSlot(std::string_view name) const {
  // Open addressing with room for twice as many names as there are pieces,
  // so a free slot always ends the search. FNV-1a over the name's bytes.
  std::uint32_t hash = 2166136261u;
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  const std::size_t mask = byName_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask)
    if (byName_[i].piece == nullptr || byName_[i].name == name) return byName_[i];
}

Piece* LevelWorld::named(std::string_view name) const {
  return name.empty() ? nullptr : nameSlot(name).piece;
}

Piece* LevelWorld::piece(const std::string& name) const {
  Piece* p = named(name);
  return p == nullptr || p->removed() ? nullptr : p;
}

std::vector<Piece*> LevelWorld::pieces() const {
  std::vector<Piece*> out;
  out.reserve(pieces_.size());
  for (const auto& p : pieces_)
    if (!p->removed()) out.push_back(p.get());
  return out;
}

const Joint* LevelWorld::joint(const std::string& name) const {
  for (const Joint& j : joints_)
    if (j.name == name && j.joint != nullptr && !j.removing) return &j;
  return nullptr;
}

std::vector<const Joint*> LevelWorld::joints() const {
  std::vector<const Joint*> out;
  for (const Joint& j : joints_)
    if (j.joint != nullptr && !j.removing) out.push_back(&j);
  return out;
}

void LevelWorld::removeJoint(const std::string& name) {
  for (Joint& j : joints_) {
    if (j.name != name || j.joint == nullptr) continue;
    if (j.removing) return;
    if (inStep_) {
      // Gone from view at once; the physical joint keeps acting until the step ends.
      j.removing = true;
      defer(RemoveJoint{&j});
    } else {
      destroyJoint(j);
    }
  }
}

void LevelWorld::removePiece(const std::string& name) {
  Piece* p = piece(name);
  if (p == nullptr) return;
  if (inStep_) {
    p->removed_ = true;
    defer(RemovePiece{p});
  } else {
    destroyPiece(*p);
  }
}

void LevelWorld::destroyJoint(Joint& joint) {
  if (joint.joint == nullptr) return;
  physics_->DestroyJoint(joint.joint);
  joint.joint = nullptr;
  joint.removing = false;
}

void LevelWorld::destroyPiece(Piece& piece) {
  piece.removed_ = true;
  if (piece.body_ == nullptr) return;
  if (piece.sharesBody_) {
    // Only its own fixtures go, newest first as with a body of its own; they
    // lie one after another in the shared body's list.
    b2Fixture* f = piece.fixtures_;
    for (int i = 0; i < piece.ownFixtures_; ++i) {
      b2Fixture* older = f->GetNext();
      piece.body_->DestroyFixture(f);
      f = older;
    }
    piece.fixtures_ = nullptr;
    piece.body_ = nullptr;
    return;
  }
  // Destroying a body takes its joints with it; forget them first.
  for (b2JointEdge* e = piece.body_->GetJointList(); e != nullptr; e = e->next) {
    auto* j = reinterpret_cast<Joint*>(e->joint->GetUserData().pointer);
    if (j != nullptr) j->joint = nullptr;
  }
  physics_->DestroyBody(piece.body_);
  piece.body_ = nullptr;
}

void LevelWorld::makeStatic(Piece& piece) {
  if (piece.body_ != nullptr && piece.body_->GetType() != b2_staticBody)
    piece.body_->SetType(b2_staticBody);
}

void LevelWorld::freeze(Piece& piece) {
  if (fault_.empty())
    fault_ = "the physics of " + (piece.name().empty() ? piece.className() : piece.name()) +
             " turned non-finite";
  // Its joints would carry the broken state on to the bodies they link.
  std::vector<Joint*> linked;
  for (b2JointEdge* e = piece.body_->GetJointList(); e != nullptr; e = e->next)
    if (auto* j = reinterpret_cast<Joint*>(e->joint->GetUserData().pointer)) linked.push_back(j);
  for (Joint* j : linked) destroyJoint(*j);
  const Transform last = piece.previous_;
  piece.body_->SetType(b2_staticBody);
  piece.body_->SetTransform({last.x / settings_.scale, last.y / settings_.scale},
                            last.rotation * kDegToRad);
  piece.x_ = last.x;
  piece.y_ = last.y;
  piece.rotation_ = last.rotation;
}

void LevelWorld::addEffect(const std::string& cls, float x, float y) {
  effects_.push_back(Effect{cls, x, y, steps_});
  effectAdded_.dispatch(effects_.back());
}

VehicleAssembly LevelWorld::vehicle(VehicleKind kind) const {
  const VehicleRoles& roles = vehicleRoles(kind);
  auto find = [this](std::string_view name) -> Piece* {
    return name.empty() ? nullptr : piece(std::string(name));
  };
  VehicleAssembly v;
  v.kind = kind;
  v.chassis = find(roles.chassis);
  v.frontWheel = find(roles.frontWheel);
  v.rearWheel = find(roles.rearWheel);
  v.head = find(roles.head);
  for (std::string_view r : roles.riders) v.riders.push_back(find(r));
  for (std::string_view c : roles.crush) v.crush.push_back(find(c));
  for (std::string_view w : roles.wheelJoints) v.wheelJoints.emplace_back(w);
  v.flame = find(roles.flame);
  return v;
}

}  // namespace stuntline::world
