// The kept window record (window.json) from outside, read as the game reads
// it at start-up: the placement read back must have a usable size and a
// place on the desktop or none, what is written from it must read back the
// same with nothing reported, and fitted to displays the input picks it must
// show its title bar on one of them or let the window system place it.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "runtime/file_store.hpp"
#include "runtime/window_placement.hpp"

namespace {

using namespace stuntline::runtime;
using stuntline::fuzz::check;

void checkSize(const WindowPlacement& p, const std::string& what) {
  check(p.width >= kMinWindowWidth && p.width <= kMaxWindowSide && p.height >= kMinWindowHeight &&
            p.height <= kMaxWindowSide,
        what + ": a size out of range was read: " + std::to_string(p.width) + "x" +
            std::to_string(p.height));
}

/// One to three displays picked from the input's hash, some beside each other.
std::vector<DesktopRect> displaysFor(std::uint64_t h) {
  std::vector<DesktopRect> out;
  const int n = 1 + static_cast<int>(h % 3);
  int x = -static_cast<int>((h >> 2) % 2) * 1920;
  for (int i = 0; i < n; ++i) {
    h = h * 6364136223846793005ull + 1442695040888963407ull;
    const int w = 200 + static_cast<int>((h >> 20) % 3640);
    const int hh = 120 + static_cast<int>((h >> 40) % 2040);
    out.push_back({x, static_cast<int>((h >> 8) % 3) * 100 - 100, w, hh});
    x += w;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto& dir = stuntline::fuzz::Scratch::get().fresh();
  {
    std::ofstream out(dir / (std::string(kWindowRecord) + ".json"), std::ios::binary);
    out << bytes;
  }
  std::vector<std::string> said;
  auto report = [&](const std::string& m) { said.push_back(m); };
  FileStore store(dir, report);
  const std::string where = store.location(kWindowRecord);
  const auto kept = readPlacement(store.open(kWindowRecord), where, report);
  check(said.size() <= 2, "the window record was reported more than once by each reader");
  for (const auto& m : said) check(m.rfind(where, 0) == 0, "a report does not name the file: " + m);
  if (!kept) return 0;
  checkSize(*kept, "read");

  // Written and flushed, then read by a new store: the same placement, silently.
  writePlacement(store.open(kWindowRecord), *kept);
  check(store.open(kWindowRecord).flush(), "the placement could not be saved");
  said.clear();
  FileStore again(dir, report);
  const auto back = readPlacement(again.open(kWindowRecord), where, report);
  check(said.empty(), "a written placement was reported on reading: " +
                          (said.empty() ? std::string() : said.front()));
  check(back && *back == *kept, "a written placement read back otherwise");

  const auto displays = displaysFor(stuntline::fuzz::hashOf(bytes));
  const WindowPlacement fitted = fitToDisplays(*kept, displays);
  check(fitted.width >= 1 && fitted.height >= 1, "fitting left no window");
  check(fitted.fullScreen == kept->fullScreen && fitted.maximized == kept->maximized,
        "fitting changed full screen or maximised");
  if (fitted.hasPosition) {
    if (fitted.width == kept->width && fitted.height == kept->height)
      check(fitted.x == kept->x && fitted.y == kept->y,
            "fitting moved a kept place it kept the size of");
    bool onOne = false;
    for (const DesktopRect& d : displays)
      onOne = onOne || (fitted.y >= d.y && fitted.y < d.y + d.h && fitted.x < d.x + d.w &&
                        fitted.x + fitted.width > d.x);
    check(onOne, "a fitted place keeps the title bar on no display");
  }
  return 0;
}
