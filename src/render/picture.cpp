/*
 * Reduces an ARGB8888 picture to row-end colours and a patch, then draws it from a prepared list
 * of fills and texture copies. Each way of making one ends in take, which reads the patch band by
 * band into runs and pieces, followed by plan, which joins equal rows into operations sorted by
 * top row. Drawing walks that list for the window asked for; carrying the edges outward works from
 * the row-end colours alone. Both go through fill, which may add a tile while drawing. Textures
 * belong to the renderer given at making, so drawing has to use the same one.
 */
#include "render/picture.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

namespace stuntline::render {

namespace {

// Translucent runs of one colour are drawn as copies of a small tile of
// that colour: the same blending as the whole picture's copy, for a few
// kilobytes. (A fill blends by a formula of its own.)
constexpr int kTileW = 256, kTileH = 32;
// The patch is looked at in blocks this large: a block of one opaque or
// clear colour is kept as that colour, the rest as pixels, a band of rows
// at a time. Smaller blocks keep fewer pixels but draw in more pieces.
constexpr int kBlockCols = 32, kBandRows = 16;

// The pitch is in bytes and can exceed the width times 4, so the step is taken on a byte pointer
// before the cast to pixels.
const std::uint32_t* rowOf(const void* pixels, int pitch, int y) {
  return reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(pixels) +
                                                static_cast<std::ptrdiff_t>(y) * pitch);
}

RowCover coverOf(std::uint32_t colour) {
  const std::uint32_t a = colour >> 24;
  return a == 0 ? RowCover::Clear : a == 255 ? RowCover::Opaque : RowCover::Partial;
}

// Clear beside Opaque gives Partial: a row counts as one of the two extremes only when its parts
// agree.
RowCover combine(RowCover a, RowCover b) { return a == b ? a : RowCover::Partial; }

// The mask lets callers pass the colour shifted but not cut to 8 bits. Division rounds down: 200
// at shade 128 gives 25600 / 255 = 100, and shade 255 leaves the channel as it was.
std::uint8_t modulate(std::uint32_t channel, Uint8 shade) {
  return static_cast<std::uint8_t>((channel & 0xff) * shade / 255);
}

}  // namespace

// Scans each row inward from both ends and takes the union of what is left. In a row A A B C C C,
// a stops at 2 and b at 2, so only column 2 needs pixels. In A A C C, a is 2 and b is 1, which
// gives width 0. Rows must have at least one pixel, as the first and last are read
// unconditionally.
PictureLayout PictureLayout::of(const SDL_Surface* s) {
  PictureLayout l;
  l.w = s->w;
  l.h = s->h;
  l.left.resize(static_cast<std::size_t>(l.h));
  l.right.resize(static_cast<std::size_t>(l.h));
  int colFrom = l.w, colTo = -1, rowFrom = l.h, rowTo = -1;
  for (int y = 0; y < l.h; ++y) {
    const std::uint32_t* px = rowOf(s->pixels, s->pitch, y);
    const std::uint32_t left = px[0], right = px[l.w - 1];
    int a = 0;
    while (a < l.w && px[a] == left) ++a;
    l.left[static_cast<std::size_t>(y)] = left;
    l.right[static_cast<std::size_t>(y)] = a == l.w ? left : right;
    // One-colour rows don't widen the patch, but one lying between two mixed rows still falls
    // inside it, and its pixels are kept with the rest.
    if (a == l.w) continue;  // one colour
    int b = l.w - 1;
    while (b >= 0 && px[b] == right) --b;
    colFrom = std::min(colFrom, a);
    colTo = std::max(colTo, b);
    rowFrom = std::min(rowFrom, y);
    rowTo = y;
  }
  if (rowTo >= rowFrom)
    // A row that turns from its left colour straight to its right one needs
    // no pixels between: the patch may have no width at all.
    l.patch = {colFrom, rowFrom, std::max(0, colTo - colFrom + 1), rowTo - rowFrom + 1};
  return l;
}

