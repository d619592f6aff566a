/*
 * Turns the JSON text of the vehicle templates and of a level into checked data, and throws
 * LevelFileError with the place in the file at the first rule found broken. A parsed object goes
 * through Fields, which sorts its members by a key list, then through small readers that check
 * type and range, into pieces and joints. Templates must be parsed first, because a level names
 * its vehicles and parseLevel copies their pieces and joints, shifted to where they are placed.
 * Fields, Context and the name set hold pointers and views, so the JSON document, the source name
 * and the templates must outlive them.
 */
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <set>
#include <sstream>
#include <string_view>
#include <type_traits>

#include "world/level_contents.hpp"
#include "world/level_data.hpp"
#include "world/level_json.hpp"
#include "world/shapes/outlines.hpp"
#include "world/vehicle_roles.hpp"

namespace stuntline::world {
namespace {

using rapidjson::SizeType;
using Value = rapidjson::Value;

// outline() spells this limit out as "3 to 8" in its message, so the two change together.
constexpr int kMaxPolygonVertices = 8;  // the physics engine's limit per polygon
constexpr double kMaxCoordinate = 1e6;  // pixels; levels are a few ten thousand wide
// A vehicle is a few hundred pixels across: its pieces sit near its chassis,
// keep a sane size, and each joint holds on where both its pieces reach.
constexpr float kVehicleReach = 300;  // pixels from the vehicle's origin
// Compared with the absolute scale, so a mirrored piece with a negative scale passes. parsePiece
// alone would accept anything from -100 to 100, zero included.
constexpr float kMinVehicleScale = 0.1f, kMaxVehicleScale = 10;
constexpr float kJointSlack = 20;  // pixels an anchor may lie beyond a piece

// The classes whose items may carry an "outline" of their own; parsePiece refuses that field on
// the others.
bool isPlacementDrawnClass(std::string_view cls) {
  for (std::string_view c : {"obstacle1f", "obstacle1h", "obstacle1i", "obstacle1j", "obstacle1k",
                             "obstacle1l", "block", "block1"})
    if (c == cls) return true;
  return false;
}

// Pieces of these classes must be static. substr(0, 9) takes the whole of a shorter name, so short
// names compare unequal instead of throwing, and it matches "obstacle1" with any ending.
bool isFixedClass(std::string_view cls) {
  return shapes::terrainLevel(cls) != 0 || cls.substr(0, 9) == "obstacle1" || cls == "block" ||
         cls == "block1";
}

bool isJointClass(std::string_view cls) {
  return cls == "jointwbike" || cls == "jointwtruck" || cls == "jointparts" || cls == "jointnm";
}

// Gives for example "items[3] (bomb2a)": the name if there is one, else the class, else the index
// alone. It runs on items that may have failed their checks, so it tests each type before reading
// it.
std::string itemLabel(std::string_view list, std::size_t index, const Value& j) {
  std::string label = std::string(list) + "[" + std::to_string(index) + "]";
  if (j.IsObject()) {
    const Value* n = member(j, "name");
    if (n != nullptr && n->IsString()) return label + " (" + std::string(textOf(*n)) + ")";
    const Value* c = member(j, "class");
    if (c != nullptr && c->IsString()) return label + " (" + std::string(textOf(*c)) + ")";
  }
  return label;
}

/// Where in which file a value sits: the file, a part of it ("settings",
/// "bike") and an item of one of its lists. Builds the message only when
/// one is needed; the names it holds must outlive it.
class Context {
 public:
  // Keeps the string's address, so that copies of a Context stay cheap; a temporary string must
  // not be passed here.
  explicit Context(const std::string& file) : file_(&file) {}
  // Joins the parts that are set, for example "level1.json: bike: pieces[2] (hull): density: must
  // be a number". Being noreturn, it lets callers use a pointer right after the null check that
  // calls it.
  [[noreturn]] void fail(std::string_view field, std::string_view what) const {
    std::string msg = *file_;
    std::string item(part_);
    if (item_ != nullptr) item += (item.empty() ? "" : ": ") + itemLabel(list_, index_, *item_);
    if (!item.empty()) msg += ": " + item;
    if (!field.empty()) msg += ": " + std::string(field);
    msg += ": " + std::string(what);
    throw LevelFileError(msg);
  }
  /// The part named `part` of this file.
  Context part(std::string_view part) const {
    // Starts again from the file alone, so an item set on this context is dropped.
    Context c(*file_);
    c.part_ = part;
    return c;
  }
  /// Item `index` of the list `list` in this part.
  Context item(std::string_view list, std::size_t index, const Value& item) const {
    // Copies the whole context, so the item is reported within the current part.
    Context c = *this;
    c.list_ = list;
    c.index_ = index;
    c.item_ = &item;
    return c;
  }

 private:
  const std::string* file_;
  std::string_view part_;
  std::string_view list_;
  std::size_t index_ = 0;
  const Value* item_ = nullptr;
};

/// A field of one kind of object: its place in the kind's list of names,
/// and its name.
struct Key {
  // An index into Fields::values_. It means something only for an object read with the key list
  // that made it: a joint's key used on a piece's Fields would quietly read another member.
  std::size_t index;
  std::string_view name;
};

/// The names one kind of object may hold (at most 32). A key is found from
/// its name at compile time (a name not in the list does not compile); a
/// name read from a file is found through a table of slots by its tag.
template <std::size_t N>
class KeyList {
 public:
  // Fills the table by linear probing: a name whose slot is taken goes to the next free one,
  // wrapping at the end. The limit of half the slots leaves empty ones, which indexOf needs to
  // stop at.
  consteval explicit KeyList(const std::array<std::string_view, N>& names) : names_(names) {
    static_assert(N <= kSlots / 2);
    for (std::size_t k = 0; k < N; ++k) {
      const Tag t = tag(names_[k]);
      unsigned s = slot(t);
      while (slots_[s].index >= 0) s = (s + 1) % kSlots;
      slots_[s] = {t, static_cast<int>(k)};
    }
  }
  consteval Key operator()(std::string_view name) const {
    for (std::size_t k = 0; k < N; ++k)
      if (names_[k] == name) return {k, names_[k]};
    // A throw cannot be part of a constant expression, so reaching it in this consteval function
    // is what turns a misspelt field name into a compile error.
    throw "not a field of this kind";
  }
  /// The name's place in the list, or -1.
  int indexOf(std::string_view name) const {
    // The table was filled with tags made at compile time, while this tag is usually made at run
    // time. Both branches of tag() must therefore give the same bits for a name, or known fields
    // would be refused as unknown.
    const Tag t = tag(name);
    for (unsigned s = slot(t);; s = (s + 1) % kSlots) {
      const Slot& e = slots_[s];
      // An empty slot ends the search: names are not removed, so a listed name would have been met
      // before it.
      if (e.index < 0) return -1;
      // Names of up to 15 bytes are their tag; longer ones are compared too.
      if (e.tag == t && (name.size() < 16 || names_[static_cast<std::size_t>(e.index)] == name))
        return e.index;
    }
  }

