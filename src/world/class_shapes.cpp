#include "world/class_shapes.hpp"

#include <array>
#include <atomic>
#include <cassert>
#include <cstddef>

#include "world/polygon_check.hpp"

namespace stuntline::world {

namespace {

struct KeptShapes {
  enum State { Empty, SettingUp, Ready };
  std::atomic<int> state{Empty};
  float scale = 0;  // these two are written before Ready is published
  std::span<const b2PolygonShape> shapes;
};

}  // namespace

bool classShapes(const shapes::ClassOutline& cls, float scale,
                 std::span<const b2PolygonShape>& shapes) {
  static std::array<KeptShapes, shapes::kOutlineSlots> kept;
  // Every class's shapes side by side in one table of the program's own, so
  // keeping them takes nothing from the heap the worlds are built in.
  static std::array<b2PolygonShape, shapes::kOutlinePolygons> table;
  static std::atomic<std::size_t> used{0};
  const int slot = shapes::outlineSlot(cls);
  if (slot < 0) return false;
  KeptShapes& k = kept[static_cast<std::size_t>(slot)];
  int state = k.state.load(std::memory_order_acquire);
  if (state == KeptShapes::Empty &&
      k.state.compare_exchange_strong(state, KeptShapes::SettingUp, std::memory_order_acquire)) {
    // Each slot is set up once, and the slots' polygons add up to the table.
    const std::size_t first = used.fetch_add(cls.polygons.size(), std::memory_order_relaxed);
    assert(first + cls.polygons.size() <= table.size());
    std::size_t n = 0;
    for (const auto& poly : cls.polygons)
      if (setPhysicsPolygon(poly, scale, table[first + n])) ++n;
    k.scale = scale;
    k.shapes = std::span<const b2PolygonShape>(table.data() + first, n);
    k.state.store(KeptShapes::Ready, std::memory_order_release);
    state = KeptShapes::Ready;
  }
  if (state != KeptShapes::Ready || k.scale != scale) return false;
  shapes = k.shapes;
  return true;
}

}  // namespace stuntline::world