// `patch` points at the patch's own first pixel, not the picture's, hence the row offset by
// patch.y below. The caller owns the surface returned.
SDL_Surface* expandPicture(const PictureLayout& l, const void* patch, int pitch) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, l.w, l.h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (s == nullptr) return nullptr;
  for (int y = 0; y < l.h; ++y) {
    auto* px = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) +
                                                static_cast<std::ptrdiff_t>(y) * s->pitch);
    const bool inPatch = y >= l.patch.y && y < l.patch.y + l.patch.h;
    const std::uint32_t left = l.left[static_cast<std::size_t>(y)];
    if (!inPatch) {
      std::fill(px, px + l.w, left);
      continue;
    }
    std::fill(px, px + l.patch.x, left);
    std::memcpy(px + l.patch.x, rowOf(patch, pitch, y - l.patch.y),
                static_cast<std::size_t>(l.patch.w) * 4);
    // With a patch of no width the copy above moves nothing, and the row changes from its left to
    // its right colour exactly at patch.x.
    std::fill(px + l.patch.x + l.patch.w, px + l.w, l.right[static_cast<std::size_t>(y)]);
  }
  return s;
}

Picture::Picture(PictureLayout layout) : layout_(std::move(layout)) {}

// Destroying a renderer also frees its textures, so a picture has to go before the renderer it was
// made with.
Picture::~Picture() {
  for (const Piece& p : pieces_) SDL_DestroyTexture(p.texture);
  for (const Tile& t : tiles_) SDL_DestroyTexture(t.texture);
}

// Wraps pixels already in memory as a row source. Nothing is copied here, and `patch` is read only
// during the call.
std::unique_ptr<Picture> Picture::make(SDL_Renderer* renderer, PictureLayout layout,
                                       const void* patch, int pitch) {
  return make(renderer, std::move(layout), [patch, pitch](int from, int, int& rowPitch) {
    rowPitch = pitch;
    return static_cast<const void*>(static_cast<const std::uint8_t*>(patch) +
                                    static_cast<std::ptrdiff_t>(from) * pitch);
  });
}

// The order matters: plan reads the runs and row covers that take leaves behind. When take fails
// halfway, the destructor frees the pieces made so far.
std::unique_ptr<Picture> Picture::make(SDL_Renderer* renderer, PictureLayout layout,
                                       const PatchRows& rows) {
  std::unique_ptr<Picture> p(new Picture(std::move(layout)));
  if (!p->take(renderer, rows)) return nullptr;
  p->plan(renderer);
  return p;
}

std::unique_ptr<Picture> Picture::make(SDL_Renderer* renderer, const SDL_Surface* argb) {
  if (argb == nullptr || argb->format->format != SDL_PIXELFORMAT_ARGB8888 || argb->w <= 0 ||
      argb->h <= 0)
    return nullptr;
  PictureLayout layout = PictureLayout::of(argb);
  // A copy, since the layout is moved away below. The pointer then skips box.y rows and box.x
  // pixels of 4 bytes, and the surface's own pitch still leads from one patch row to the next.
  const SDL_Rect box = layout.patch;
  const void* patch = static_cast<const std::uint8_t*>(argb->pixels) +
                      static_cast<std::ptrdiff_t>(box.y) * argb->pitch + box.x * 4;
  return make(renderer, std::move(layout), patch, argb->pitch);
}

