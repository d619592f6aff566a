#include <algorithm>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <set>
#include <sstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "world/level_contents.hpp"
#include "world/level_data.hpp"
#include "world/shapes/outlines.hpp"
#include "world/vehicle_roles.hpp"

namespace stuntline::world {
namespace {

using nlohmann::json;

constexpr int kMaxPolygonVertices = 8;  // the physics engine's limit per polygon
constexpr double kMaxCoordinate = 1e6;  // pixels; levels are a few ten thousand wide
// A vehicle is a few hundred pixels across: its pieces sit near its chassis,
// keep a sane size, and each joint holds on where both its pieces reach.
constexpr float kVehicleReach = 300;  // pixels from the vehicle's origin
constexpr float kMinVehicleScale = 0.1f, kMaxVehicleScale = 10;
constexpr float kJointSlack = 20;  // pixels an anchor may lie beyond a piece

bool isPlacementDrawnClass(std::string_view cls) {
  for (std::string_view c : {"obstacle1f", "obstacle1h", "obstacle1i", "obstacle1j", "obstacle1k",
                             "obstacle1l", "block", "block1"})
    if (c == cls) return true;
  return false;
}

bool isFixedClass(std::string_view cls) {
  return shapes::terrainLevel(cls) != 0 || cls.substr(0, 9) == "obstacle1" || cls == "block" ||
         cls == "block1";
}

bool isJointClass(std::string_view cls) {
  return cls == "jointwbike" || cls == "jointwtruck" || cls == "jointparts" || cls == "jointnm";
}

/// Where in which file a value sits; builds the messages.
class Context {
 public:
  Context(std::string file, std::string item) : file_(std::move(file)), item_(std::move(item)) {}
  [[noreturn]] void fail(std::string_view field, std::string_view what) const {
    std::string msg = file_;
    if (!item_.empty()) msg += ": " + item_;
    if (!field.empty()) msg += ": " + std::string(field);
    msg += ": " + std::string(what);
    throw LevelFileError(msg);
  }
  const std::string& file() const { return file_; }
  Context with(std::string item) const { return Context(file_, std::move(item)); }

