/*
 * Brings the application to a requested screen, advances it by a fixed number of ticks or by
 * driving the level, then draws one frame and saves it as a PNG. The steps depend on their order:
 * the visit comes first, pausing follows the advance, and the label is checked before anything is
 * drawn. Exit code 2 means the request could not be met as asked; 1 means that the visit failed
 * with no option to blame, or that the picture could not be read or written.
 */
#include "platform/sdl/screenshot.hpp"

#include <cctype>
#include <iostream>
#include <stdexcept>
#include <unordered_set>

#include "platform/runtime_names.hpp"
#include "platform/sdl/window_runtime.hpp"
#include "render/sdl_libraries.hpp"

namespace stuntline::platform::sdl {

namespace {

// Long enough for a level's vehicle to settle on its wheels and for a win
// screen to rate its stars; the opening screen moves on after half a second.
constexpr int kScreenshotFrames = 45;
constexpr int kOpeningFrames = 10;

// Level and win screens show the vehicle chosen.
bool drives(const std::string& label) {
  // A digit must follow the prefix directly: "level3" and "test12" match, while "level" and
  // "levels" do not.
  for (const char* prefix : {"level", "test"}) {
    const std::string p(prefix);
    if (label.size() > p.size() && label.compare(0, p.size(), p) == 0 &&
        std::isdigit(static_cast<unsigned char>(label[p.size()])))
      return true;
  }
  return false;
}

}  // namespace

// `info` is filled in only on success, so a caller must look at the returned string first. The
// pixels have to be read before the frame is presented, since the back buffer's content is
// undefined afterwards.
std::string writeRendererPng(SDL_Renderer* renderer, const std::string& file, PictureInfo& info) {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer, &w, &h);
  SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  // A failed allocation and a failed read share this branch; SDL_FreeSurface accepts null. The
  // error text is copied before the surface is freed.
  if (shot == nullptr || SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32,
                                              shot->pixels, shot->pitch) != 0) {
    std::string error = std::string("cannot read the window's pixels: ") + SDL_GetError();
    SDL_FreeSurface(shot);
    return error;
  }
  std::unordered_set<Uint32> colours;
  for (int y = 0; y < h; ++y) {
    // Rows are stepped by pitch, which counts bytes and may exceed w * 4, so the cast to Uint32
    // comes after the byte offset is added.
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(shot->pixels) +
                                                      static_cast<std::ptrdiff_t>(y) * shot->pitch);
    colours.insert(row, row + w);
  }
  bool saved = false;
  std::string why;
  // A runtime_error from the image library is turned into a message here, so that the surface is
  // still freed below.
  try {
    const render::ImageFunctions& image = render::sdlImage();
    image.IMG_Init(IMG_INIT_PNG);
    saved = image.IMG_SavePNG(shot, file.c_str()) == 0;
    if (!saved) why = IMG_GetError();
  } catch (const std::runtime_error& e) {
    why = e.what();
  }
  SDL_FreeSurface(shot);
  if (!saved) return "cannot write " + file + ": " + why;
  info = PictureInfo{w, h, colours.size()};
  return {};
}

int WindowRuntime::screenshot() {
  // "-" stands for the screen without a label. It becomes an empty string here, as does the shown
  // label further down, so that the two compare equal.
  const std::string wanted = options_.screen == "-" ? std::string() : options_.screen;
  if (auto error = app_->visit(
          ScreenVisit{options_.screen, options_.level, options_.truck, options_.ghost})) {
    // An error with a field names the command-line option at fault; without one, no option is to
    // blame.
    if (error->field.empty()) {
      std::cerr << "stuntline: " << error->message << '\n';
      return 1;
    }
    std::cerr << "stuntline: --" << error->field << ": " << error->message
              << " (see stuntline --help)\n";
    return 2;
  }
  stage_.collect();
  const int frames =
      options_.frames ? *options_.frames : (wanted.empty() ? kOpeningFrames : kScreenshotFrames);
  if (options_.drive) {
    // The driver plays the level for the frames asked, or until the run's outcome.
    const int ms = static_cast<int>(static_cast<long long>(frames) * 1000 / options_.fps);
    if (!app_->autoplay(ms)) {
      std::cerr << "stuntline: --drive: the screen '" << options_.screen
                << "' has no level to drive (see stuntline --help)\n";
      return 2;
    }
  } else {
    for (int i = 0; i < frames; ++i) scheduler_.tick();
  }
  if (options_.paused && !app_->pause()) {
    std::cerr << "stuntline: --paused: the screen '" << options_.screen
              << "' has no level to pause (see stuntline --help)\n";
    return 2;
  }
  const Screen* screen = stage_.screen();
  std::string shown = screen != nullptr ? screen->label() : std::string();
  if (shown == "-") shown.clear();
  // The ticks may have led to another screen, and a picture of that one would be mislabelled, so
  // nothing is written.
  if (shown != wanted) {
    std::cerr << "stuntline: --frames: the screen '" << options_.screen << "' moved on to '"
              << (shown.empty() ? "-" : shown) << "' within " << frames
              << " frames; ask for fewer\n";
    return 2;
  }
  // The picture shows the state of the last tick exactly.
  screens_->setScaleMode(system_.scaleMode());
  screens_->draw(stage_, 1.0f);
  PictureInfo info;
  // `options_.screenshot` must hold a value here; runWindowed calls this path only when it does.
  const std::string file = options_.screenshot->string();
  if (std::string error = writeRendererPng(renderer_.get(), file, info); !error.empty()) {
    std::cerr << "stuntline: " << error << '\n';
    return 1;
  }
  std::cout << "stuntline: wrote " << file << " (" << info.width << "x" << info.height
            << "): screen " << options_.screen
            << (drives(wanted) ? std::string(options_.truck ? " with the truck" : " with the bike")
                               : std::string())
            << (options_.paused ? " (paused)" : "") << " after " << frames << " frames, "
            << info.colours << " colours" << std::endl;
  return 0;
}

}  // namespace stuntline::platform::sdl