 private:
  /// A name's first 15 bytes and its length.
  struct Tag {
    // head holds bytes 0 to 7 of the name; rest holds bytes 8 to 14, with the length in its top
    // byte. Unused bytes are zero, so equal names give equal tags.
    std::uint64_t head = 0, rest = 0;
    constexpr bool operator==(const Tag& o) const { return head == o.head && rest == o.rest; }
  };
  // An index of -1 marks the slot as empty.
  struct Slot {
    Tag tag;
    int index = -1;
  };
  static constexpr Tag tag(std::string_view name) {
    // Fifteen and not sixteen, because the last byte of the second word is taken by the length.
    const std::size_t n = std::min<std::size_t>(name.size(), 15);
    Tag t;
    // Byte i at bits 8 * (i % 8) of its word, however the machine orders them.
    if (std::is_constant_evaluated() || std::endian::native != std::endian::little) {
      for (std::size_t i = 0; i < n; ++i)
        (i < 8 ? t.head : t.rest) |= std::uint64_t{static_cast<unsigned char>(name[i])}
                                     << (8 * (i % 8));
    } else {
      // Whole-word loads that stay inside the name, overlapping where it is
      // short; the overlapping bytes are the same, so or-ing them is exact.
      // (Copying the bytes into a zeroed buffer and reading it back as words
      // stalls on every name.)
      const char* p = name.data();
      if (n >= 8) {
        // The last eight bytes are loaded and those already in head are shifted out. For a 10-byte
        // name that load holds bytes 2 to 9, and a shift by 48 bits leaves bytes 8 and 9 at the
        // bottom. A length of exactly 8 is left out, since it would shift by 64 bits, which is
        // undefined.
        t.head = load<std::uint64_t>(p);
        if (n > 8) t.rest = load<std::uint64_t>(p + n - 8) >> (8 * (16 - n));
      } else if (n >= 4) {
        // For a 5-byte name this joins bytes 0 to 3 with bytes 1 to 4 moved up by 8 bits, so bytes
        // 1 to 3 land on themselves.
        t.head = load<std::uint32_t>(p) | std::uint64_t{load<std::uint32_t>(p + n - 4)}
                                              << (8 * (n - 4));
      } else if (n > 0) {
        // First, middle and last byte cover lengths 1 to 3. With 3 they are bytes 0, 1 and 2; with
        // 2 the middle is also the last; with 1 all three are the same byte, unshifted.
        t.head = std::uint64_t{static_cast<unsigned char>(p[0])} |
                 std::uint64_t{static_cast<unsigned char>(p[n / 2])} << (8 * (n / 2)) |
                 std::uint64_t{static_cast<unsigned char>(p[n - 1])} << (8 * (n - 1));
      }
    }
    // The length in the top byte of the second word.
    t.rest |= std::uint64_t{std::min<std::size_t>(name.size(), 255)} << 56;
    return t;
  }
  template <class Word>
  static Word load(const char* p) {
    // memcpy and not a pointer cast: the name may start at any address, and a cast would break the
    // alignment and aliasing rules.
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }
  // Keeps the top 6 bits of the product, a number from 0 to 63. The shift by 58 goes with kSlots
  // being 64, so the two change together.
  static constexpr unsigned slot(const Tag& t) {
    return static_cast<unsigned>(((t.head ^ (t.rest * 31)) * 0x9E3779B97F4A7C15u) >> 58);
  }
  static constexpr unsigned kSlots = 64;  // twice the longest list: never full
  std::array<std::string_view, N> names_;
  std::array<Slot, kSlots> slots_{};
};

// Takes the array by reference so that the compiler counts the names. The views point at string
// literals, which live as long as the program.
template <std::size_t N>
consteval KeyList<N> keys(const char* const (&names)[N]) {
  std::array<std::string_view, N> list;
  for (std::size_t k = 0; k < N; ++k) list[k] = names[k];
  return KeyList<N>(list);
}

// clang-format off
constexpr auto kRoot = keys({"version", "level", "world", "settings", "items"});
constexpr auto kSettings = keys({"scale", "timeStep", "velocityIterations", "positionIterations",
                                 "gravity", "allowSleeping"});
// A field has to be listed here before parsePiece can read it, and until then a file that uses it
// is refused. The order carries no meaning, since keys are looked up by name.
constexpr auto kPiece = keys({"class", "name", "x", "y", "rotation", "scaleX", "scaleY", "skewX",
                              "skewY", "visible", "type", "density", "friction", "restitution",
                              "category", "mask", "group", "sensor", "allowSleep", "awake",
                              "fixedRotation", "linearDamping", "angularDamping", "gravityScale",
                              "contacts", "velocity", "angularVelocity", "outline"});
// The list for one joint of a vehicle template. Items of a level are read as pieces or as placed
// vehicles, so these names appear in the template file only.
constexpr auto kJoint = keys({"name", "class", "kind", "a", "b", "x", "y", "collide", "axis",
                              "frequency", "dampingRatio", "limit", "lower", "upper"});
// clang-format on
constexpr auto kPlacedVehicle = keys({"vehicle", "x", "y"});
constexpr auto kTemplateFile = keys({"version", "vehicles"});
constexpr auto kVehicles = keys({"bike", "truck", "third"});
constexpr auto kTemplate = keys({"pieces", "joints"});

/// An object's members under the names its kind may hold. A name given
/// twice holds its last value (as the general JSON reader keeps it); any
/// other name is refused, the first in byte order named.
class Fields {
 public:
  template <std::size_t N>
  Fields(const Value& j, const Context& ctx, const KeyList<N>& keys) {
    // rapidjson's GetObject needs an object, so this test has to come before the loop.
    if (!j.IsObject()) ctx.fail("", "must be an object");
    std::string_view unknown;
    bool anyUnknown = false;
    for (const auto& m : j.GetObject()) {
      const std::string_view key = textOf(m.name);
      if (const int k = keys.indexOf(key); k >= 0) {
        // Writing over an earlier pointer is what makes the last of two equal names win.
        values_[static_cast<std::size_t>(k)] = &m.value;
      } else if (!anyUnknown || key < unknown) {
        // Keeps the smallest unknown name and reports it only after the loop, so the message does
        // not depend on the order of members in the file.
        unknown = key;
        anyUnknown = true;
      }
    }
    if (anyUnknown) ctx.fail(unknown, "unknown field");
  }
  /// The member under `key` (a key of the object's kind), or null.
  const Value* find(Key key) const { return values_[key.index]; }