 private:
  std::string file_;
  std::string item_;
};

void requireObject(const json& j, const Context& ctx, std::initializer_list<std::string_view> keys) {
  if (!j.is_object()) ctx.fail("", "must be an object");
  for (const auto& [key, value] : j.items()) {
    bool known = false;
    for (std::string_view k : keys) known = known || k == key;
    if (!known) ctx.fail(key, "unknown field");
  }
}

double number(const json& j, const Context& ctx, std::string_view field, double lo, double hi) {
  if (!j.is_number()) ctx.fail(field, "must be a number");
  const double v = j.get<double>();
  if (!std::isfinite(v)) ctx.fail(field, "must be a finite number");
  if (v < lo || v > hi) {
    std::ostringstream os;
    os << "must lie between " << lo << " and " << hi << ", got " << v;
    ctx.fail(field, os.str());
  }
  return v;
}

float optNumber(const json& obj, const Context& ctx, const char* field, float fallback, double lo,
                double hi) {
  const auto it = obj.find(field);
  if (it == obj.end()) return fallback;
  return static_cast<float>(number(*it, ctx, field, lo, hi));
}

float reqNumber(const json& obj, const Context& ctx, const char* field, double lo, double hi) {
  const auto it = obj.find(field);
  if (it == obj.end()) ctx.fail(field, "missing");
  return static_cast<float>(number(*it, ctx, field, lo, hi));
}

long integer(const json& j, const Context& ctx, std::string_view field, long lo, long hi) {
  if (!j.is_number_integer()) ctx.fail(field, "must be a whole number");
  // Compare in the widest type so huge values cannot wrap into range.
  const bool tooBig = j.is_number_unsigned()
                         ? j.get<std::uint64_t>() > static_cast<std::uint64_t>(hi)
                         : j.get<std::int64_t>() > hi;
  const std::int64_t v = tooBig ? hi : j.get<std::int64_t>();
  if (tooBig || v < lo)
    ctx.fail(field, "must lie between " + std::to_string(lo) + " and " + std::to_string(hi));
  return static_cast<long>(v);
}

long optInteger(const json& obj, const Context& ctx, const char* field, long fallback, long lo,
                long hi) {
  const auto it = obj.find(field);
  return it == obj.end() ? fallback : integer(*it, ctx, field, lo, hi);
}

bool optBool(const json& obj, const Context& ctx, const char* field, bool fallback) {
  const auto it = obj.find(field);
  if (it == obj.end()) return fallback;
  if (!it->is_boolean()) ctx.fail(field, "must be true or false");
  return it->get<bool>();
}

std::string reqString(const json& obj, const Context& ctx, const char* field) {
  const auto it = obj.find(field);
  if (it == obj.end()) ctx.fail(field, "missing");
  if (!it->is_string()) ctx.fail(field, "must be a text");
  std::string s = it->get<std::string>();
  if (s.empty()) ctx.fail(field, "must not be empty");
  return s;
}

std::string checkedName(const json& obj, const Context& ctx) {
  std::string name = reqString(obj, ctx, "name");
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
      ctx.fail("name", "may hold letters, digits and _ only, got \"" + name + "\"");
  return name;
}

std::pair<float, float> point(const json& j, const Context& ctx, const std::string& field,
                              double limit) {
  if (!j.is_array() || j.size() != 2) ctx.fail(field, "must be a pair [x, y]");
  return {static_cast<float>(number(j[0], ctx, field, -limit, limit)),
          static_cast<float>(number(j[1], ctx, field, -limit, limit))};
}

/// Checks that a polygon is convex and simple: every turn goes the same way
/// and the turns add up to one full turn. A polygon on one line passes (it has
/// zero area and makes no fixture).
bool convexPolygon(const std::vector<shapes::Point>& p) {
  const std::size_t n = p.size();
  int sign = 0;
  double turning = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& a = p[i];
    const auto& b = p[(i + 1) % n];
    const auto& c = p[(i + 2) % n];
    const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
    const double cr = ux * vy - uy * vx;
    const double scale = std::hypot(ux, uy) * std::hypot(vx, vy);
    if (scale == 0) return false;  // repeated vertex
    if (std::abs(cr) <= 1e-9 * scale) continue;
    const int s = cr > 0 ? 1 : -1;
    if (sign != 0 && s != sign) return false;
    sign = s;
    turning += std::atan2(cr, ux * vx + uy * vy);
  }
  return sign == 0 || std::abs(std::abs(turning) - 2 * M_PI) < 1e-3;
}

std::vector<std::vector<shapes::Point>> outline(const json& j, const Context& ctx) {
  if (!j.is_array() || j.empty()) ctx.fail("outline", "must be a list of polygons");
  std::vector<std::vector<shapes::Point>> polygons;
  for (std::size_t k = 0; k < j.size(); ++k) {
    const std::string field = "outline[" + std::to_string(k) + "]";
    const json& poly = j[k];
    if (!poly.is_array()) ctx.fail(field, "must be a list of points");
    if (poly.size() < 3 || poly.size() > kMaxPolygonVertices)
      ctx.fail(field, "must have 3 to 8 vertices, has " + std::to_string(poly.size()));
    std::vector<shapes::Point> pts;
    for (const json& pt : poly) {
      const auto [x, y] = point(pt, ctx, field, 1e5);
      pts.push_back({x, y});
    }
    if (!convexPolygon(pts)) ctx.fail(field, "is not convex");
    polygons.push_back(std::move(pts));
  }
  return polygons;
}

BodyKind bodyKind(const json& obj, const Context& ctx, BodyKind fallback) {
  const auto it = obj.find("type");
  if (it == obj.end()) return fallback;
  if (!it->is_string()) ctx.fail("type", "must be a text");
  const std::string t = it->get<std::string>();
  if (t == "static") return BodyKind::Static;
  if (t == "dynamic") return BodyKind::Dynamic;
  if (t == "kinematic") return BodyKind::Kinematic;
  ctx.fail("type", "must be static, dynamic or kinematic, got \"" + t + "\"");
}

PieceData parsePiece(const json& j, const Context& ctx) {
  requireObject(j, ctx,
                {"class", "name", "x", "y", "rotation", "scaleX", "scaleY", "skewX", "skewY",
                 "visible", "type", "density", "friction", "restitution", "category", "mask",
                 "group", "sensor", "allowSleep", "awake", "fixedRotation", "linearDamping",
                 "angularDamping", "gravityScale", "contacts", "velocity", "angularVelocity",
                 "outline"});
  PieceData p;
  p.cls = reqString(j, ctx, "class");
  if (shapes::findOutline(p.cls) == nullptr) ctx.fail("class", "unknown class \"" + p.cls + "\"");
  if (j.contains("name")) p.name = checkedName(j, ctx);
  p.x = reqNumber(j, ctx, "x", -kMaxCoordinate, kMaxCoordinate);
  p.y = reqNumber(j, ctx, "y", -kMaxCoordinate, kMaxCoordinate);
  p.rotation = optNumber(j, ctx, "rotation", 0, -36000, 36000);
  p.scaleX = optNumber(j, ctx, "scaleX", 1, -100, 100);
  p.scaleY = optNumber(j, ctx, "scaleY", 1, -100, 100);
  p.skewX = optNumber(j, ctx, "skewX", 0, -80, 80);
  p.skewY = optNumber(j, ctx, "skewY", 0, -80, 80);
  p.visible = optBool(j, ctx, "visible", true);
  PieceSettings& s = p.physics;
  s.type = bodyKind(j, ctx, BodyKind::Dynamic);
  s.density = optNumber(j, ctx, "density", s.density, 0, 1e5);
  s.friction = optNumber(j, ctx, "friction", s.friction, 0, 1e3);
  s.restitution = optNumber(j, ctx, "restitution", s.restitution, 0, 100);
  s.category = static_cast<std::uint16_t>(optInteger(j, ctx, "category", s.category, 0, 0xFFFF));
  s.mask = static_cast<std::uint16_t>(optInteger(j, ctx, "mask", s.mask, 0, 0xFFFF));
  s.group = static_cast<std::int16_t>(optInteger(j, ctx, "group", s.group, -32768, 32767));
  s.sensor = optBool(j, ctx, "sensor", s.sensor);
  s.allowSleep = optBool(j, ctx, "allowSleep", s.allowSleep);
  s.awake = optBool(j, ctx, "awake", s.awake);
  s.fixedRotation = optBool(j, ctx, "fixedRotation", s.fixedRotation);
  s.linearDamping = optNumber(j, ctx, "linearDamping", 0, 0, 1e5);
  s.angularDamping = optNumber(j, ctx, "angularDamping", 0, 0, 1e5);
  s.gravityScale = optNumber(j, ctx, "gravityScale", 1, -1e3, 1e3);
  s.reportsContacts = optBool(j, ctx, "contacts", false);
  if (const auto it = j.find("velocity"); it != j.end()) {
    const auto [vx, vy] = point(*it, ctx, "velocity", 1e4);
    s.velocityX = vx;
    s.velocityY = vy;
  }
  s.angularVelocity = optNumber(j, ctx, "angularVelocity", 0, -1e4, 1e4);
  if (const auto it = j.find("outline"); it != j.end()) {
    if (!isPlacementDrawnClass(p.cls))
      ctx.fail("outline", "class \"" + p.cls + "\" has a fixed outline");
    p.outline = outline(*it, ctx);
  }
  if (isFixedClass(p.cls) && s.type != BodyKind::Static)
    ctx.fail("type", "a " + p.cls + " piece must be static");
  if (p.cls == "pointnm" && !s.sensor) ctx.fail("sensor", "a target must be a sensor");
  return p;
}

JointData parseJoint(const json& j, const Context& ctx) {
  requireObject(j, ctx,
                {"name", "class", "kind", "a", "b", "x", "y", "collide", "axis", "frequency",
                 "dampingRatio", "limit", "lower", "upper"});
  JointData d;
  d.name = checkedName(j, ctx);
  d.cls = reqString(j, ctx, "class");
  if (!isJointClass(d.cls)) ctx.fail("class", "unknown joint class \"" + d.cls + "\"");
  const std::string kind = reqString(j, ctx, "kind");
  if (kind == "wheel")
    d.kind = JointKind::Wheel;
  else if (kind == "weld")
    d.kind = JointKind::Weld;
  else if (kind == "revolute")
    d.kind = JointKind::Revolute;
  else
    ctx.fail("kind", "must be wheel, weld or revolute, got \"" + kind + "\"");
  d.pieceA = reqString(j, ctx, "a");
  d.pieceB = reqString(j, ctx, "b");
  if (d.pieceA == d.pieceB) ctx.fail("b", "a joint must link two different pieces");
  d.x = reqNumber(j, ctx, "x", -kMaxCoordinate, kMaxCoordinate);
  d.y = reqNumber(j, ctx, "y", -kMaxCoordinate, kMaxCoordinate);
  d.collideConnected = optBool(j, ctx, "collide", false);
  if (const auto it = j.find("axis"); it != j.end()) {
    const auto [ax, ay] = point(*it, ctx, "axis", 1e3);
    if (std::hypot(ax, ay) < 1e-3) ctx.fail("axis", "must not be zero");
    d.axisX = ax;
    d.axisY = ay;
  }
  d.frequency = optNumber(j, ctx, "frequency", 0, 0, 1e4);
  d.dampingRatio = optNumber(j, ctx, "dampingRatio", 0, 0, 100);
  d.enableLimit = optBool(j, ctx, "limit", false);
  d.lower = optNumber(j, ctx, "lower", 0, -1e5, 1e5);
  d.upper = optNumber(j, ctx, "upper", 0, -1e5, 1e5);
  if (d.lower > d.upper) ctx.fail("upper", "must not be below lower");
  if (d.kind == JointKind::Wheel && d.frequency <= 0)
    ctx.fail("frequency", "a wheel joint needs a suspension frequency above 0");
  return d;
}

json parseJson(const std::string& text, const Context& ctx) {
  try {
    return json::parse(text);
  } catch (const json::exception& e) {
    ctx.fail("", std::string("not valid JSON (") + e.what() + ")");
  }
}

void checkVersion(const json& root, const Context& ctx) {
  const auto it = root.find("version");
  if (it == root.end()) ctx.fail("version", "missing");
  const long v = integer(*it, ctx, "version", 0, 1000000);
  if (v != kLevelFileVersion)
    ctx.fail("version", "this game reads version " + std::to_string(kLevelFileVersion) +
                            ", the file has " + std::to_string(v));
}

std::string itemLabel(const std::string& list, std::size_t index, const json& j) {
  std::string label = list + "[" + std::to_string(index) + "]";
  if (j.is_object()) {
    const auto n = j.find("name");
    if (n != j.end() && n->is_string()) return label + " (" + n->get<std::string>() + ")";
    const auto c = j.find("class");
    if (c != j.end() && c->is_string()) return label + " (" + c->get<std::string>() + ")";
  }
  return label;
}

/// How far from its origin a placed piece reaches: its outline's farthest
/// point under the placement's scale and skew (any rotation).
float reachOf(const PieceData& p) {
  const shapes::ClassOutline* cls = shapes::findOutline(p.cls);
  if (cls == nullptr) return 0;
  const float kx = std::tan(p.skewX * std::numbers::pi_v<float> / 180);
  const float ky = std::tan(p.skewY * std::numbers::pi_v<float> / 180);
  float reach = cls->radius * std::max(std::abs(p.scaleX), std::abs(p.scaleY));
  for (const auto& poly : cls->polygons)
    for (const shapes::Point& q : poly)
      reach = std::max(reach, std::hypot(p.scaleX * q.x + kx * p.scaleY * q.y,
                                         ky * p.scaleX * q.x + p.scaleY * q.y));
  return reach;
}

void checkVehicleGeometry(const VehicleTemplate& t, const Context& ctx) {
  std::map<std::string, const PieceData*> pieces;
  for (const PieceData& p : t.pieces) {
    pieces[p.name] = &p;
    if (std::hypot(p.x, p.y) > kVehicleReach)
      ctx.fail(p.name + ": x", "lies " + std::to_string(std::lround(std::hypot(p.x, p.y))) +
                                   " px from the vehicle's origin, more than " +
                                   std::to_string(static_cast<int>(kVehicleReach)));
    for (const auto& [field, v] : {std::pair{"scaleX", p.scaleX}, std::pair{"scaleY", p.scaleY}})
      if (std::abs(v) < kMinVehicleScale || std::abs(v) > kMaxVehicleScale)
        ctx.fail(p.name + ": " + field, "a vehicle piece's scale must lie between 0.1 and 10 either way");
  }
  for (const JointData& j : t.joints)
    for (const std::string* name : {&j.pieceA, &j.pieceB}) {
      const PieceData& p = *pieces.at(*name);
      if (std::hypot(j.x - p.x, j.y - p.y) > reachOf(p) + kJointSlack)
        ctx.fail(j.name + ": x, y", "the anchor lies out of reach of " + p.name);
    }
}

void checkTemplate(const VehicleRoles& roles, const VehicleTemplate& t, const Context& ctx) {
  std::map<std::string, const PieceData*> pieces;
  for (const PieceData& p : t.pieces) pieces[p.name] = &p;
  for (const NamedItem& item : roles.pieces) {
    const auto it = pieces.find(std::string(item.name));
    if (it == pieces.end()) ctx.fail("pieces", "missing piece " + std::string(item.name));
    if (it->second->cls != item.cls)
      ctx.fail(std::string(item.name), "must be of class " + std::string(item.cls));
  }
  if (t.pieces.size() != roles.pieces.size())
    ctx.fail("pieces", "must hold exactly " + std::to_string(roles.pieces.size()) + " pieces");
  for (const PieceData& p : t.pieces) {
    bool contact = false;
    for (std::string_view c : kContactPieces) contact = contact || c == p.name;
    if (p.physics.reportsContacts != contact)
      ctx.fail(p.name + ": contacts",
               contact ? "this piece must report contacts" : "only the contact pieces report contacts");
  }
  std::set<std::string> joints;
  for (const JointData& j : t.joints) {
    joints.insert(j.name);
    if (!pieces.count(j.pieceA)) ctx.fail(j.name + ": a", "names no piece of this vehicle: " + j.pieceA);
    if (!pieces.count(j.pieceB)) ctx.fail(j.name + ": b", "names no piece of this vehicle: " + j.pieceB);
  }
  for (const NamedItem& item : roles.joints) {
    const auto it = std::find_if(t.joints.begin(), t.joints.end(),
                                 [&](const JointData& j) { return j.name == item.name; });
    if (it == t.joints.end()) ctx.fail("joints", "missing joint " + std::string(item.name));
    if (it->cls != item.cls) ctx.fail(it->name, "must be of class " + std::string(item.cls));
  }
  if (t.joints.size() != roles.joints.size() || joints.size() != t.joints.size())
    ctx.fail("joints", "must hold exactly " + std::to_string(roles.joints.size()) + " joints");
  for (std::string_view w : roles.wheelJoints) {
    const auto it = std::find_if(t.joints.begin(), t.joints.end(),
                                 [&](const JointData& j) { return j.name == w; });
    if (it->kind != JointKind::Wheel) ctx.fail(it->name + ": kind", "a wheel joint must be of kind wheel");
  }
  checkVehicleGeometry(t, ctx);
}

/// Targets are named bomb1 to bomb`count` with the level's letter, without gaps.
void checkTargetNames(const LevelData& data, const std::set<std::string>& names, int count,
                      char letter, const Context& file) {
  for (int t = 1; t <= count; ++t) {
    const std::string name = "bomb" + std::to_string(t) + letter;
    if (!names.count(name)) file.fail("items", "target " + name + " is missing");
  }
  for (const PieceData& p : data.pieces)
    if (p.cls == "pointnm") {
      const std::string prefix = "bomb";
      const bool ok = p.name.size() > prefix.size() + 1 && p.name.rfind(prefix, 0) == 0 &&
                      p.name.back() == letter;
      if (!ok) file.fail(p.name, "a target's name is bomb, its number and the level letter");
    }
}

}  // namespace