bool Picture::take(SDL_Renderer* renderer, const PatchRows& source) {
  const SDL_Rect& box = layout_.patch;
  patchCover_.assign(static_cast<std::size_t>(box.h), RowCover::Clear);
  bands_.clear();
  // A patch can have rows but no width. It needs no runs, and plan leaves the Clear set here out
  // of those rows' cover.
  if (box.w <= 0 || box.h <= 0) return true;
  for (int from = 0; from < box.h; from += kBandRows) {
    const int rows = std::min(kBandRows, box.h - from);
    int pitch = 0;
    // These pixels must stay readable until the band is done: they are scanned for cover, compared
    // block by block and then uploaded.
    const void* pixels = source(from, rows, pitch);
    if (pixels == nullptr) return false;
    for (int y = 0; y < rows; ++y) {
      const std::uint32_t* px = rowOf(pixels, pitch, y);
      // ANDing and ORing whole pixels settles the row's alpha in one pass. Alphas 0xff and 0x80
      // give 0x80 for `all` and 0xff for `any`, so the row is Partial; Opaque needs 0xff in every
      // pixel, Clear needs 0 in every one.
      std::uint32_t all = 0xffffffffu, any = 0;
      for (int x = 0; x < box.w; ++x) {
        all &= px[x];
        any |= px[x];
      }
      patchCover_[static_cast<std::size_t>(from + y)] = (all >> 24) == 0xff ? RowCover::Opaque
                                                        : (any >> 24) == 0  ? RowCover::Clear
                                                                            : RowCover::Partial;
    }
    // Blocks of one colour and runs of pixels between them. Only opaque and
    // clear colours are taken: a translucent one would need a tile of its own.
    std::vector<Run>& runs = bands_.emplace_back();
    for (int x0 = 0; x0 < box.w; x0 += kBlockCols) {
      const int cols = std::min(kBlockCols, box.w - x0);
      const std::uint32_t first = rowOf(pixels, pitch, 0)[x0];
      bool one = coverOf(first) != RowCover::Partial;
      for (int y = 0; one && y < rows; ++y) {
        const std::uint32_t* px = rowOf(pixels, pitch, y) + x0;
        one = std::all_of(px, px + cols, [first](std::uint32_t c) { return c == first; });
      }
      // Neighbouring blocks join when both are the same single colour or both are pixels. A patch
      // 100 wide has blocks at 0, 32, 64 and 96, the last 4 wide; if only the first two are one
      // shared colour, the runs are 0 to 63 as a colour and 64 to 99 as pixels.
      if (!runs.empty() && runs.back().x + runs.back().w == x0 &&
          (one ? runs.back().piece < 0 && runs.back().colour == first : runs.back().piece >= 0)) {
        runs.back().w += cols;
        continue;
      }
      // Piece 0 only marks a run of pixels here; the real index is set once its texture exists.
      runs.push_back({x0, cols, one ? -1 : 0, one ? first : 0});
    }
    for (Run& run : runs) {
      if (run.piece < 0) continue;
      SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STATIC, run.w, rows);
      if (t == nullptr) return false;
      // Recorded before the upload, so the destructor frees the texture if the upload fails.
      pieces_.push_back({t, SDL_Rect{box.x + run.x, box.y + from, run.w, rows}});
      run.piece = static_cast<int>(pieces_.size() - 1);
      // Passing the band's full pitch lets the upload cut this run's columns straight out of the
      // band, with no copy in between.
      if (SDL_UpdateTexture(t, nullptr, rowOf(pixels, pitch, 0) + run.x, pitch) != 0) return false;
      SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
      // Copies are pixel for pixel; nothing is ever filtered.
      SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    }
  }
  return true;
}

// Counts texture pixels at 4 bytes each; the row-end colours and operations are not included. The
// sum can grow when drawing adds a tile.
std::size_t Picture::bytes() const {
  std::size_t n = 0;
  for (const Piece& p : pieces_) n += static_cast<std::size_t>(p.rect.w) * p.rect.h * 4;
  for (const Tile& t : tiles_) n += static_cast<std::size_t>(t.w) * t.h * 4;
  return n;
}

// A tile is matched by colour alone, so the size of the first request stays for good and larger
// areas repeat it. Returns an index because adding a tile can move the others in memory, or -1
// when no texture can be made.
int Picture::tileFor(SDL_Renderer* renderer, std::uint32_t colour, int w, int h) const {
  for (std::size_t i = 0; i < tiles_.size(); ++i)
    if (tiles_[i].colour == colour) return static_cast<int>(i);
  const int tw = std::clamp(w, 1, kTileW), th = std::clamp(h, 1, kTileH);
  SDL_Texture* t =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, tw, th);
  if (t == nullptr) return -1;
  const std::vector<std::uint32_t> pixels(static_cast<std::size_t>(tw) * th, colour);
  SDL_UpdateTexture(t, nullptr, pixels.data(), tw * 4);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
  tiles_.push_back({colour, t, tw, th});
  return static_cast<int>(tiles_.size() - 1);
}