 private:
  // Points into the JSON document. The size is the longest list KeyList accepts; entries past a
  // shorter list stay null.
  std::array<const Value*, 32> values_{};
};

// Both bounds are allowed values. The check is made on the double, before callers narrow it to
// float.
double number(const Value& j, const Context& ctx, std::string_view field, double lo, double hi) {
  if (!j.IsNumber()) ctx.fail(field, "must be a number");
  const double v = j.GetDouble();
  // Needed before the range test: a NaN compares false with both bounds and would pass it.
  if (!std::isfinite(v)) ctx.fail(field, "must be a finite number");
  if (v < lo || v > hi) {
    std::ostringstream os;
    os << "must lie between " << lo << " and " << hi << ", got " << v;
    ctx.fail(field, os.str());
  }
  return v;
}

float optNumber(const Fields& obj, const Context& ctx, Key field, float fallback, double lo,
                double hi) {
  // Only an absent member gets the fallback, which is not range-checked. A member given as null is
  // present, so it fails as not being a number.
  const Value* it = obj.find(field);
  if (it == nullptr) return fallback;
  return static_cast<float>(number(*it, ctx, field.name, lo, hi));
}

float reqNumber(const Fields& obj, const Context& ctx, Key field, double lo, double hi) {
  const Value* it = obj.find(field);
  if (it == nullptr) ctx.fail(field.name, "missing");
  return static_cast<float>(number(*it, ctx, field.name, lo, hi));
}

// Reads a whole number within lo to hi, both allowed. hi must not be negative, as it is compared
// as an unsigned value; a number written as 3.0 is a double to rapidjson and is refused.
long integer(const Value& j, const Context& ctx, std::string_view field, long lo, long hi) {
  // Whole numbers beyond 64 bits are read as doubles: not whole here.
  if (!j.IsInt64() && !j.IsUint64()) ctx.fail(field, "must be a whole number");
  // Compare in the widest type so huge values cannot wrap into range.
  const bool tooBig =
      j.IsUint64() ? j.GetUint64() > static_cast<std::uint64_t>(hi) : j.GetInt64() > hi;
  // A value above the signed 64-bit range has no int64 form, so GetInt64 is called only when the
  // value is known not to exceed hi. Negative values are not Uint64, so they take the signed
  // comparison and then fail against lo if too small.
  const std::int64_t v = tooBig ? hi : j.GetInt64();
  if (tooBig || v < lo)
    ctx.fail(field, "must lie between " + std::to_string(lo) + " and " + std::to_string(hi));
  return static_cast<long>(v);
}

long optInteger(const Fields& obj, const Context& ctx, Key field, long fallback, long lo, long hi) {
  const Value* it = obj.find(field);
  return it == nullptr ? fallback : integer(*it, ctx, field.name, lo, hi);
}

bool optBool(const Fields& obj, const Context& ctx, Key field, bool fallback) {
  const Value* it = obj.find(field);
  if (it == nullptr) return fallback;
  // The numbers 0 and 1 are not taken as booleans.
  if (!it->IsBool()) ctx.fail(field.name, "must be true or false");
  return it->GetBool();
}

std::string reqString(const Fields& obj, const Context& ctx, Key field) {
  const Value* it = obj.find(field);
  if (it == nullptr) ctx.fail(field.name, "missing");
  if (!it->IsString()) ctx.fail(field.name, "must be a text");
  // A copy, so the result may outlive the JSON document.
  std::string s(textOf(*it));
  if (s.empty()) ctx.fail(field.name, "must not be empty");
  return s;
}

std::string checkedName(const Fields& obj, const Context& ctx, Key field) {
  std::string name = reqString(obj, ctx, field);
  // ASCII letters and digits are such in every locale: only other bytes
  // need asking.
  auto plain = [](char c) {
    // Setting bit 0x20 folds capitals onto small letters: 'A' (0x41) becomes 'a' (0x61). The
    // characters next to the letters stay outside: '@' becomes 0x60 and '[' becomes 0x7B.
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_';
  };
  for (char c : name)
    if (!(plain(c) || std::isalnum(static_cast<unsigned char>(c))))
      ctx.fail("name", "may hold letters, digits and _ only, got \"" + name + "\"");
  return name;
}

// Each coordinate may run from -limit to limit. An array of any length but two is refused, so a
// third value is not silently dropped.
std::pair<float, float> point(const Value& j, const Context& ctx, std::string_view field,
                              double limit) {
  if (!j.IsArray() || j.Size() != 2) ctx.fail(field, "must be a pair [x, y]");
  return {static_cast<float>(number(j[0], ctx, field, -limit, limit)),
          static_cast<float>(number(j[1], ctx, field, -limit, limit))};
}

/// Checks that a polygon is convex and simple: every turn goes the same way
/// and the turns add up to one full turn. A polygon on one line passes (it has
/// zero area and makes no fixture).
bool convexPolygon(const std::vector<shapes::Point>& p) {
  const std::size_t n = p.size();
  // The direction of the first real turn; 0 until one is found, and still 0 at the end if all the
  // points lie on one line.
  int sign = 0;
  double turning = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& a = p[i];
    const auto& b = p[(i + 1) % n];
    const auto& c = p[(i + 2) % n];
    const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
    // The cross product of two successive edges: its sign tells which way the corner turns, its
    // size grows with the edge lengths.
    const double cr = ux * vy - uy * vx;
    const double scale = std::hypot(ux, uy) * std::hypot(vx, vy);
    // An edge of length zero has no direction, so no turn could be measured at it.
    if (scale == 0) return false;  // repeated vertex
    // The tolerance is relative to the edge lengths, so big and small polygons are judged alike. A
    // vertex in the middle of a straight side is allowed and adds no turn.
    if (std::abs(cr) <= 1e-9 * scale) continue;
    const int s = cr > 0 ? 1 : -1;
    if (sign != 0 && s != sign) return false;
    sign = s;
    // The signed angle between the two edges. A square adds four turns of 90 degrees, 360 in all;
    // a five-pointed star drawn in one stroke turns the same way throughout but adds five of 144,
    // 720 in all, and is refused below.
    turning += std::atan2(cr, ux * vx + uy * vy);
  }
  // The absolute value accepts both winding directions, and the tolerance takes up the rounding of
  // the added angles.
  return sign == 0 || std::abs(std::abs(turning) - 2 * M_PI) < 1e-3;
}

// Returns the polygons in file order. An empty list is refused: a piece without an outline of its
// own leaves the field out.
std::vector<std::vector<shapes::Point>> outline(const Value& j, const Context& ctx) {
  if (!j.IsArray() || j.Empty()) ctx.fail("outline", "must be a list of polygons");
  std::vector<std::vector<shapes::Point>> polygons;
  for (SizeType k = 0; k < j.Size(); ++k) {
    const std::string field = "outline[" + std::to_string(k) + "]";
    const Value& poly = j[k];
    if (!poly.IsArray()) ctx.fail(field, "must be a list of points");
    if (poly.Size() < 3 || poly.Size() > kMaxPolygonVertices)
      ctx.fail(field, "must have 3 to 8 vertices, has " + std::to_string(poly.Size()));
    std::vector<shapes::Point> pts;
    for (const Value& pt : poly.GetArray()) {
      // Outline points have a limit of their own, 1e5, tighter than the one for positions in a
      // level.
      const auto [x, y] = point(pt, ctx, field, 1e5);
      pts.push_back({x, y});
    }
    if (!convexPolygon(pts)) ctx.fail(field, "is not convex");
    polygons.push_back(std::move(pts));
  }
  return polygons;
}

// The comparison is exact, so "Static" is refused. No return follows the last line because fail()
// does not return.
BodyKind bodyKind(const Fields& obj, const Context& ctx, BodyKind fallback) {
  const Value* it = obj.find(kPiece("type"));
  if (it == nullptr) return fallback;
  if (!it->IsString()) ctx.fail("type", "must be a text");
  const std::string_view t = textOf(*it);
  if (t == "static") return BodyKind::Static;
  if (t == "dynamic") return BodyKind::Dynamic;
  if (t == "kinematic") return BodyKind::Kinematic;
  ctx.fail("type", "must be static, dynamic or kinematic, got \"" + std::string(t) + "\"");
}

/// `nameText`, when given, is set to the name as the document holds it
/// (empty when the piece has none).
PieceData parsePiece(const Value& j, const Context& ctx, std::string_view* nameText = nullptr) {
  // Reading the members first refuses any unknown field before the values are looked at. Only
  // class, x and y are required here; callers demand a name where they need one.
  const Fields f(j, ctx, kPiece);
  PieceData p;
  p.cls = reqString(f, ctx, kPiece("class"));
  // Must hold for the later steps: reachOf looks up the same outline to measure the piece.
  if (shapes::findOutline(p.cls) == nullptr) ctx.fail("class", "unknown class \"" + p.cls + "\"");
  if (const Value* n = f.find(kPiece("name"))) {
    p.name = checkedName(f, ctx, kPiece("name"));
    // A view into the document, not into p.name: p is later moved into a list, and a short string
    // keeps its characters inside the object, so a view of p.name would be left dangling.
    if (nameText != nullptr) *nameText = textOf(*n);
  }
  p.x = reqNumber(f, ctx, kPiece("x"), -kMaxCoordinate, kMaxCoordinate);
  p.y = reqNumber(f, ctx, kPiece("y"), -kMaxCoordinate, kMaxCoordinate);
  p.rotation = optNumber(f, ctx, kPiece("rotation"), 0, -36000, 36000);
  p.scaleX = optNumber(f, ctx, kPiece("scaleX"), 1, -100, 100);
  p.scaleY = optNumber(f, ctx, kPiece("scaleY"), 1, -100, 100);
  // Skews stop at 80 degrees because the tangent grows without bound towards 90; at 80 it is about
  // 5.7.
  p.skewX = optNumber(f, ctx, kPiece("skewX"), 0, -80, 80);
  p.skewY = optNumber(f, ctx, kPiece("skewY"), 0, -80, 80);
  p.visible = optBool(f, ctx, kPiece("visible"), true);
  PieceSettings& s = p.physics;
  // Without a type a piece is dynamic, so an item of a fixed class has to say "static" itself or
  // it is refused further down.
  s.type = bodyKind(f, ctx, BodyKind::Dynamic);
  // Where the fallback is the member itself, an absent field keeps the default that PieceSettings
  // gives it.
  s.density = optNumber(f, ctx, kPiece("density"), s.density, 0, 1e5);
  s.friction = optNumber(f, ctx, kPiece("friction"), s.friction, 0, 1e3);
  s.restitution = optNumber(f, ctx, kPiece("restitution"), s.restitution, 0, 100);
  // The bounds here and for mask and group are those of the 16-bit types, so the casts lose
  // nothing.
  s.category =
      static_cast<std::uint16_t>(optInteger(f, ctx, kPiece("category"), s.category, 0, 0xFFFF));
  s.mask = static_cast<std::uint16_t>(optInteger(f, ctx, kPiece("mask"), s.mask, 0, 0xFFFF));
  s.group = static_cast<std::int16_t>(optInteger(f, ctx, kPiece("group"), s.group, -32768, 32767));
  s.sensor = optBool(f, ctx, kPiece("sensor"), s.sensor);
  s.allowSleep = optBool(f, ctx, kPiece("allowSleep"), s.allowSleep);
  s.awake = optBool(f, ctx, kPiece("awake"), s.awake);
  s.fixedRotation = optBool(f, ctx, kPiece("fixedRotation"), s.fixedRotation);
  s.linearDamping = optNumber(f, ctx, kPiece("linearDamping"), 0, 0, 1e5);
  s.angularDamping = optNumber(f, ctx, kPiece("angularDamping"), 0, 0, 1e5);
  s.gravityScale = optNumber(f, ctx, kPiece("gravityScale"), 1, -1e3, 1e3);
  s.reportsContacts = optBool(f, ctx, kPiece("contacts"), false);
  if (const Value* it = f.find(kPiece("velocity"))) {
    const auto [vx, vy] = point(*it, ctx, "velocity", 1e4);
    s.velocityX = vx;
    s.velocityY = vy;
  }
  s.angularVelocity = optNumber(f, ctx, kPiece("angularVelocity"), 0, -1e4, 1e4);
  if (const Value* it = f.find(kPiece("outline"))) {
    if (!isPlacementDrawnClass(p.cls))
      ctx.fail("outline", "class \"" + p.cls + "\" has a fixed outline");
    p.outline = outline(*it, ctx);
  }
  // Tested after all fields are read, as it depends on both class and type.
  if (isFixedClass(p.cls) && s.type != BodyKind::Static)
    ctx.fail("type", "a " + p.cls + " piece must be static");
  if (p.cls == "pointnm" && !s.sensor) ctx.fail("sensor", "a target must be a sensor");
  return p;
}

// Checks what one joint can show by itself. That "a" and "b" name real pieces, and that the anchor
// is near them, is left to checkTemplate, which sees the whole vehicle.
JointData parseJoint(const Value& j, const Context& ctx) {
  const Fields f(j, ctx, kJoint);
  JointData d;
  d.name = checkedName(f, ctx, kJoint("name"));
  d.cls = reqString(f, ctx, kJoint("class"));
  if (!isJointClass(d.cls)) ctx.fail("class", "unknown joint class \"" + d.cls + "\"");
  const std::string kind = reqString(f, ctx, kJoint("kind"));
  if (kind == "wheel")
    d.kind = JointKind::Wheel;
  else if (kind == "weld")
    d.kind = JointKind::Weld;
  else if (kind == "revolute")
    d.kind = JointKind::Revolute;
  else
    ctx.fail("kind", "must be wheel, weld or revolute, got \"" + kind + "\"");
  d.pieceA = reqString(f, ctx, kJoint("a"));
  d.pieceB = reqString(f, ctx, kJoint("b"));
  if (d.pieceA == d.pieceB) ctx.fail("b", "a joint must link two different pieces");
  d.x = reqNumber(f, ctx, kJoint("x"), -kMaxCoordinate, kMaxCoordinate);
  d.y = reqNumber(f, ctx, kJoint("y"), -kMaxCoordinate, kMaxCoordinate);
  d.collideConnected = optBool(f, ctx, kJoint("collide"), false);
  if (const Value* it = f.find(kJoint("axis"))) {
    const auto [ax, ay] = point(*it, ctx, "axis", 1e3);
    // An axis only gives a direction, and a vector this short gives none that can be relied on.
    if (std::hypot(ax, ay) < 1e-3) ctx.fail("axis", "must not be zero");
    d.axisX = ax;
    d.axisY = ay;
  }
  d.frequency = optNumber(f, ctx, kJoint("frequency"), 0, 0, 1e4);
  d.dampingRatio = optNumber(f, ctx, kJoint("dampingRatio"), 0, 0, 100);
  d.enableLimit = optBool(f, ctx, kJoint("limit"), false);
  d.lower = optNumber(f, ctx, kJoint("lower"), 0, -1e5, 1e5);
  d.upper = optNumber(f, ctx, kJoint("upper"), 0, -1e5, 1e5);
  // Both default to 0 and are compared even when the limit is off, so a lower of 5 without an
  // upper is refused. Equal bounds are allowed.
  if (d.lower > d.upper) ctx.fail("upper", "must not be below lower");
  // An absent frequency reads as 0, so a wheel joint has to give one.
  if (d.kind == JointKind::Wheel && d.frequency <= 0)
    ctx.fail("frequency", "a wheel joint needs a suspension frequency above 0");
  return d;
}

// The caller must keep the result alive while it uses any Value, Fields or name view taken from
// it.
LevelJson parseJson(const std::string& text, const Context& ctx) {
  LevelJson read = readLevelJson(text);
  if (!read) ctx.fail("", read.problem);
  return read;
}

// Only the exact version is read; older and newer files are both refused. Callers run it straight
// after reading the root object, before any other field is interpreted.
void checkVersion(const Fields& root, const Context& ctx, Key field) {
  const Value* it = root.find(field);
  if (it == nullptr) ctx.fail("version", "missing");
  const long v = integer(*it, ctx, "version", 0, 1000000);
  if (v != kLevelFileVersion)
    ctx.fail("version", "this game reads version " + std::to_string(kLevelFileVersion) +
                            ", the file has " + std::to_string(v));
}

/// How far from its origin a placed piece reaches: its outline's farthest
/// point under the placement's scale and skew (any rotation).
float reachOf(const PieceData& p) {
  // Rotation is left out because turning a point about the origin does not change its distance.
  // With scales 2 and 1 and no skew, the point (30, 40) lands on (60, 40), a reach of about 72.
  const shapes::ClassOutline* cls = shapes::findOutline(p.cls);
  if (cls == nullptr) return 0;
  const float kx = std::tan(p.skewX * std::numbers::pi_v<float> / 180);
  const float ky = std::tan(p.skewY * std::numbers::pi_v<float> / 180);
  // A round outline is measured by its radius times the larger scale, without the skew; the
  // polygons below can only raise the result.
  float reach = cls->radius * std::max(std::abs(p.scaleX), std::abs(p.scaleY));
  for (const auto& poly : cls->polygons)
    for (const shapes::Point& q : poly)
      reach = std::max(reach, std::hypot(p.scaleX * q.x + kx * p.scaleY * q.y,
                                         ky * p.scaleX * q.x + p.scaleY * q.y));
  return reach;
}

/// The template's piece named `name`, or null. A template holds a dozen
/// pieces, each name once: a walk beats building a map.
const PieceData* pieceNamed(const VehicleTemplate& t, std::string_view name) {
  // The pointer is good only while the template's list of pieces is left unchanged.
  for (const PieceData& p : t.pieces)
    if (p.name == name) return &p;
  return nullptr;
}

// Runs last in checkTemplate, because it follows the joints' piece names without testing them.
void checkVehicleGeometry(const VehicleTemplate& t, const Context& ctx) {
  for (const PieceData& p : t.pieces) {
    // A piece at (200, 250) is about 320 pixels away and is refused; one at exactly 300 passes.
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
      const PieceData& p = *pieceNamed(t, *name);  // checkTemplate found each
      // A piece that reaches 40 pixels allows anchors up to 60 from its origin. The test is a
      // circle around the piece, so its rotation does not matter.
      if (std::hypot(j.x - p.x, j.y - p.y) > reachOf(p) + kJointSlack)
        ctx.fail(j.name + ": x, y", "the anchor lies out of reach of " + p.name);
    }
}

// Compares a template with the roles the game expects of it. Finding every expected piece and then
// comparing the counts shows that there are no extra ones, since parseVehicleTemplates has already
// refused repeated piece names.
void checkTemplate(const VehicleRoles& roles, const VehicleTemplate& t, const Context& ctx) {
  for (const NamedItem& item : roles.pieces) {
    const PieceData* piece = pieceNamed(t, item.name);
    if (piece == nullptr) ctx.fail("pieces", "missing piece " + std::string(item.name));
    if (piece->cls != item.cls)
      ctx.fail(std::string(item.name), "must be of class " + std::string(item.cls));
  }
  if (t.pieces.size() != roles.pieces.size())
    ctx.fail("pieces", "must hold exactly " + std::to_string(roles.pieces.size()) + " pieces");
  for (const PieceData& p : t.pieces) {
    bool contact = false;
    for (std::string_view c : kContactPieces) contact = contact || c == p.name;
    // Works both ways: a contact piece that does not report is refused, and so is another piece
    // that does.
    if (p.physics.reportsContacts != contact)
      ctx.fail(p.name + ": contacts",
               contact ? "this piece must report contacts" : "only the contact pieces report contacts");
  }
  // Only noted here and reported with the joint count further down, so that a missing or
  // misdirected joint gets its more exact message first.
  bool repeatedJoint = false;
  for (auto j = t.joints.begin(); j != t.joints.end(); ++j) {
    for (auto k = t.joints.begin(); k != j; ++k)
      repeatedJoint = repeatedJoint || k->name == j->name;
    // checkVehicleGeometry dereferences these lookups, so both ends have to be found here first.
    if (!pieceNamed(t, j->pieceA))
      ctx.fail(j->name + ": a", "names no piece of this vehicle: " + j->pieceA);
    if (!pieceNamed(t, j->pieceB))
      ctx.fail(j->name + ": b", "names no piece of this vehicle: " + j->pieceB);
  }
  for (const NamedItem& item : roles.joints) {
    const auto it = std::find_if(t.joints.begin(), t.joints.end(),
                                 [&](const JointData& j) { return j.name == item.name; });
    if (it == t.joints.end()) ctx.fail("joints", "missing joint " + std::string(item.name));
    if (it->cls != item.cls) ctx.fail(it->name, "must be of class " + std::string(item.cls));
  }
  if (t.joints.size() != roles.joints.size() || repeatedJoint)
    ctx.fail("joints", "must hold exactly " + std::to_string(roles.joints.size()) + " joints");
  for (std::string_view w : roles.wheelJoints) {
    const auto it = std::find_if(t.joints.begin(), t.joints.end(),
                                 [&](const JointData& j) { return j.name == w; });
    // There is no test for the end of the list: names in wheelJoints must also stand in
    // roles.joints, whose presence was checked above.
    if (it->kind != JointKind::Wheel) ctx.fail(it->name + ": kind", "a wheel joint must be of kind wheel");
  }
  checkVehicleGeometry(t, ctx);
}

/// The names given in a level, each once. The names they view outlive the
/// set. Open addressing over a table kept at most half full, which doubles
/// as it fills: a level names fifty to a hundred things (a made-up course
/// thousands), each looked up once or twice.
class NameSet {
 public:
  // The size must be a power of two, as find() uses size - 1 as a bit mask; doubling keeps it so.
  NameSet() : slots_(64) {}
  /// False when the name is in the set already.
  bool insert(std::string_view name) {
    std::string_view& slot = find(name);
    // Emptiness is told by a null data pointer, not by length, so a view put in must not be null.
    if (slot.data() != nullptr) return false;
    // The 32nd name still fits 64 slots; the 33rd makes 66 > 64 and doubles the table to 128.
    if (2 * (++count_) > slots_.size()) grow();
    // Searched again because grow() replaces the table, which leaves the slot found above invalid.
    find(name) = name;
    return true;
  }
  bool contains(std::string_view name) { return find(name).data() != nullptr; }

