// Heap allocations while a level is drawn: none by the game in a steady
// frame. This program replaces the global operator new and (outside
// AddressSanitizer) malloc itself with counting versions, so everything
// counts: the drawing code, the C++ library, SDL and the libraries under it.
// A level is driven (the game ticks between frames, outside the count) and
// drawn by SDL's software renderer into an offscreen surface; after a
// warm-up that makes every picture, the frames that set no new text in type
// must allocate nothing, but for what SDL's own allocator hands out inside
// the renderer (a scratch surface for each picture it copies stretched with
// linear filtering), which is counted and reported. A new text (the race
// clock every tenth of a second, a score) is new pixels: SDL_ttf allocates
// the surface it sets the line in, so those frames are reported apart.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>

#include "../game_harness.hpp"
#include "render/screen_renderer.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define STUNTLINE_COUNTS_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STUNTLINE_COUNTS_MALLOC 0
#endif
#endif
#ifndef STUNTLINE_COUNTS_MALLOC
#define STUNTLINE_COUNTS_MALLOC 1
#endif

namespace {
bool counting = false;
long allocations = 0;                     // every heap allocation
long cppAllocations = 0;                  // through operator new
long sdlAllocations = 0;                  // asked for by SDL's own allocator
std::uintptr_t sdlBegin = 0, sdlEnd = 0;  // SDL's code, once found

/// Finds where SDL's shared library is mapped.
void findSdl() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) {
        if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, "libSDL2-2.0") == nullptr)
          return 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const auto& ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_LOAD || (ph.p_flags & PF_X) == 0) continue;
          sdlBegin = info->dlpi_addr + ph.p_vaddr;
          sdlEnd = sdlBegin + ph.p_memsz;
        }
        return 1;
      },
      nullptr);
}

void count(const void* caller) {
  if (!counting) return;
  ++allocations;
  const auto at = reinterpret_cast<std::uintptr_t>(caller);
  if (at >= sdlBegin && at < sdlEnd) ++sdlAllocations;
}
void countNew() {
  if (counting) ++cppAllocations;
}
}  // namespace

#if STUNTLINE_COUNTS_MALLOC
// glibc's own entry points, so that malloc can be counted and passed on.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void __libc_free(void*);
extern "C" void* malloc(std::size_t n) {
  count(__builtin_return_address(0));
  return __libc_malloc(n);
}
extern "C" void* calloc(std::size_t n, std::size_t size) {
  count(__builtin_return_address(0));
  return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, std::size_t n) {
  count(__builtin_return_address(0));
  return __libc_realloc(p, n);
}
extern "C" void free(void* p) { __libc_free(p); }
#define STUNTLINE_RAW_ALLOC __libc_malloc
#define STUNTLINE_RAW_FREE __libc_free
#else
#define STUNTLINE_RAW_ALLOC std::malloc
#define STUNTLINE_RAW_FREE std::free
#endif

