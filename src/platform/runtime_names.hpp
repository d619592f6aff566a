#pragma once

// The platform sides implement the runtime's services and drive its
// scheduler and display tree: they speak its names as their own.
namespace stuntline::runtime {}

namespace stuntline::platform {
using namespace stuntline::runtime;
}  // namespace stuntline::platform