 private:
  /// The name's slot, or the empty one where it would go.
  std::string_view& find(std::string_view name) {
    std::uint64_t h = 0xcbf29ce484222325u;  // FNV-1a
    for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    const std::size_t mask = slots_.size() - 1;
    // Ends because at least half the slots are empty. Names with the same start slot follow one
    // another and wrap round at the end of the table.
    for (std::size_t s = static_cast<std::size_t>(h) & mask;; s = (s + 1) & mask)
      if (slots_[s].data() == nullptr || slots_[s] == name) return slots_[s];
  }
  void grow() {
    // A name's slot depends on the table size, so after the swap each name is placed anew in the
    // larger table.
    std::vector<std::string_view> old(2 * slots_.size());
    old.swap(slots_);
    for (const std::string_view n : old)
      if (n.data() != nullptr) find(n) = n;
  }

  std::vector<std::string_view> slots_;  // a null view: empty
  std::size_t count_ = 0;
};

/// How many pieces of each class a level places.
class ClassCounts {
 public:
  // A walk over the classes met so far. parseLevel calls it for items placed directly, so pieces
  // that come with a vehicle are not counted.
  void add(const std::string& cls) {
    for (auto& [c, n] : counts_)
      if (c == cls) {
        ++n;
        return;
      }
    counts_.emplace_back(cls, 1);
  }
  // Gives 0 for a class that was not added, so callers can ask about classes the level does not
  // hold.
  int operator[](std::string_view cls) const {
    for (const auto& [c, n] : counts_)
      if (c == cls) return n;
    return 0;
  }

