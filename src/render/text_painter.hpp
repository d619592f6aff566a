#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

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
  /// Starts nothing yet: SDL_ttf and the font are opened by `start()` or by
  /// the first text drawn or measured. The canvas must outlive the painter.
  TextPainter(Canvas& canvas, std::filesystem::path fontFile);
  ~TextPainter();
  TextPainter(const TextPainter&) = delete;
  TextPainter& operator=(const TextPainter&) = delete;

  /// Starts SDL_ttf (for as long as the painter lives) and opens the font;
  /// throws std::runtime_error when either can't be. Once only.
  void start();
  /// Call when the output size changed: every font and texture is remade.
  void rescale();
  /// Draws one line centred in `box` (design pixels), `size` design pixels
  /// high, made smaller when it would not fit the box's width.
  void drawCentred(const std::string& text, const runtime::Rect& box, float size, Colour colour);
  /// The same line ringed by `edge` glyph outlines `edgeWidth` design pixels
  /// wide, over a soft shadow below it, so it reads over any picture;
  /// `opacity` below 255 lets what is under it show through (a fade).
  void drawOutlined(const std::string& text, const runtime::Rect& box, float size, Colour colour,
                    Colour edge, float edgeWidth, std::uint8_t opacity = 255);
  /// Frees the lines not drawn since the previous call.
  void endFrame();
  /// Lines set in type so far; a frame that adds none draws only lines
  /// already made.
  std::uint64_t linesMade() const { return linesMade_; }

 private:
  struct Line {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
    bool used = false;
  };
  // Lines and fitted sizes by what they were made for; looked up by a view
  // of the text, so drawing text already made allocates nothing.
  template <class Text>
  struct LineKey {
    Text text;
    int size, outline;
    std::uint32_t colour;
    bool shadow;
  };
  template <class Text>
  struct FitKey {
    Text text;
    float size, room;
  };
  struct KeyLess {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const LineKey<A>& a, const LineKey<B>& b) const {
      if (const int c = std::string_view(a.text).compare(std::string_view(b.text)); c != 0)
        return c < 0;
      return std::tie(a.size, a.outline, a.colour, a.shadow) <
             std::tie(b.size, b.outline, b.colour, b.shadow);
    }
    template <class A, class B>
    bool operator()(const FitKey<A>& a, const FitKey<B>& b) const {
      if (const int c = std::string_view(a.text).compare(std::string_view(b.text)); c != 0)
        return c < 0;
      return std::tie(a.size, a.room) < std::tie(b.size, b.room);
    }
  };
  struct Fit {
    int pixelSize = 0;
    std::uint64_t usedIn = 0;  // the frame it was last asked for in
  };
  std::uint64_t frame_ = 0;
  TTF_Font* font(int pixelSize, int outline = 0);
  /// A line set in type, kept while drawn. `shadow` gives a copy of its own
  /// that is always drawn faint, so no texture's alpha switches per frame.
  Line* line(const std::string& text, int pixelSize, Colour colour, int outline = 0,
             bool shadow = false);
  /// The pixel size that fits `text` into `room` output pixels, or 0.
  int fittedSize(const std::string& text, float size, float room);
  int measureFit(const std::string& text, float size, float room);
  void clear();

  Canvas& canvas_;
  std::filesystem::path fontFile_;
  // The one open face, and the size and outline it is set to now.
  TTF_Font* font_ = nullptr;
  int fontSize_ = 0, fontOutline_ = 0;
  unsigned fontHdpi_ = 0;
  std::map<LineKey<std::string>, Line, KeyLess> lines_;
  std::map<FitKey<std::string>, Fit, KeyLess> fits_;
  std::uint64_t linesMade_ = 0;
  bool started_ = false;  // SDL_ttf started for this painter
};

}  // namespace stuntline::render
