#include "render/text_painter.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "render/sdl_libraries.hpp"

namespace stuntline::render {

namespace {

constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// How much of the ring shows through as the shadow below outlined text.
constexpr Uint8 kShadowAlpha = 110;
// Text keeps a little air at the box's sides.
constexpr float kWidthUse = 0.94f;

}  // namespace

std::optional<std::filesystem::path> findFont(const std::filesystem::path& assetDir) {
  const std::filesystem::path candidates[] = {assetDir / "fonts" / "DejaVuSans.ttf",
                                              assetDir / "font.ttf", kSystemFont};
  for (const auto& c : candidates) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(c, ec)) return c;
  }
  return std::nullopt;
}

TextPainter::TextPainter(Canvas& canvas, std::filesystem::path fontFile)
    : canvas_(canvas), fontFile_(std::move(fontFile)) {}

void TextPainter::start() {
  if (started_) return;
  // SDL_ttf counts its starts: each painter starts it and ends its own start.
  if (sdlFont().TTF_Init() != 0)
    throw std::runtime_error(std::string("cannot start SDL_ttf: ") + TTF_GetError());
  started_ = true;
  // Opened once here so a bad font file is told before any text is needed.
  if (font(16) == nullptr)
    throw std::runtime_error("cannot open the font " + fontFile_.string() + ": " + TTF_GetError());
}

TextPainter::~TextPainter() {
  clear();
  if (started_) sdlFont().TTF_Quit();
}

void TextPainter::clear() {
  for (auto& [_, l] : lines_) SDL_DestroyTexture(l.texture);
  lines_.clear();
  fits_.clear();
  if (font_ != nullptr) sdlFont().TTF_CloseFont(font_);
  font_ = nullptr;
}

void TextPainter::rescale() { clear(); }

TTF_Font* TextPainter::font(int pixelSize, int outline) {
  start();
  // One open face serves every size and outline: each face opened keeps its
  // own tables, shaping data and glyph cache, and text is set in type rarely
  // (lines are kept), so switching the size on the one face costs little.
  // At 72 dpi one point is one output pixel vertically; the horizontal
  // resolution carries the design area's different stretch along x.
  const float ratio = canvas_.scaleY() > 0 ? canvas_.scaleX() / canvas_.scaleY() : 1.0f;
  const auto hdpi = static_cast<unsigned>(std::max(1.0f, std::round(72.0f * ratio)));
  if (font_ == nullptr) {
    font_ = sdlFont().TTF_OpenFontDPI(fontFile_.c_str(), pixelSize, hdpi, 72);
    if (font_ == nullptr) return nullptr;
    fontSize_ = pixelSize;
    fontHdpi_ = hdpi;
    fontOutline_ = 0;
  }
  if (pixelSize != fontSize_ || hdpi != fontHdpi_) {
    if (sdlFont().TTF_SetFontSizeDPI(font_, pixelSize, hdpi, 72) != 0) return nullptr;
    fontSize_ = pixelSize;
    fontHdpi_ = hdpi;
  }
  if (outline != fontOutline_) {
    sdlFont().TTF_SetFontOutline(font_, outline);
    fontOutline_ = outline;
  }
  return font_;
}

TextPainter::Line* TextPainter::line(const std::string& text, int pixelSize, Colour colour,
                                     int outline, bool shadow) {
  const std::uint32_t rgba = (std::uint32_t{colour.r} << 24) | (std::uint32_t{colour.g} << 16) |
                             (std::uint32_t{colour.b} << 8) | colour.a;
  auto it = lines_.find(LineKey<std::string_view>{text, pixelSize, outline, rgba, shadow});
  if (it != lines_.end()) {
    it->second.used = true;
    return &it->second;
  }
  TTF_Font* f = font(pixelSize, outline);
  if (f == nullptr) return nullptr;
  ++linesMade_;
  SDL_Surface* surface = sdlFont().TTF_RenderUTF8_Blended(
      f, text.c_str(), SDL_Color{colour.r, colour.g, colour.b, colour.a});
  if (surface == nullptr) return nullptr;
  SDL_Texture* texture = SDL_CreateTextureFromSurface(canvas_.renderer(), surface);
  Line l{texture, surface->w, surface->h, true};
  SDL_FreeSurface(surface);
  if (texture == nullptr) return nullptr;
  if (shadow) SDL_SetTextureAlphaMod(texture, kShadowAlpha);
  return &lines_.emplace(LineKey<std::string>{text, pixelSize, outline, rgba, shadow}, l)
              .first->second;
}

int TextPainter::fittedSize(const std::string& text, float size, float room) {
  if (text.empty() || size <= 0) return 0;
  if (auto it = fits_.find(FitKey<std::string_view>{text, size, room}); it != fits_.end()) {
    it->second.usedIn = frame_;
    return it->second.pixelSize;
  }
  const int pixelSize = measureFit(text, size, room);
  fits_.emplace(FitKey<std::string>{text, size, room}, Fit{pixelSize, frame_});
  return pixelSize;
}