 private:
  std::vector<std::pair<std::string, int>> counts_;
};

/// Targets are named bomb1 to bomb`count` with the level's letter, without gaps.
void checkTargetNames(const LevelData& data, NameSet& names, int count, char letter,
                      const Context& file) {
  // Only the part after "bomb" is rewritten for each target. With count 3 and letter 'a' the names
  // looked up are bomb1a, bomb2a and bomb3a.
  char name[32] = "bomb";
  for (int t = 1; t <= count; ++t) {
    // One byte of the buffer is held back from the number so that the letter still fits after it.
    char* end = std::to_chars(name + 4, name + sizeof name - 1, t).ptr;
    *end++ = letter;
    const std::string_view target(name, static_cast<std::size_t>(end - name));
    if (!names.contains(target))
      file.fail("items", "target " + std::string(target) + " is missing");
  }
  for (const PieceData& p : data.pieces)
    if (p.cls == "pointnm") {
      const std::string prefix = "bomb";
      // More than five characters means at least one stands between "bomb" and the letter, so
      // "bomba" is refused. The empty name fails on its size before back() is called, which needs
      // a character.
      const bool ok = p.name.size() > prefix.size() + 1 && p.name.rfind(prefix, 0) == 0 &&
                      p.name.back() == letter;
      if (!ok) file.fail(p.name, "a target's name is bomb, its number and the level letter");
    }
}

}  // namespace

