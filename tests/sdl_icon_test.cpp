// The game's icon: the icon theme's PNG sizes the build draws from the SVG,
// and the picture the window gives the window manager.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/sdl/window_icon.hpp"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro, Clang through __has_feature. That question has
// an #if of its own, because a compiler without __has_feature could not parse it.
#define STUNTLINE_TEST_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STUNTLINE_TEST_LSAN 1
#endif
#endif
#ifdef STUNTLINE_TEST_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace stuntline::platform::sdl {
namespace {

// A file that cannot be opened gives an empty vector, so two missing files would compare equal;
// callers have to check for emptiness as well.
std::vector<char> bytesOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Quotes one argument for the shell. A single quote cannot stand inside single quotes, so the
// string is closed, an escaped quote added and the string opened again: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The code stays -1 when the tool could not be started or did not exit normally.
struct ToolRun {
  int code = -1;
  std::string out;
};

ToolRun iconsTool(const std::vector<std::string>& args) {
  std::string cmd = quote(STUNTLINE_ICONS_BINARY);
  for (const auto& a : args) cmd += ' ' + quote(a);
  // popen reads standard output only, and the tests look for the error messages too.
  cmd += " 2>&1";
  ToolRun r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buf[512];
  // Reads until the tool closes its output. Calling pclose earlier could end a tool that is still
  // writing.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

/// Alpha of the pixel at (x, y) of a surface converted to RGBA.
int alphaAt(SDL_Surface* rgba, int x, int y) {
  // pitch is the length of a row in bytes and may include padding, so it cannot be replaced by
  // width * 4.
  const auto* px = static_cast<const Uint8*>(rgba->pixels) + y * rgba->pitch + x * 4;
  Uint8 r = 0, g = 0, b = 0, a = 0;
  SDL_GetRGBA(*reinterpret_cast<const Uint32*>(px), rgba->format, &r, &g, &b, &a);
  return a;
}

/// What is wrong with `picture` as an icon of `size` pixels: the tile's
/// rounded corners are see-through, its middle is solid, and it is not one
/// flat colour. Empty when it looks like the icon.
std::string iconFault(SDL_Surface* picture, int size) {
  if (picture == nullptr) return std::string("no picture: ") + IMG_GetError();
  if (picture->w != size || picture->h != size)
    return std::to_string(picture->w) + "x" + std::to_string(picture->h);
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(picture, SDL_PIXELFORMAT_RGBA32, 0);
  std::string fault;
  const int last = size - 1;
  for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}})
    if (alphaAt(rgba, x, y) != 0)
      fault += "a solid corner at " + std::to_string(x) + "," + std::to_string(y) + "; ";
  if (alphaAt(rgba, size / 2, size / 2) != 255) fault += "a see-through middle; ";
  std::vector<Uint32> colours;
  // Samples a grid inside a margin of an eighth: for 64 pixels, 8 to 52 in steps of 4, so 12 by 12
  // points. The size must be at least 16, or the step would be 0 and the loop would not end.
  for (int y = size / 8; y < size - size / 8; y += size / 16)
    for (int x = size / 8; x < size - size / 8; x += size / 16)
      colours.push_back(*reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(rgba->pixels) +
                                                         y * rgba->pitch + x * 4));
  // unique drops only equal neighbours, so the colours are sorted first to count the different
  // ones.
  std::sort(colours.begin(), colours.end());
  if (std::unique(colours.begin(), colours.end()) - colours.begin() < 8)
    fault += "hardly any colours: nothing drawn; ";
  // Frees only the converted copy; the picture still belongs to the caller.
  SDL_FreeSurface(rgba);
  return fault;
}

class IconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process ID and test name keep tests that run at the same time out of each other's files.
    dir_ = std::filesystem::temp_directory_path() /
           ("stuntline-icons-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // With an error code, a failed clean-up does not throw.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  static std::filesystem::path assets() { return STUNTLINE_TEST_ASSET_DIR; }
  std::filesystem::path dir_;
};

