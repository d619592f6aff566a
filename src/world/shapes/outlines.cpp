#include "world/shapes/outlines.hpp"

#include <array>
#include <charconv>
#include <unordered_map>

#include "world/shapes/obstacle_outlines.hpp"
#include "world/shapes/terrain_outlines.hpp"
#include "world/shapes/vehicle_outlines.hpp"

namespace stuntline::world::shapes {
namespace {

namespace v = vehicle;
namespace o = obstacle;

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

}  // namespace

int terrainLevel(std::string_view cls) {
  constexpr std::string_view prefix = "terrain";
  if (cls.substr(0, prefix.size()) != prefix) return 0;
  std::string_view rest = cls.substr(prefix.size());
  int level = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), level);
  if (ec != std::errc() || level < 1 || level > 10 || rest.front() == '0') return 0;
  const std::string_view suffix(end, rest.data() + rest.size() - end);
  return (suffix.empty() || suffix == "a" || suffix == "aa") ? level : 0;
}

const ClassOutline* findOutline(std::string_view cls) {
  // Looked up several times for every piece a level places: by name, once
  // built (no terrain class is named like the others).
  static const auto kByName = [] {
    std::unordered_map<std::string_view, const ClassOutline*> byName;
    for (const auto& c : kClasses) byName.emplace(c.cls, &c);
    for (const auto& c : kMoreClasses) byName.emplace(c.cls, &c);
    return byName;
  }();
  if (const auto it = kByName.find(cls); it != kByName.end()) return it->second;
  if (const int level = terrainLevel(cls); level != 0) return &kTerrain[level - 1];
  return nullptr;
}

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
