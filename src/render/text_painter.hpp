#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "render/canvas.hpp"

namespace stuntline::render {

/// The font the game's text is set in: one shipped in the assets, else the
/// system's DejaVu Sans. Nothing when neither is there.
std::optional<std::filesystem::path> findFont(const std::filesystem::path& assetDir);

/// Sets text with SDL_ttf. Glyphs are rasterised at the output's own pixel
/// size, stretched per axis like the design area, so text is never scaled
/// as a bitmap. Rendered lines are kept as textures while they are drawn
/// frame after frame and dropped once unused.
class TextPainter {
 public:
  /// Throws std::runtime_error when the font can't be opened. SDL_ttf must be
  /// initialised for the painter's lifetime; the canvas must outlive it.
  TextPainter(Canvas& canvas, std::filesystem::path fontFile);
  ~TextPainter();
  TextPainter(const TextPainter&) = delete;
  TextPainter& operator=(const TextPainter&) = delete;

  /// Call when the output size changed: every font and texture is remade.
  void rescale();
  /// Draws one line centred in `box` (design pixels), `size` design pixels
  /// high, made smaller when it would not fit the box's width.
  void drawCentred(const std::string& text, const runtime::Rect& box, float size, Colour colour);
  /// Frees the lines not drawn since the previous call.
  void endFrame();

 private:
  struct Line {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
    bool used = false;
  };
  TTF_Font* font(int pixelSize);
  Line* line(const std::string& text, int pixelSize, Colour colour);
  void clear();

  Canvas& canvas_;
  std::filesystem::path fontFile_;
  std::map<int, TTF_Font*> fonts_;
  std::map<std::string, Line> lines_;
};

}  // namespace stuntline::render