TEST_F(IconTest, TheThemesSizesAreTheIconAtEverySizeAndTheSameBytesEveryTime) {
  const std::vector<int> sizes = {48, 64, 128, 256, 512};
  // Draws the same sizes a second time into a fresh directory, to compare them byte for byte with
  // those of the build.
  std::vector<std::string> args = {iconFile(assets()).string(), (dir_ / "again").string(),
                                   STUNTLINE_ICON_NAME};
  for (int size : sizes) args.push_back(std::to_string(size));
  const ToolRun again = iconsTool(args);
  ASSERT_EQ(again.code, 0) << again.out;
  for (int size : sizes) {
    const std::string sub =
        std::to_string(size) + "x" + std::to_string(size) + "/apps/" + STUNTLINE_ICON_NAME + ".png";
    const std::filesystem::path built = std::filesystem::path(STUNTLINE_TEST_ICON_THEME_DIR) / sub;
    SDL_Surface* png = IMG_Load(built.string().c_str());
    EXPECT_EQ(iconFault(png, size), "") << built;
    if (png != nullptr) SDL_FreeSurface(png);
    const auto bytes = bytesOf(built);
    // Two unreadable files would pass the comparison below, so the build's file must have content.
    EXPECT_FALSE(bytes.empty()) << built;
    EXPECT_TRUE(bytes == bytesOf(dir_ / "again" / sub)) << sub << " differs from the build's";
    EXPECT_FALSE(std::filesystem::exists(dir_ / "again" / (sub + ".part")));
  }
}

TEST_F(IconTest, TheToolRefusesBadArgumentsAndNamesWhatItCannotReadOrWrite) {
  const std::string svg = iconFile(assets()).string();
  // The unnamed stream is closed at the end of the statement, so the file is complete before the
  // tool reads it.
  std::ofstream(dir_ / "wide.svg")
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\">"
         "<rect width=\"200\" height=\"100\" fill=\"#f00\"/></svg>";
  std::ofstream(dir_ / "plain") << "a file, not a directory";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string named;  // in the message
  };
  const std::string out = (dir_ / "out").string();
  // Bad arguments end with code 2: no size, a size of 12, a size with letters after it, a name
  // with a slash. Good arguments whose files cannot be used end with 1.
  for (const Case& c : {
           Case{{svg, out, "x"}, 2, "usage"},
           Case{{svg, out, "x", "12"}, 2, "'12'"},
           Case{{svg, out, "x", "64px"}, 2, "'64px'"},
           Case{{svg, out, "a/b", "64"}, 2, "'a/b'"},
           Case{{(dir_ / "none.svg").string(), out, "x", "64"}, 1, (dir_ / "none.svg").string()},
           Case{{(dir_ / "wide.svg").string(), out, "x", "64"}, 1, "not square"},
           Case{{svg, (dir_ / "plain").string(), "x", "64"}, 1, (dir_ / "plain").string()},
       }) {
    const ToolRun r = iconsTool(c.args);
    EXPECT_EQ(r.code, c.code) << c.args.back() << ": " << r.out;
    EXPECT_NE(r.out.find(c.named), std::string::npos) << r.out;
  }
}

TEST_F(IconTest, TheWindowGetsTheIconAndAMissingOrBrokenOneIsNamed) {
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  // The offscreen driver needs no display, and the variable has to be set before SDL starts its
  // video part.
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("icon", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();

  std::string problem;
  SDL_Surface* icon = loadIcon(assets(), 128, problem);
  // iconFault accepts a null picture and reports it, so a failed load shows up here instead of
  // crashing.
  EXPECT_EQ(iconFault(icon, 128), "");
  EXPECT_EQ(problem, "");
  if (icon != nullptr) SDL_FreeSurface(icon);
  EXPECT_EQ(setWindowIcon(window, assets()), "");

  std::filesystem::create_directories(dir_ / "broken" / "icons");
  std::ofstream(iconFile(dir_ / "broken")) << "<svg but not really";
  // "empty" is not created, so its icon is missing; "broken" has an icon file that is not a whole
  // SVG.
  for (const std::filesystem::path& where : {dir_ / "empty", dir_ / "broken"}) {
#ifdef STUNTLINE_TEST_LSAN
    // SDL_image 2.6.3 leaks the 16-byte image record of an SVG it cannot
    // parse; that one allocation is not the game's to free.
    std::optional<__lsan::ScopedDisabler> sdlImageLeak;
    // Leak checking is off from emplace() until the optional goes at the end of this pass, so
    // leaks with the missing icon are still reported.
    if (where == dir_ / "broken") sdlImageLeak.emplace();
#endif
    // Success returns an empty string; a failure has to name the file and say that the window has
    // no icon.
    const std::string said = setWindowIcon(window, where);
    EXPECT_NE(said.find(iconFile(where).string()), std::string::npos) << said;
    EXPECT_NE(said.find("no window icon"), std::string::npos) << said;
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
}

}  // namespace
}  // namespace stuntline::platform::sdl
