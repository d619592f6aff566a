// Heap allocations in a steady headless tick: none. This executable replaces
// the global operator new (and, outside AddressSanitizer, malloc itself) with
// counting versions; the counts are taken over 300 ticks of a level after a
// warm-up, with drive buttons held and the trace written as the driver
// writes it.
//
// The physics engine keeps pools of its own that grow by 16 KB chunks until
// they hold a level's largest number of contacts, and never shrink while
// the world lives; its mallocs are counted apart (by where they are called
// from) and reported, not held against the tick.
#include <gtest/gtest.h>
#include <link.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "play/autopilot.hpp"
#include "play/level_params.hpp"
#include "runtime/headless/driver.hpp"
#include "shell/game_main.hpp"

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
long allocations = 0;                           // by the game, the C++ library and everything else
long engineAllocations = 0;                     // by the physics engine's own pools
std::uintptr_t engineBegin = 0, engineEnd = 0;  // the engine library's code, once found

/// Finds where the physics engine's shared library is mapped.
void findEngine() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) {
        if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, "libbox2d") == nullptr)
          return 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const auto& ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_LOAD || (ph.p_flags & PF_X) == 0) continue;
          engineBegin = info->dlpi_addr + ph.p_vaddr;
          engineEnd = engineBegin + ph.p_memsz;
        }
        return 1;
      },
      nullptr);
}

void count(const void* caller) {
  if (!counting) return;
  const auto at = reinterpret_cast<std::uintptr_t>(caller);
  if (at >= engineBegin && at < engineEnd)
    ++engineAllocations;
  else
    ++allocations;
}
}  // namespace

#if STUNTLINE_COUNTS_MALLOC
// glibc's own entry points, so that malloc can be counted and passed on.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void __libc_free(void*);
namespace {
void* rawAlloc(std::size_t n) { return __libc_malloc(n); }
}  // namespace
#else
// AddressSanitizer keeps malloc to itself; operator new (everything the game's
// own code allocates) is still counted, the physics engine's malloc is not.
namespace {
void* rawAlloc(std::size_t n) { return std::malloc(n); }
}  // namespace
#endif

