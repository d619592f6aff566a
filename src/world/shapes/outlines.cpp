/*
 * Maps a piece's class name to its collision outline, held in constant tables of convex polygons
 * or circle radii. A lookup probes a hash index of the non-terrain names first and falls back to
 * parsing the name as a terrain level. The pointer it returns leads into the tables themselves,
 * and outlineSlot turns that same address, not the name, into a dense number. Everything here is
 * constant data, so there is no set-up call and no order to keep.
 */
#include "world/shapes/outlines.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <functional>
#include <initializer_list>

#include "world/shapes/obstacle_outlines.hpp"
#include "world/shapes/terrain_outlines.hpp"
#include "world/shapes/vehicle_outlines.hpp"

namespace stuntline::world::shapes {
namespace {

namespace v = vehicle;
namespace o = obstacle;

// An entry's position here is also its outlineSlot number, so inserting one shifts those after it.
// Circle classes leave the polygons empty and give a radius instead.
constexpr std::array<ClassOutline, 25> kClasses{{
    {"bzbike", v::kBzbike},
    {"bzbike1", v::kBzbike1Truck},
    {"bztruckbody3", v::kBztruckbody3},
    {"bzbodyex", v::kBzbodyex},
    {"bzbody", v::kBzbody},
    {"bzbikesok2", v::kBzbikesok2},
    {"bzbikeshok1", v::kBzbikeshok1},
    {"bzextraleg1", v::kBzextraleg1},
    {"bzlegleg", v::kBzlegleg},
    {"fire10", v::kFire10},
    {"bzbody1", v::kBzbody1Head},
    {"bztyre", {}, v::kBztyreRadius},
    {"bztyre1", {}, v::kBztyre1Radius},
    {"bztyre3", {}, v::kBztyre3Radius},
    {"obstacle1a", o::k1a},
    {"obstacle1b", o::k1b},
    {"obstacle1c", o::k1c},
    {"obstacle1d", o::k1d},
    {"obstacle1e", o::k1e},
    {"obstacle1f", o::k1f},
    {"obstacle1g", o::k1g},
    {"obstacle1h", o::k1h},
    {"obstacle1i", o::k1i},
    {"obstacle1j", o::k1j},
    {"obstacle1k", o::k1k},
}};

constexpr std::array<ClassOutline, 4> kMoreClasses{{
    {"obstacle1l", o::k1l},
    {"block", o::kBlock},
    {"block1", o::kBlockWall},
    {"pointnm", o::kTarget},
}};

// One entry per level; the class name is not used for terrain lookups.
constexpr std::array<ClassOutline, 10> kTerrain{{
    {"terrain1", terrain::kSplits[0]},
    {"terrain2", terrain::kSplits[1]},
    {"terrain3", terrain::kSplits[2]},
    {"terrain4", terrain::kSplits[3]},
    {"terrain5", terrain::kSplits[4]},
    {"terrain6", terrain::kSplits[5]},
    {"terrain7", terrain::kSplits[6]},
    {"terrain8", terrain::kSplits[7]},
    {"terrain9", terrain::kSplits[8]},
    {"terrain10", terrain::kSplits[9]},
}};

static_assert(kClasses.size() + kMoreClasses.size() + kTerrain.size() == kOutlineSlots);

// Circle entries add nothing to this sum, since their polygon spans are empty.
constexpr std::size_t tablePolygons() {
  std::size_t polygons = 0;
  for (const auto& c : kClasses) polygons += c.polygons.size();
  for (const auto& c : kMoreClasses) polygons += c.polygons.size();
  for (const auto& c : kTerrain) polygons += c.polygons.size();
  return polygons;
}
static_assert(tablePolygons() == kOutlinePolygons);

/// Where a class name starts looking in the index: its length and last two
/// bytes tell the names apart well enough, and cost no loop.
constexpr std::uint32_t indexSlot(std::string_view cls) {
  // Keeps the read of the second-to-last byte below inside the name.
  if (cls.size() < 2) return 0;
  const std::uint32_t mix = static_cast<std::uint32_t>(cls.size()) * 0x9E3779B1u ^
                            static_cast<unsigned char>(cls.back()) * 0x85EBCA77u ^
                            static_cast<unsigned char>(cls[cls.size() - 2]) * 0xC2B2AE3Du;
  // The top 6 bits of the 32-bit product mix; the shift has to match the index's 64 slots.
  return mix >> 26;  // 0..63
}

// The named classes by name, open addressing in 64 slots.
constexpr std::array<const ClassOutline*, 64> kIndex = [] {
  std::array<const ClassOutline*, 64> index{};
  auto put = [&index](const ClassOutline& c) {
    // On a collision the entry moves to the next free slot, wrapping from 63 to 0. With 29 names
    // in 64 slots a free one always turns up, which also ends the search in findOutline.
    std::uint32_t i = indexSlot(c.cls);
    while (index[i] != nullptr) i = (i + 1) % index.size();
    index[i] = &c;
  };
  for (const ClassOutline& c : kClasses) put(c);
  for (const ClassOutline& c : kMoreClasses) put(c);
  return index;
}();

}  // namespace

int terrainLevel(std::string_view cls) {
  constexpr std::string_view prefix = "terrain";
  if (cls.substr(0, prefix.size()) != prefix) return 0;
  std::string_view rest = cls.substr(prefix.size());
  int level = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), level);
  // The error test comes first because a bare "terrain" leaves `rest` empty, where front() must
  // not be called. Leading zeros are refused, so "terrain05" gives 0.
  if (ec != std::errc() || level < 1 || level > 10 || rest.front() == '0') return 0;
  // What follows the digits: "terrain10a" parses as 10 and leaves "a".
  const std::string_view suffix(end, rest.data() + rest.size() - end);
  return (suffix.empty() || suffix == "a" || suffix == "aa") ? level : 0;
}

