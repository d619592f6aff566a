#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace stuntline::render {

/// How much of each row of a made picture covers what is under it.
enum class RowCover : std::uint8_t { Clear, Partial, Opaque };

/// How a picture is kept: the two ends of every row are runs of one colour
/// each (a row of one colour is both), and the pixels between them, over all
/// rows, lie in one rectangle, the patch. Only the patch is kept as pixels; a
/// sky's rows of one colour, the clear margins round an effect or a hill's
/// solid foot cost one colour a row.
struct PictureLayout {
  int w = 0, h = 0;
  SDL_Rect patch{};  ///< inside the picture; no rows when every row is one colour
  /// Per row, the colour (ARGB8888) of its first and of its last pixel.
  /// Left of the patch a row is its left colour, right of it its right
  /// colour; rows above and below the patch are one colour throughout.
  std::vector<std::uint32_t> left, right;

  /// The layout of an ARGB8888 picture.
  static PictureLayout of(const SDL_Surface* argb);
};

/// The whole picture again: the ends filled in around the patch's pixels
/// (`patch`, ARGB8888, `pitch` bytes a row). Nullptr when out of memory.
SDL_Surface* expandPicture(const PictureLayout& layout, const void* patch, int pitch);

/// A picture ready to draw: the patch in a texture, the rest as colours.
/// Drawing it gives the very pixels a copy of the whole picture with
/// blending gives (and the colour modulation a held button takes), with
/// rows of one colour filled rather than copied, and clear ones skipped.
class Picture {
 public:
  /// Takes the layout; `patch` points at its pixels (ARGB8888, `pitch`
  /// bytes a row). Nullptr when the renderer can't make the textures.
  static std::unique_ptr<Picture> make(SDL_Renderer* renderer, PictureLayout layout,
                                       const void* patch, int pitch);
  /// The same from a whole picture (ARGB8888).
  static std::unique_ptr<Picture> make(SDL_Renderer* renderer, const SDL_Surface* argb);
  /// A picture whose patch pixels are written afterwards into `texture`
  /// (ARGB8888, the patch's size, or null for an empty patch), which it
  /// then owns. `finish()` must be called once the pixels are there.
  static std::unique_ptr<Picture> adopt(PictureLayout layout, SDL_Texture* texture);
  /// Works out what adopt() could not know before the pixels came:
  /// each patch row's cover. `patch` as for make().
  void finish(SDL_Renderer* renderer, const void* patch, int pitch);

  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  int width() const { return layout_.w; }
  int height() const { return layout_.h; }
  const PictureLayout& layout() const { return layout_; }
  /// The texture holding the patch's pixels (null for an empty patch).
  SDL_Texture* patchTexture() const { return patch_; }
  /// Bytes of pixels kept for it.
  std::size_t bytes() const;
  RowCover cover(int row) const { return cover_[static_cast<std::size_t>(row)]; }
  const std::vector<RowCover>& covers() const { return cover_; }

  /// How a drawn picture meets what is under it.
  enum class Mode : std::uint8_t {
    Blend,    ///< blended over it, as a texture copied with blending
    Replace,  ///< put in its place, every pixel as it is (a copy without blending)
  };

  /// Draws rows [rowFrom, rowTo) and columns [colFrom, colTo) of the picture
  /// with its top left corner at output pixel (x, y); `shade` modulates its
  /// colour as a texture's colour mod does (blending only).
  void draw(SDL_Renderer* renderer, int x, int y, int rowFrom, int rowTo, int colFrom, int colTo,
            Uint8 shade = 255, Mode mode = Mode::Blend) const;
  void draw(SDL_Renderer* renderer, int x, int y, Uint8 shade = 255,
            Mode mode = Mode::Blend) const {
    draw(renderer, x, y, 0, layout_.h, 0, layout_.w, shade, mode);
  }
  /// With the picture at (x, y), carries its edges out to `outer` (output
  /// pixels, around it): beside it each row's end colour, above and below
  /// it the colour of its top and bottom left corners, as a copy of its
  /// edge pixels stretched out there would.
  void extend(SDL_Renderer* renderer, int x, int y, const SDL_Rect& outer,
              Mode mode = Mode::Blend) const;

 private:
  explicit Picture(PictureLayout layout);
  void plan(SDL_Renderer* renderer, const void* patch, int pitch);
  /// The tile of `colour`, made `w` x `h` (at most) when there is none.
  int tileFor(SDL_Renderer* renderer, std::uint32_t colour, int w, int h) const;
  /// Fills `dst` (output pixels) with one colour as the picture's copy would.
  void fill(SDL_Renderer* renderer, const SDL_Rect& dst, std::uint32_t colour, Uint8 shade,
            Mode mode) const;

  // Clear runs change nothing blended but are put in place when replacing.
  enum class OpKind : std::uint8_t { Fill, Tile, FillClear, CopyOpaque, CopyBlend, CopyClear };
  struct Op {
    OpKind kind;
    SDL_Rect rect;         // in the picture
    std::uint32_t colour;  // fills and tiles
  };
  struct Tile {
    std::uint32_t colour;
    SDL_Texture* texture;
    int w, h;
  };

  PictureLayout layout_;
  SDL_Texture* patch_ = nullptr;
  std::vector<RowCover> cover_;
  std::vector<Op> ops_;  // by their top row
  int tallestOp_ = 0;
  mutable std::vector<Tile> tiles_;
};

}  // namespace stuntline::render
