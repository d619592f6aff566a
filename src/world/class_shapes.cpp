#include "world/class_shapes.hpp"

#include <array>
#include <atomic>
#include <vector>

#include "world/polygon_check.hpp"

namespace stuntline::world {

namespace {

struct KeptShapes {
  enum State { Empty, SettingUp, Ready };
  std::atomic<int> state{Empty};
  float scale = 0;  // written before Ready is published
  std::vector<b2PolygonShape> shapes;
};

}  // namespace

bool classShapes(const shapes::ClassOutline& cls, float scale,
                 std::span<const b2PolygonShape>& shapes) {
  static std::array<KeptShapes, shapes::kOutlineSlots> kept;
  const int slot = shapes::outlineSlot(cls);
  if (slot < 0) return false;
  KeptShapes& k = kept[static_cast<std::size_t>(slot)];
  int state = k.state.load(std::memory_order_acquire);
  if (state == KeptShapes::Empty &&
      k.state.compare_exchange_strong(state, KeptShapes::SettingUp, std::memory_order_acquire)) {
    k.scale = scale;
    k.shapes.reserve(cls.polygons.size());
    for (const auto& poly : cls.polygons) {
      b2PolygonShape shape;
      if (setPhysicsPolygon(poly, scale, shape)) k.shapes.push_back(shape);
    }
    k.state.store(KeptShapes::Ready, std::memory_order_release);
    state = KeptShapes::Ready;
  }
  if (state != KeptShapes::Ready || k.scale != scale) return false;
  shapes = k.shapes;
  return true;
}

}  // namespace stuntline::world