void* operator new(std::size_t n) {
  count(nullptr);
  if (void* p = rawAlloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  count(nullptr);
  return rawAlloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

#if STUNTLINE_COUNTS_MALLOC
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
#endif

namespace stuntline {
namespace {

/// Counts what is written and keeps nothing, without allocating.
class CountingSink : public std::streambuf {
 public:
  long lines = 0;

 protected:
  int_type overflow(int_type c) override {
    if (c == '\n') ++lines;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i) lines += s[i] == '\n';
    return n;
  }
};

struct Scenario {
  const char* what;
  int level;
  bool truck;
  /// Up held throughout, or the buttons the built-in driver holds, pressed and
  /// released through the stage as a player's would be.
  bool pilot;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.what; }

class TickAllocations : public ::testing::TestWithParam<Scenario> {};

TEST_P(TickAllocations, NoneInThreeHundredSteadyTicks) {
  const Scenario& s = GetParam();
  CountingSink sink;
  std::ostream trace(&sink);
  runtime::headless::Options o;
  o.assetDir = STUNTLINE_TEST_ASSET_DIR;
  runtime::headless::HeadlessRuntime rt(
      o, [](runtime::Platform& p) { return std::make_unique<shell::GameMain>(p); }, trace);
  rt.boot(false);
  auto& game = static_cast<shell::GameMain&>(rt.app());
  game.startLevel(s.level, s.truck);
  play::LevelRun& run = game.run(s.level);
  play::Autopilot pilot;
  play::Autopilot::Buttons held{};
  auto tick = [&] {
    play::Autopilot::Buttons want{};
    want[static_cast<int>(play::Drive::Up)] = true;
    if (s.pilot) want = pilot.decide(run);
    if (want != held) {
      if (held != play::Autopilot::Buttons{}) rt.stage().release();
      for (int d = 0; d < 4; ++d)
        if (want[d]) rt.stage().pressNamed(std::string(run.button(static_cast<play::Drive>(d))));
      held = want;
    }
    rt.scheduler().tick();
  };
  // The warm-up: a few seconds of driving fill every buffer the tick keeps.
  for (int i = 0; i < 90; ++i) tick();
  const int standing = run.standing();
  const long linesBefore = sink.lines;

  findEngine();
  allocations = engineAllocations = 0;
  counting = true;
  for (int i = 0; i < 300; ++i) tick();
  counting = false;
  if (engineAllocations > 0)
    std::cout << s.what << ": the physics engine grew its pools " << engineAllocations
              << " time(s)\n";

  // The window is one of steady driving on the level, with trace lines and crushes in it.
  ASSERT_TRUE(run.running()) << s.what << ": the run ended inside the counted ticks";
  EXPECT_GT(sink.lines - linesBefore, 100) << s.what;
  EXPECT_LT(run.standing(), standing) << s.what << ": nothing was crushed";
  EXPECT_EQ(allocations, 0) << s.what << ": heap allocations in 300 ticks";
}

INSTANTIATE_TEST_SUITE_P(
    Levels, TickAllocations,
    ::testing::Values(Scenario{"level 1, truck, up held", 1, true, false},
                      Scenario{"level 1, bike, the built-in driver's buttons", 1, false, true},
                      Scenario{"level 2, truck, the built-in driver's buttons", 2, true, true},
                      Scenario{"level 10, bike, the built-in driver's buttons", 10, false, true}),
    [](const ::testing::TestParamInfo<Scenario>& i) { return "case" + std::to_string(i.index); });

TEST(TickAllocationsRacingAGhost, NoneInThreeHundredSteadyTicks) {
  // A finished run first, so the next run of the level races its ghost: the
  // ghost is moved, its marker placed and the run recorded every tick.
  CountingSink sink;
  std::ostream trace(&sink);
  runtime::headless::Options o;
  o.assetDir = STUNTLINE_TEST_ASSET_DIR;
  o.rideExtras = true;
  runtime::headless::HeadlessRuntime rt(
      o, [](runtime::Platform& p) { return std::make_unique<shell::GameMain>(p); }, trace);
  rt.boot(false);
  auto& game = static_cast<shell::GameMain&>(rt.app());
  game.startLevel(2, true);
  ASSERT_TRUE(game.autoplay(5 * 60 * 1000, true));
  game.startLevel(2, true);
  ASSERT_NE(game.ghosts().shown(), nullptr);
  play::LevelRun& run = game.run(2);
  play::Autopilot pilot;
  play::Autopilot::Buttons held{};
  auto tick = [&] {
    const play::Autopilot::Buttons want = pilot.decide(run);
    if (want != held) {
      if (held != play::Autopilot::Buttons{}) rt.stage().release();
      for (int d = 0; d < 4; ++d)
        if (want[d]) rt.stage().pressNamed(std::string(run.button(static_cast<play::Drive>(d))));
      held = want;
    }
    rt.scheduler().tick();
  };
  for (int i = 0; i < 90; ++i) tick();
  findEngine();
  allocations = engineAllocations = 0;
  counting = true;
  for (int i = 0; i < 300; ++i) tick();
  counting = false;
  ASSERT_TRUE(run.running());
  EXPECT_TRUE(rt.stage().screen()->get("progressghost").visible());
  EXPECT_EQ(allocations, 0) << "heap allocations in 300 ticks beside a ghost";
}

TEST(TickAllocationCounter, CountsWhatItShould) {
  findEngine();
  EXPECT_NE(engineBegin, 0u) << "the physics engine's library was not found";
  allocations = 0;
  counting = true;
  auto held = std::make_unique<std::string>(100, 'x');
#if STUNTLINE_COUNTS_MALLOC
  // Kept in a volatile: Clang removes a malloc whose memory is never used.
  void* volatile raw = std::malloc(64);
  std::free(raw);
#endif
  counting = false;
  EXPECT_EQ(allocations, STUNTLINE_COUNTS_MALLOC ? 3 : 2);
}

}  // namespace
}  // namespace stuntline