void Picture::fill(SDL_Renderer* r, const SDL_Rect& dst, std::uint32_t colour, Uint8 shade,
                   Mode mode) const {
  if (dst.w <= 0 || dst.h <= 0) return;
  // Replacing writes the colour with its alpha and leaves `shade` out, clear colours included.
  if (mode == Mode::Replace) {
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r, static_cast<Uint8>(colour >> 16), static_cast<Uint8>(colour >> 8),
                           static_cast<Uint8>(colour), static_cast<Uint8>(colour >> 24));
    SDL_RenderFillRect(r, &dst);
    return;
  }
  switch (coverOf(colour)) {
    case RowCover::Clear:
      return;
    case RowCover::Opaque:
      // At alpha 255 blending would give the source colour anyway, so writing it directly yields
      // the same pixels.
      SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(r, modulate(colour >> 16, shade), modulate(colour >> 8, shade),
                             modulate(colour, shade), 255);
      SDL_RenderFillRect(r, &dst);
      return;
    case RowCover::Partial: {
      // Made with the picture for its own runs; for edges carried out
      // beside it, the first time they are.
      const int at = tileFor(r, colour, dst.w, dst.h);
      if (at < 0) return;
      {
        const Tile& t = tiles_[static_cast<std::size_t>(at)];
        // Set before each use, since the tile is shared by all areas of its colour and may still
        // carry another shade.
        SDL_SetTextureColorMod(t.texture, shade, shade, shade);
        for (int ty = 0; ty < dst.h; ty += t.h)
          for (int tx = 0; tx < dst.w; tx += t.w) {
            // The last column and row of copies are cut to fit. An area of 300 x 40 with a 256 x
            // 32 tile takes four copies: 256 x 32, 44 x 32, 256 x 8 and 44 x 8.
            const SDL_Rect src{0, 0, std::min(t.w, dst.w - tx), std::min(t.h, dst.h - ty)};
            const SDL_Rect to{dst.x + tx, dst.y + ty, src.w, src.h};
            SDL_RenderCopy(r, t.texture, &src, &to);
          }
      }
      return;
    }
  }
}

void Picture::extend(SDL_Renderer* r, int x, int y, const SDL_Rect& outer, Mode mode) const {
  const PictureLayout& l = layout_;
  if (l.h <= 0) return;
  // Widths of the strips beside the picture. With outer.x 0, outer.w 100, x 10 and a picture 60
  // wide, they are 10 and 30; a side with nothing to cover is skipped.
  const int left = x - outer.x, right = outer.x + outer.w - x - l.w;
  // Beside it, runs of rows of one end colour at a time.
  for (const bool leftSide : {true, false}) {
    const int width = leftSide ? left : right;
    if (width <= 0) continue;
    // The row ends are the picture's edge pixels.
    const std::vector<std::uint32_t>& ends = leftSide ? l.left : l.right;
    for (int row = 0; row < l.h;) {
      const std::uint32_t c = ends[static_cast<std::size_t>(row)];
      int end = row + 1;
      while (end < l.h && ends[static_cast<std::size_t>(end)] == c) ++end;
      fill(r, {leftSide ? outer.x : x + l.w, y + row, width, end - row}, c, 255, mode);
      row = end;
    }
  }
  // These strips span the full outer width, corners included, while the side strips keep to the
  // picture's rows. No pixel is covered twice, which would show with translucent colours. fill
  // ignores a strip without height.
  fill(r, {outer.x, outer.y, outer.w, y - outer.y}, l.left.front(), 255, mode);
  fill(r, {outer.x, y + l.h, outer.w, outer.y + outer.h - y - l.h}, l.left.back(), 255, mode);
}