VehicleTemplates parseVehicleTemplates(const std::string& text, const std::string& sourceName) {
  const Context file(sourceName);
  // Kept to the end of the function, since the Fields and Values below point into it.
  const LevelJson json = parseJson(text, file);
  const Fields root(json.value, file, kTemplateFile);
  checkVersion(root, file, kTemplateFile("version"));
  const Value* vit = root.find(kTemplateFile("vehicles"));
  if (vit == nullptr) file.fail("vehicles", "missing");
  const Fields vehicles(*vit, file.part("vehicles"), kVehicles);
  VehicleTemplates out;
  for (const VehicleRoles& roles : kVehicleRoles) {
    // vctx keeps a view of this string, so it has to live as long as the loop body.
    const std::string key(roles.templateName);
    const Context vctx = file.part(key);
    // The name is known only at run time, so the key is built by hand instead of by
    // kVehicles(...). A templateName in kVehicleRoles must therefore also be listed in kVehicles,
    // or indexOf gives -1 and the index is out of range.
    const Value* it = vehicles.find({static_cast<std::size_t>(kVehicles.indexOf(key)), key});
    if (it == nullptr) file.fail("vehicles", "missing vehicle " + key);
    const Fields vehicle(*it, vctx, kTemplate);
    VehicleTemplate t;
    for (const Key list : {kTemplate("pieces"), kTemplate("joints")}) {
      const Value* lit = vehicle.find(list);
      if (lit == nullptr) vctx.fail(list.name, "missing");
      if (!lit->IsArray()) vctx.fail(list.name, "must be a list");
      for (SizeType i = 0; i < lit->Size(); ++i) {
        const Value& item = (*lit)[i];
        const Context ictx = vctx.item(list.name, i, item);
        if (list.name == "pieces") {
          PieceData p = parsePiece(item, ictx);
          if (p.name.empty()) ictx.fail("name", "every vehicle piece needs a name");
          // Joints refer to pieces by name and pieceNamed returns the first match, so a repeated
          // name would make them ambiguous.
          for (const PieceData& q : t.pieces)
            if (q.name == p.name) ictx.fail("name", "duplicate name " + p.name);
          t.pieces.push_back(std::move(p));
        } else {
          t.joints.push_back(parseJoint(item, ictx));
        }
      }
    }
    checkTemplate(roles, t, vctx);
    // Reached only once the whole template has passed; a failure in one vehicle throws and yields
    // no templates at all.
    out.emplace(key, std::move(t));
  }
  return out;
}

