#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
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

/// A picture ready to draw: the patch's pixels in textures, the rest as
/// colours. Drawing it gives the very pixels a copy of the whole picture with
/// blending gives (and the colour modulation a held button takes), with
/// rows of one colour filled rather than copied, and clear ones skipped.
/// Inside the patch, blocks of one opaque or clear colour are kept as that
/// colour too, so a layer of scattered clouds or a hill's outline keeps only
/// the pixels that differ.
class Picture {
 public:
  /// Gives `rows` rows of the patch from row `from` on (ARGB8888): a pointer
  /// to the first one's pixels, setting `pitch` to the bytes from one row to
  /// the next; null when they can't be had. Asked for in order, top down.
  using PatchRows = std::function<const void*(int from, int rows, int& pitch)>;

  /// Takes the layout; `patch` points at its pixels (ARGB8888, `pitch`
  /// bytes a row). Nullptr when the renderer can't make the textures.
  static std::unique_ptr<Picture> make(SDL_Renderer* renderer, PictureLayout layout,
                                       const void* patch, int pitch);
  /// The same from a whole picture (ARGB8888).
  static std::unique_ptr<Picture> make(SDL_Renderer* renderer, const SDL_Surface* argb);
  /// The same with the patch's rows given a band at a time, so no copy of
  /// the whole patch need be held; nullptr also when `rows` gives none.
  static std::unique_ptr<Picture> make(SDL_Renderer* renderer, PictureLayout layout,
                                       const PatchRows& rows);

  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  int width() const { return layout_.w; }
  int height() const { return layout_.h; }
  const PictureLayout& layout() const { return layout_; }
  /// How many textures hold the patch's pixels.
  std::size_t pieces() const { return pieces_.size(); }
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
  /// Reads the patch a band at a time: each row's cover, and per band the
  /// runs of blocks of one colour and of pixels, the latter into pieces.
  bool take(SDL_Renderer* renderer, const PatchRows& rows);
  void plan(SDL_Renderer* renderer);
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
    int piece;             // copies: the piece holding the pixels
  };
  // Pixels of the patch held in a texture: `rect` in the picture.
  struct Piece {
    SDL_Texture* texture;
    SDL_Rect rect;
  };
  // A run across one band of the patch: of one colour, or pixels.
  struct Run {
    int x, w;   // in the patch
    int piece;  // -1: one colour
    std::uint32_t colour;
  };
  struct Tile {
    std::uint32_t colour;
    SDL_Texture* texture;
    int w, h;
  };

  PictureLayout layout_;
  std::vector<Piece> pieces_;
  std::vector<std::vector<Run>> bands_;  // of the patch, top down, kBandRows rows each
  std::vector<RowCover> patchCover_;     // each patch row's, from its pixels
  std::vector<RowCover> cover_;
  std::vector<Op> ops_;  // by their top row
  int tallestOp_ = 0;
  mutable std::vector<Tile> tiles_;
};

}  // namespace stuntline::render