const ClassOutline* findOutline(std::string_view cls) {
  // Looked up for every piece a level places; the index is made at compile
  // time, and no terrain class is named like the others.
  for (std::uint32_t i = indexSlot(cls);; i = (i + 1) % kIndex.size()) {
    const ClassOutline* c = kIndex[i];
    // An empty slot proves the name is not indexed, as put() would have filled it.
    if (c == nullptr) break;
    if (c->cls == cls) return c;
  }
  // The entry is shared, so "terrain3a" returns kTerrain[2], whose `cls` reads "terrain3".
  if (const int level = terrainLevel(cls); level != 0) return &kTerrain[level - 1];
  return nullptr;
}

int outlineSlot(const ClassOutline& outline) {
  int first = 0;
  for (const std::span<const ClassOutline> table :
       {std::span<const ClassOutline>(kClasses), std::span<const ClassOutline>(kMoreClasses),
        std::span<const ClassOutline>(kTerrain)}) {
    // std::less orders pointers even into unrelated arrays, which the built-in < does not promise.
    const std::less<const ClassOutline*> before;
    // Tests identity by address: a copy of a table entry gets -1. "obstacle1l" opens the second
    // table and gets 25 + 0 = 25; "terrain10" gets 29 + 9 = 38.
    if (!before(&outline, table.data()) && before(&outline, table.data() + table.size()))
      return first + static_cast<int>(&outline - table.data());
    first += static_cast<int>(table.size());
  }
  return -1;
}

// Shoelace sum over the edges, the last vertex joining back to the first. The 80 x 50 finish block
// adds 2000 per edge, 8000 in all, giving 4000; an empty polygon gives 0.
double signedArea(std::span<const Point> polygon) {
  double twice = 0;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const Point& a = polygon[i];
    const Point& b = polygon[(i + 1) % polygon.size()];
    twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  return twice / 2;
}

}  // namespace stuntline::world::shapes