// Turns the layout, runs and row covers into operations. Each column slot holds one open
// operation, which is stored once a row no longer fits it, so ten equal rows become a single fill
// ten rows high.
void Picture::plan(SDL_Renderer* renderer) {
  const PictureLayout& l = layout_;
  const SDL_Rect& box = l.patch;
  // Row by row: a whole row of one colour, or its left end, the patch and
  // its right end; each kept as an operation that grows down while the
  // rows below take the same one.
  cover_.assign(static_cast<std::size_t>(l.h), RowCover::Clear);
  ops_.clear();
  struct Open {
    bool open = false;
    Op op{};
  };
  // The left end, the right end, and each run across the patch's band.
  Open open[2];
  std::size_t widest = 0;
  for (const auto& runs : bands_) widest = std::max(widest, runs.size());
  std::vector<Open> middle(widest);
  auto close = [&](Open& o) {
    if (o.open) ops_.push_back(o.op);
    o.open = false;
  };
  auto add = [&](Open& o, int y, int x, int w, RowCover cover, bool copy, std::uint32_t colour,
                 int piece) {
    // A part without width ends its slot's operation.
    if (w <= 0) {
      close(o);
      return;
    }
    const OpKind kind = copy ? (cover == RowCover::Opaque  ? OpKind::CopyOpaque
                                : cover == RowCover::Clear ? OpKind::CopyClear
                                                           : OpKind::CopyBlend)
                             : (cover == RowCover::Opaque  ? OpKind::Fill
                                : cover == RowCover::Clear ? OpKind::FillClear
                                                           : OpKind::Tile);
    // Growing needs the same kind, columns and source, and the row directly below. As the kind
    // follows from the row's cover, one piece can be split into opaque and blended copies.
    if (o.open && o.op.kind == kind && o.op.rect.x == x && o.op.rect.w == w &&
        o.op.rect.y + o.op.rect.h == y && (copy ? o.op.piece == piece : o.op.colour == colour)) {
      ++o.op.rect.h;
      return;
    }
    close(o);
    o.open = true;
    o.op = Op{kind, SDL_Rect{x, y, w, 1}, colour, piece};
  };
  auto closeMiddle = [&] {
    for (Open& o : middle) close(o);
  };
  for (int y = 0; y < l.h; ++y) {
    const std::uint32_t left = l.left[static_cast<std::size_t>(y)];
    const std::uint32_t right = l.right[static_cast<std::size_t>(y)];
    if (y < box.y || y >= box.y + box.h) {
      // A row outside the patch uses the left slot at full width. With no patch at all, every row
      // comes through here.
      add(open[0], y, 0, l.w, coverOf(left), false, left, -1);
      close(open[1]);
      closeMiddle();
      cover_[static_cast<std::size_t>(y)] = coverOf(left);
      continue;
    }
    const int row = y - box.y;
    // This is the cover across the whole patch row. If one run is opaque and another clear, it is
    // Partial and the row's pixel runs are copied with blending, which gives the same result as a
    // finer split.
    const RowCover inside = patchCover_[static_cast<std::size_t>(row)];
    add(open[0], y, 0, box.x, coverOf(left), false, left, -1);
    // A band's runs are its own: what was open above ends with the band.
    if (row % kBandRows == 0) closeMiddle();
    if (box.w > 0) {
      // Bands count from the patch's top: patch row 35 lies in band 35 / 16 = 2.
      const std::vector<Run>& runs = bands_[static_cast<std::size_t>(row / kBandRows)];
      for (std::size_t i = 0; i < runs.size(); ++i) {
        const Run& run = runs[i];
        if (run.piece >= 0)
          add(middle[i], y, box.x + run.x, run.w, inside, true, 0, run.piece);
        else
          add(middle[i], y, box.x + run.x, run.w, coverOf(run.colour), false, run.colour, -1);
      }
    }
    add(open[1], y, box.x + box.w, l.w - box.x - box.w, coverOf(right), false, right, -1);
    // The row's cover over the parts it has.
    std::optional<RowCover> c;
    auto with = [&c](RowCover part) { c = c ? combine(*c, part) : part; };
    // Only parts with some width count. With the patch at column 0, the left colour covers nothing
    // and must not turn an opaque row Partial.
    if (box.x > 0) with(coverOf(left));
    if (box.w > 0) with(inside);
    if (box.x + box.w < l.w) with(coverOf(right));
    cover_[static_cast<std::size_t>(y)] = c.value_or(RowCover::Clear);
  }
  // Operations reaching the last row are still open and would be lost without this. It has to come
  // before the tiles and the sort, which work on the full list.
  for (Open& o : open) close(o);
  closeMiddle();
  // A tile for each translucent colour, as large as its runs need.
  for (const Op& op : ops_) {
    if (op.kind != OpKind::Tile) continue;
    // Width and height are taken separately: runs of 200 x 4 and 10 x 30 ask for 200 x 30. The
    // largest size must come first, because tileFor keeps whatever size it made for a colour.
    int w = 0, h = 0;
    for (const Op& o : ops_)
      if (o.kind == OpKind::Tile && o.colour == op.colour) {
        w = std::max(w, o.rect.w);
        h = std::max(h, o.rect.h);
      }
    tileFor(renderer, op.colour, w, h);
  }
  // Operations were stored as they ended, not as they began, while draw's binary search needs them
  // by top row. They cover separate pixels, so reordering changes nothing drawn.
  std::stable_sort(ops_.begin(), ops_.end(),
                   [](const Op& a, const Op& b) { return a.rect.y < b.rect.y; });
  tallestOp_ = 0;
  for (const Op& op : ops_) tallestOp_ = std::max(tallestOp_, op.rect.h);
}