LevelData parseLevel(const std::string& text, const std::string& sourceName,
                     const VehicleTemplates& templates, ContentCheck check) {
  const Context file(sourceName);
  const LevelJson json = parseJson(text, file);
  const Fields root(json.value, file, kRoot);
  checkVersion(root, file, kRoot("version"));
  LevelData data;
  data.source = sourceName;
  data.version = kLevelFileVersion;
  const Value* lit = root.find(kRoot("level"));
  if (lit == nullptr) file.fail("level", "missing");
  data.level = static_cast<int>(integer(*lit, file, "level", 1, kLevelCount));
  // Looked up only after the level number is known to lie within 1 to kLevelCount.
  const LevelContents& contents = levelContents(data.level);
  data.worldClass = reqString(root, file, kRoot("world"));
  if (data.worldClass != contents.worldClass)
    file.fail("world", "level " + std::to_string(data.level) + "'s world is of class " +
                           std::string(contents.worldClass) + ", not " + data.worldClass);

  if (const Value* sv = root.find(kRoot("settings"))) {
    const Context sctx = file.part("settings");
    const Fields settings(*sv, sctx, kSettings);
    // Starts from the defaults of WorldSettings, so a level without settings, or with only some of
    // them, keeps the rest.
    WorldSettings& ws = data.settings;
    ws.scale = optNumber(settings, sctx, kSettings("scale"), ws.scale, 1, 1000);
    ws.timeStep = optNumber(settings, sctx, kSettings("timeStep"), ws.timeStep, 0.001, 1);
    ws.velocityIterations = static_cast<int>(optInteger(
        settings, sctx, kSettings("velocityIterations"), ws.velocityIterations, 1, 1000));
    ws.positionIterations = static_cast<int>(optInteger(
        settings, sctx, kSettings("positionIterations"), ws.positionIterations, 1, 1000));
    if (const Value* g = settings.find(kSettings("gravity"))) {
      const auto [gx, gy] = point(*g, sctx, "gravity", 1e4);
      ws.gravityX = gx;
      ws.gravityY = gy;
    }
    ws.allowSleeping = optBool(settings, sctx, kSettings("allowSleeping"), ws.allowSleeping);
  }

  const Value* iit = root.find(kRoot("items"));
  if (iit == nullptr) file.fail("items", "missing");
  if (!iit->IsArray()) file.fail("items", "must be a list");

  // The names view the template's pieces and joints and the file's own text.
  NameSet names;
  std::set<std::string> placedVehicles;
  ClassCounts classCounts;
  int items = 0;
  // Only a saving of reallocations: one vehicle item grows into many pieces, so the item count
  // alone would be short.
  data.pieces.reserve(iit->Size() + 32);
  data.joints.reserve(32);
  for (SizeType i = 0; i < iit->Size(); ++i) {
    const Value& item = (*iit)[i];
    const Context ictx = file.item("items", i, item);
    // The "vehicle" member alone decides how an item is read, and this must come before
    // parsePiece, which would refuse it as unknown. A placed vehicle in turn accepts no piece
    // fields besides x and y.
    if (item.IsObject() && member(item, "vehicle") != nullptr) {
      const Fields placed(item, ictx, kPlacedVehicle);
      const std::string key = reqString(placed, ictx, kPlacedVehicle("vehicle"));
      const auto tit = templates.find(key);
      if (tit == templates.end()) ictx.fail("vehicle", "unknown vehicle \"" + key + "\"");
      if (!placedVehicles.insert(key).second) ictx.fail("vehicle", "vehicle " + key + " placed twice");
      const float x = reqNumber(placed, ictx, kPlacedVehicle("x"), -kMaxCoordinate, kMaxCoordinate);
      const float y = reqNumber(placed, ictx, kPlacedVehicle("y"), -kMaxCoordinate, kMaxCoordinate);
      for (const PieceData& placedPiece : tit->second.pieces) {
        // The set views the template's own string and not that of the copy p, which is moved away
        // below.
        if (!names.insert(placedPiece.name))
          ictx.fail("vehicle", "duplicate name " + placedPiece.name);
        PieceData p = placedPiece;
        // Template positions are relative to the vehicle's origin: a piece at x -40 in a vehicle
        // placed at 500 ends up at 460.
        p.x += x;
        p.y += y;
        data.pieces.push_back(std::move(p));
        ++items;
      }
      for (const JointData& placedJoint : tit->second.joints) {
        // Pieces and joints share one set of names, so a joint may not be called like a piece. As
        // a vehicle is placed at most once, the piece names its joints hold stay unambiguous.
        if (!names.insert(placedJoint.name))
          ictx.fail("vehicle", "duplicate name " + placedJoint.name);
        JointData j = placedJoint;
        // The anchor moves with the pieces, so the distances checked in the template still hold.
        j.x += x;
        j.y += y;
        data.joints.push_back(std::move(j));
        ++items;
      }
      continue;
    }
    std::string_view nameText;
    PieceData p = parsePiece(item, ictx, &nameText);
    if (isVehiclePieceClass(p.cls))
      ictx.fail("class", "vehicle pieces are placed with their vehicle");
    if (const int t = shapes::terrainLevel(p.cls); t != 0 && t != data.level)
      ictx.fail("class", p.cls + " belongs to level " + std::to_string(t));
    if (p.cls == "pointnm" && p.name.empty()) ictx.fail("name", "a target needs a name");
    // Unnamed pieces skip the set, so a level may hold any number of them.
    if (!p.name.empty() && !names.insert(nameText))
      ictx.fail("name", "duplicate name " + p.name);
    classCounts.add(p.cls);
    ++items;
    data.pieces.push_back(std::move(p));
  }

  // Holds for both kinds of check: even a level checked for format only has to place each vehicle.
  for (const VehicleRoles& roles : kVehicleRoles)
    if (!placedVehicles.count(std::string(roles.templateName)))
      file.fail("items", "vehicle " + std::string(roles.templateName) + " is not placed");
  if (check == ContentCheck::FormatOnly) {
    // The number of targets is taken from the level itself, so one with five must name them 1 to
    // 5, whatever the level's contents table says.
    checkTargetNames(data, names, classCounts["pointnm"], contents.letter, file);
    return data;
  }
  const std::string n = std::to_string(data.level);
  // For level 3 these are terrain3, terrain3a and terrain3aa.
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
  // Counts what was placed, not the entries of the list: a vehicle of 12 pieces and 11 joints adds
  // 23, and its own entry adds nothing.
  if (items != contents.itemsInAll)
    file.fail("items", "must place " + std::to_string(contents.itemsInAll) + " items in all, places " +
                           std::to_string(items));
  return data;
}