VehicleTemplates parseVehicleTemplates(const std::string& text, const std::string& sourceName) {
  const Context file(sourceName, "");
  const json root = parseJson(text, file);
  requireObject(root, file, {"version", "vehicles"});
  checkVersion(root, file);
  const auto vit = root.find("vehicles");
  if (vit == root.end()) file.fail("vehicles", "missing");
  requireObject(*vit, file.with("vehicles"), {"bike", "truck", "third"});
  VehicleTemplates out;
  for (const VehicleRoles& roles : kVehicleRoles) {
    const std::string key(roles.templateName);
    const Context vctx = file.with(key);
    const auto it = vit->find(key);
    if (it == vit->end()) file.fail("vehicles", "missing vehicle " + key);
    requireObject(*it, vctx, {"pieces", "joints"});
    VehicleTemplate t;
    for (const char* list : {"pieces", "joints"}) {
      const auto lit = it->find(list);
      if (lit == it->end()) vctx.fail(list, "missing");
      if (!lit->is_array()) vctx.fail(list, "must be a list");
      for (std::size_t i = 0; i < lit->size(); ++i) {
        const json& item = (*lit)[i];
        const Context ictx = vctx.with(key + ": " + itemLabel(list, i, item));
        if (std::string_view(list) == "pieces") {
          PieceData p = parsePiece(item, ictx);
          if (p.name.empty()) ictx.fail("name", "every vehicle piece needs a name");
          for (const PieceData& q : t.pieces)
            if (q.name == p.name) ictx.fail("name", "duplicate name " + p.name);
          t.pieces.push_back(std::move(p));
        } else {
          t.joints.push_back(parseJoint(item, ictx));
        }
      }
    }
    checkTemplate(roles, t, vctx);
    out.emplace(key, std::move(t));
  }
  return out;
}