void Picture::draw(SDL_Renderer* r, int x, int y, int rowFrom, int rowTo, int colFrom, int colTo,
                   Uint8 shade, Mode mode) const {
  const bool replace = mode == Mode::Replace;
  rowFrom = std::max(rowFrom, 0);
  rowTo = std::min(rowTo, layout_.h);
  colFrom = std::max(colFrom, 0);
  colTo = std::min(colTo, layout_.w);
  if (rowFrom >= rowTo || colFrom >= colTo) return;
  const SDL_Rect window{colFrom, rowFrom, colTo - colFrom, rowTo - rowFrom};
  // The first operation that can reach the window's top row.
  auto it = std::lower_bound(ops_.begin(), ops_.end(), rowFrom - tallestOp_,
                             [](const Op& op, int row) { return op.rect.y < row; });
  // With rowFrom 100 and a tallest operation of 30 rows, the search starts at top row 70: one
  // starting at 69 ends at row 98 at the latest. Shorter ones that also end above the window are
  // dropped by the intersection. The sorting allows stopping at the first that starts at rowTo or
  // lower.
  for (; it != ops_.end() && it->rect.y < rowTo; ++it) {
    if (!replace && (it->kind == OpKind::FillClear || it->kind == OpKind::CopyClear)) continue;
    SDL_Rect part;
    if (!SDL_IntersectRect(&it->rect, &window, &part)) continue;
    const SDL_Rect dst{x + part.x, y + part.y, part.w, part.h};
    switch (it->kind) {
      case OpKind::Fill:
      case OpKind::Tile:
      case OpKind::FillClear:
        fill(r, dst, it->colour, shade, mode);
        break;
      case OpKind::CopyOpaque:
      case OpKind::CopyBlend:
      case OpKind::CopyClear: {
        const Piece& piece = pieces_[static_cast<std::size_t>(it->piece)];
        // Colour mod and blend mode stay with the texture, and several operations or draws can
        // share a piece, so both are set before each copy.
        SDL_SetTextureColorMod(piece.texture, shade, shade, shade);
        SDL_SetTextureBlendMode(piece.texture, replace || it->kind == OpKind::CopyOpaque
                                                   ? SDL_BLENDMODE_NONE
                                                   : SDL_BLENDMODE_BLEND);
        // From picture to texture coordinates: for a piece at (40, 16), a part starting at (50,
        // 20) is read from (10, 4).
        const SDL_Rect src{part.x - piece.rect.x, part.y - piece.rect.y, part.w, part.h};
        SDL_RenderCopy(r, piece.texture, &src, &dst);
        break;
      }
    }
  }
}

}  // namespace stuntline::render