void* operator new(std::size_t n) {
  countNew();
#if !STUNTLINE_COUNTS_MALLOC
  count(nullptr);
#endif
  if (void* p = STUNTLINE_RAW_ALLOC(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  countNew();
#if !STUNTLINE_COUNTS_MALLOC
  count(nullptr);
#endif
  return STUNTLINE_RAW_ALLOC(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { STUNTLINE_RAW_FREE(p); }
void operator delete[](void* p) noexcept { STUNTLINE_RAW_FREE(p); }
void operator delete(void* p, std::size_t) noexcept { STUNTLINE_RAW_FREE(p); }
void operator delete[](void* p, std::size_t) noexcept { STUNTLINE_RAW_FREE(p); }

namespace stuntline::testing {
namespace {

struct Output {
  const char* name;
  int w, h;
};

class FrameAllocations : public ::testing::TestWithParam<Output> {};

TEST_P(FrameAllocations, ASteadyLevelFrameAllocatesNothingOfItsOwn) {
  const Output& o = GetParam();
  findSdl();
  ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, o.w, o.h, 32, SDL_PIXELFORMAT_RGB888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
  ASSERT_NE(renderer, nullptr) << SDL_GetError();
  {
    render::ScreenRenderer screens(renderer, assetDir());
    HeadlessGame g;
    ASSERT_EQ(g.game().visit({"level1"}), std::nullopt);
    // The built-in driver plays a tick at a time: the bike drives on, the
    // camera follows, targets are crushed, the score and clock change.
    float alpha = 0;
    auto frame = [&] {
      ASSERT_TRUE(g.game().autoplay(1000 / 30));
      g.take();
      alpha = alpha > 0.6f ? 0.1f : alpha + 0.3f;
    };
    // Every picture of the level is made, one a frame, within the warm-up.
    for (int i = 0; i < 150; ++i) {
      frame();
      screens.draw(g.rt().stage(), alpha);
    }
    ASSERT_EQ(g.label(), "level1");
    long steadyFrames = 0, steady = 0, steadyCpp = 0, steadySdl = 0, textFrames = 0, text = 0;
    for (int i = 0; i < 90; ++i) {
      frame();
      const std::uint64_t lines = screens.text().linesMade();
      allocations = cppAllocations = sdlAllocations = 0;
      counting = true;
      screens.draw(g.rt().stage(), alpha);
      counting = false;
      if (screens.text().linesMade() == lines) {
        ++steadyFrames;
        steady += allocations;
        steadyCpp += cppAllocations;
        steadySdl += sdlAllocations;
        if (cppAllocations > 0 && getenv("SHOWCPP"))
          std::cout << "frame " << i << " cpp " << cppAllocations << " lines " << lines << "\n";
      } else {
        ++textFrames;
        text += allocations;
      }
    }
    ASSERT_EQ(g.label(), "level1") << "the run ended while it was measured";
    std::cout << o.name << ": " << steadyFrames << " steady frames: " << steadyCpp
              << " by operator new, " << steady << " by malloc (" << steadySdl
              << " of them SDL's in its renderer); " << textFrames
              << " frames with new text: " << text << " by malloc\n";
    EXPECT_GE(steadyFrames, 50);
    EXPECT_EQ(steadyCpp, 0) << "operator new in " << steadyFrames << " steady frames";
    EXPECT_EQ(steady - steadySdl, 0)
        << "allocations in " << steadyFrames << " steady frames besides SDL's own";
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(target);
  TTF_Quit();
}

TEST(FrameAllocationsRacingAGhost, ASteadyFrameBesideAGhostAllocatesNothingOfItsOwn) {
  // Level 2 finished once, then played again the same way: its ghost rides
  // with the truck, drawn translucent in the truck's art every frame, and
  // both markers move along the progress line.
  findSdl();
  ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 800, 480, 32, SDL_PIXELFORMAT_RGB888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
  ASSERT_NE(renderer, nullptr) << SDL_GetError();
  {
    render::ScreenRenderer screens(renderer, assetDir());
    HeadlessGame g;
    g.game().startLevel(2, true);
    ASSERT_TRUE(g.game().autoplay(5 * 60 * 1000, true));
    g.game().startLevel(2, true);
    ASSERT_EQ(g.label(), "level2");
    float alpha = 0;
    auto frame = [&] {
      ASSERT_TRUE(g.game().autoplay(1000 / 30));
      g.take();
      alpha = alpha > 0.6f ? 0.1f : alpha + 0.3f;
    };
    for (int i = 0; i < 150; ++i) {
      frame();
      screens.draw(g.rt().stage(), alpha);
    }
    const world::LevelWorld* world = g.game().run(2).world();
    ASSERT_NE(world, nullptr);
    ASSERT_TRUE(world->ghost().shown()) << "no ghost rides in the second run";
    long steadyFrames = 0, steady = 0, steadyCpp = 0, steadySdl = 0;
    for (int i = 0; i < 90; ++i) {
      frame();
      const std::uint64_t lines = screens.text().linesMade();
      allocations = cppAllocations = sdlAllocations = 0;
      counting = true;
      screens.draw(g.rt().stage(), alpha);
      counting = false;
      if (screens.text().linesMade() != lines) continue;
      ++steadyFrames;
      steady += allocations;
      steadyCpp += cppAllocations;
      steadySdl += sdlAllocations;
    }
    ASSERT_EQ(g.label(), "level2") << "the run ended while it was measured";
    ASSERT_TRUE(world->ghost().shown());
    EXPECT_GE(steadyFrames, 50);
    EXPECT_EQ(steadyCpp, 0) << "operator new in " << steadyFrames << " steady frames";
    EXPECT_EQ(steady - steadySdl, 0)
        << "allocations in " << steadyFrames << " steady frames besides SDL's own";
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(target);
  TTF_Quit();
}

INSTANTIATE_TEST_SUITE_P(Render, FrameAllocations,
                         ::testing::Values(Output{"design size", 800, 480},
                                           Output{"default window", 1280, 768}),
                         [](const ::testing::TestParamInfo<Output>& info) {
                           return info.param.w == 800 ? std::string("DesignSize")
                                                      : std::string("DefaultWindow");
                         });

}  // namespace
}  // namespace stuntline::testing