LevelData parseLevel(const std::string& text, const std::string& sourceName,
                     const VehicleTemplates& templates, ContentCheck check) {
  const Context file(sourceName, "");
  const json root = parseJson(text, file);
  requireObject(root, file, {"version", "level", "world", "settings", "items"});
  checkVersion(root, file);
  LevelData data;
  data.source = sourceName;
  data.version = kLevelFileVersion;
  const auto lit = root.find("level");
  if (lit == root.end()) file.fail("level", "missing");
  data.level = static_cast<int>(integer(*lit, file, "level", 1, kLevelCount));
  const LevelContents& contents = levelContents(data.level);
  data.worldClass = reqString(root, file, "world");
  if (data.worldClass != contents.worldClass)
    file.fail("world", "level " + std::to_string(data.level) + "'s world is of class " +
                           std::string(contents.worldClass) + ", not " + data.worldClass);

  if (const auto sit = root.find("settings"); sit != root.end()) {
    const Context sctx = file.with("settings");
    requireObject(*sit, sctx,
                  {"scale", "timeStep", "velocityIterations", "positionIterations", "gravity",
                   "allowSleeping"});
    WorldSettings& ws = data.settings;
    ws.scale = optNumber(*sit, sctx, "scale", ws.scale, 1, 1000);
    ws.timeStep = optNumber(*sit, sctx, "timeStep", ws.timeStep, 0.001, 1);
    ws.velocityIterations =
        static_cast<int>(optInteger(*sit, sctx, "velocityIterations", ws.velocityIterations, 1, 1000));
    ws.positionIterations =
        static_cast<int>(optInteger(*sit, sctx, "positionIterations", ws.positionIterations, 1, 1000));
    if (const auto g = sit->find("gravity"); g != sit->end()) {
      const auto [gx, gy] = point(*g, sctx, "gravity", 1e4);
      ws.gravityX = gx;
      ws.gravityY = gy;
    }
    ws.allowSleeping = optBool(*sit, sctx, "allowSleeping", ws.allowSleeping);
  }

  const auto iit = root.find("items");
  if (iit == root.end()) file.fail("items", "missing");
  if (!iit->is_array()) file.fail("items", "must be a list");

  std::set<std::string> names;
  std::set<std::string> placedVehicles;
  std::map<std::string, int> classCounts;
  int items = 0;
  for (std::size_t i = 0; i < iit->size(); ++i) {
    const json& item = (*iit)[i];
    const Context ictx = file.with(itemLabel("items", i, item));
    if (item.is_object() && item.contains("vehicle")) {
      requireObject(item, ictx, {"vehicle", "x", "y"});
      const std::string key = reqString(item, ictx, "vehicle");
      const auto tit = templates.find(key);
      if (tit == templates.end()) ictx.fail("vehicle", "unknown vehicle \"" + key + "\"");
      if (!placedVehicles.insert(key).second) ictx.fail("vehicle", "vehicle " + key + " placed twice");
      const float x = reqNumber(item, ictx, "x", -kMaxCoordinate, kMaxCoordinate);
      const float y = reqNumber(item, ictx, "y", -kMaxCoordinate, kMaxCoordinate);
      for (PieceData p : tit->second.pieces) {
        if (!names.insert(p.name).second) ictx.fail("vehicle", "duplicate name " + p.name);
        p.x += x;
        p.y += y;
        data.pieces.push_back(std::move(p));
        ++items;
      }
      for (JointData j : tit->second.joints) {
        if (!names.insert(j.name).second) ictx.fail("vehicle", "duplicate name " + j.name);
        j.x += x;
        j.y += y;
        data.joints.push_back(std::move(j));
        ++items;
      }
      continue;
    }
    PieceData p = parsePiece(item, ictx);
    for (const VehicleRoles& roles : kVehicleRoles)
      for (const NamedItem& v : roles.pieces)
        if (v.cls == p.cls) ictx.fail("class", "vehicle pieces are placed with their vehicle");
    if (const int t = shapes::terrainLevel(p.cls); t != 0 && t != data.level)
      ictx.fail("class", p.cls + " belongs to level " + std::to_string(t));
    if (p.cls == "pointnm" && p.name.empty()) ictx.fail("name", "a target needs a name");
    if (!p.name.empty() && !names.insert(p.name).second) ictx.fail("name", "duplicate name " + p.name);
    ++classCounts[p.cls];
    ++items;
    data.pieces.push_back(std::move(p));
  }

  for (const VehicleRoles& roles : kVehicleRoles)
    if (!placedVehicles.count(std::string(roles.templateName)))
      file.fail("items", "vehicle " + std::string(roles.templateName) + " is not placed");
  if (check == ContentCheck::FormatOnly) {
    checkTargetNames(data, names, classCounts["pointnm"], contents.letter, file);
    return data;
  }
  const std::string n = std::to_string(data.level);
  for (const std::string& cls : {"terrain" + n, "terrain" + n + "a", "terrain" + n + "aa"})
    if (classCounts[cls] != 1)
      file.fail("items", "must hold exactly one " + cls + ", holds " + std::to_string(classCounts[cls]));
  for (const ClassCount& c : contents.counts)
    if (classCounts[std::string(c.cls)] != c.count)
      file.fail("items", "must hold " + std::to_string(c.count) + " " + std::string(c.cls) +
                             ", holds " + std::to_string(classCounts[std::string(c.cls)]));
  for (const char* cls : {"obstacle1g", "obstacle1h", "obstacle1k"})
    if (classCounts[cls] != 0) file.fail("items", std::string("no level places ") + cls);
  if (classCounts["pointnm"] != contents.targets)
    file.fail("items", "must hold " + std::to_string(contents.targets) + " targets, holds " +
                           std::to_string(classCounts["pointnm"]));
  checkTargetNames(data, names, contents.targets, contents.letter, file);
  if (items != contents.itemsInAll)
    file.fail("items", "must place " + std::to_string(contents.itemsInAll) + " items in all, places " +
                           std::to_string(items));
  return data;
}