// For level 3 this gives levels/level3.json under the asset directory. The number is not checked
// here.
std::filesystem::path levelPath(const std::filesystem::path& assetDir, int level) {
  return assetDir / "levels" / ("level" + std::to_string(level) + ".json");
}

std::filesystem::path vehicleTemplatePath(const std::filesystem::path& assetDir) {
  return assetDir / "levels" / "vehicles.json";
}

namespace {
// Throws only when the file cannot be opened. An empty file gives an empty text, which is then
// left to the JSON reader.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw LevelFileError(path.string() + ": cannot be read");
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}
}  // namespace

LevelData loadLevelData(const std::filesystem::path& assetDir, int level) {
  // Tested before any file is read, so a bad number is reported as such and not as a missing file.
  if (level < 1 || level > kLevelCount)
    throw LevelFileError("level " + std::to_string(level) + ": no such level");
  const auto vpath = vehicleTemplatePath(assetDir);
  // The templates are read anew on each call and dropped at the end; the level keeps its own
  // copies of the pieces and joints.
  const VehicleTemplates templates = parseVehicleTemplates(readFile(vpath), vpath.string());
  const auto lpath = levelPath(assetDir, level);
  LevelData data = parseLevel(readFile(lpath), lpath.string(), templates);
  // The level number inside the file decides which contents it was checked against, so a file
  // stored under another level's name would otherwise pass.
  if (data.level != level)
    throw LevelFileError(lpath.string() + ": level: the file holds level " +
                         std::to_string(data.level) + ", expected " + std::to_string(level));
  return data;
}

LevelData loadLevelFile(const std::filesystem::path& assetDir, const std::filesystem::path& file) {
  const auto vpath = vehicleTemplatePath(assetDir);
  const VehicleTemplates templates = parseVehicleTemplates(readFile(vpath), vpath.string());
  // The path says nothing about the level number, so it is not compared; the file may hold any
  // level, and its piece counts are not held to that level's table.
  return parseLevel(readFile(file), file.string(), templates, ContentCheck::FormatOnly);
}

}  // namespace stuntline::world