int TextPainter::measureFit(const std::string& text, float size, float room) {
  int pixelSize = std::max(1, static_cast<int>(std::lround(size * canvas_.scaleY())));
  TTF_Font* f = font(pixelSize);
  if (f == nullptr) return 0;
  int w = 0, h = 0;
  if (sdlFont().TTF_SizeUTF8(f, text.c_str(), &w, &h) != 0) return 0;
  if (w > room && w > 0)
    pixelSize = std::max(1, static_cast<int>(std::floor(pixelSize * room / static_cast<float>(w))));
  return pixelSize;
}

void TextPainter::drawOutlined(const std::string& text, const runtime::Rect& box, float size,
                               Colour colour, Colour edge, float edgeWidth, std::uint8_t opacity) {
  const int outline = std::max(1, static_cast<int>(std::lround(edgeWidth * canvas_.scaleY())));
  const int pixelSize =
      fittedSize(text, size, box.w * canvas_.scaleX() * kWidthUse - 2.0f * outline);
  if (pixelSize == 0) return;
  Line* inner = line(text, pixelSize, colour);
  Line* ring = line(text, pixelSize, edge, outline);
  Line* faint = line(text, pixelSize, edge, outline, true);
  if (inner == nullptr || ring == nullptr || faint == nullptr) return;
  const float cx = canvas_.offsetX() + (box.x + box.w / 2) * canvas_.scaleX();
  const float cy = canvas_.offsetY() + (box.y + box.h / 2) * canvas_.scaleY();
  const int x = static_cast<int>(std::lround(cx - inner->w / 2.0f));
  const int y = static_cast<int>(std::lround(cy - inner->h / 2.0f));
  // The shadow is the ring again, fainter and a little lower.
  const SDL_Rect shadow{x - outline, y, faint->w, faint->h};
  // A control fading in or out lets what is under it show through all three layers.
  // The shadow fades from its own faintness and gets that back afterwards,
  // so the kept line draws as before once the fade is over.
  if (opacity != 255)
    SDL_SetTextureAlphaMod(faint->texture,
                           static_cast<Uint8>((kShadowAlpha * opacity + 127) / 255));
  SDL_RenderCopy(canvas_.renderer(), faint->texture, nullptr, &shadow);
  if (opacity != 255) SDL_SetTextureAlphaMod(faint->texture, kShadowAlpha);
  if (opacity != 255) SDL_SetTextureAlphaMod(ring->texture, opacity);
  const SDL_Rect around{x - outline, y - outline, ring->w, ring->h};
  SDL_RenderCopy(canvas_.renderer(), ring->texture, nullptr, &around);
  if (opacity != 255) SDL_SetTextureAlphaMod(ring->texture, 255);
  const SDL_Rect dst{x, y, inner->w, inner->h};
  if (opacity != 255) SDL_SetTextureAlphaMod(inner->texture, opacity);
  SDL_RenderCopy(canvas_.renderer(), inner->texture, nullptr, &dst);
  if (opacity != 255) SDL_SetTextureAlphaMod(inner->texture, 255);
}

void TextPainter::drawCentred(const std::string& text, const runtime::Rect& box, float size,
                              Colour colour) {
  const int pixelSize = fittedSize(text, size, box.w * canvas_.scaleX() * kWidthUse);
  if (pixelSize == 0) return;
  Line* l = line(text, pixelSize, colour);
  if (l == nullptr) return;
  const float cx = canvas_.offsetX() + (box.x + box.w / 2) * canvas_.scaleX();
  const float cy = canvas_.offsetY() + (box.y + box.h / 2) * canvas_.scaleY();
  const SDL_Rect dst{static_cast<int>(std::lround(cx - l->w / 2.0f)),
                     static_cast<int>(std::lround(cy - l->h / 2.0f)), l->w, l->h};
  SDL_RenderCopy(canvas_.renderer(), l->texture, nullptr, &dst);
}

void TextPainter::endFrame() {
  // Measurements are small and kept a while longer than lines, so a text
  // that comes back soon is not measured again.
  constexpr std::uint64_t kFitFrames = 300;
  ++frame_;
  for (auto it = fits_.begin(); it != fits_.end();) {
    if (frame_ - it->second.usedIn > kFitFrames)
      it = fits_.erase(it);
    else
      ++it;
  }
  for (auto it = lines_.begin(); it != lines_.end();) {
    if (!it->second.used) {
      SDL_DestroyTexture(it->second.texture);
      it = lines_.erase(it);
    } else {
      it->second.used = false;
      ++it;
    }
  }
}

}  // namespace stuntline::render