std::filesystem::path levelPath(const std::filesystem::path& assetDir, int level) {
  return assetDir / "levels" / ("level" + std::to_string(level) + ".json");
}

std::filesystem::path vehicleTemplatePath(const std::filesystem::path& assetDir) {
  return assetDir / "levels" / "vehicles.json";
}

namespace {
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw LevelFileError(path.string() + ": cannot be read");
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}
}  // namespace

LevelData loadLevelData(const std::filesystem::path& assetDir, int level) {
  if (level < 1 || level > kLevelCount)
    throw LevelFileError("level " + std::to_string(level) + ": no such level");
  const auto vpath = vehicleTemplatePath(assetDir);
  const VehicleTemplates templates = parseVehicleTemplates(readFile(vpath), vpath.string());
  const auto lpath = levelPath(assetDir, level);
  LevelData data = parseLevel(readFile(lpath), lpath.string(), templates);
  if (data.level != level)
    throw LevelFileError(lpath.string() + ": level: the file holds level " +
                         std::to_string(data.level) + ", expected " + std::to_string(level));
  return data;
}

LevelData loadLevelFile(const std::filesystem::path& assetDir, const std::filesystem::path& file) {
  const auto vpath = vehicleTemplatePath(assetDir);
  const VehicleTemplates templates = parseVehicleTemplates(readFile(vpath), vpath.string());
  return parseLevel(readFile(file), file.string(), templates, ContentCheck::FormatOnly);
}

}  // namespace stuntline::world
