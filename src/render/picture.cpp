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

const std::uint32_t* rowOf(const void* pixels, int pitch, int y) {
  return reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(pixels) +
                                                static_cast<std::ptrdiff_t>(y) * pitch);
}

RowCover coverOf(std::uint32_t colour) {
  const std::uint32_t a = colour >> 24;
  return a == 0 ? RowCover::Clear : a == 255 ? RowCover::Opaque : RowCover::Partial;
}

RowCover combine(RowCover a, RowCover b) { return a == b ? a : RowCover::Partial; }

std::uint8_t modulate(std::uint32_t channel, Uint8 shade) {
  return static_cast<std::uint8_t>((channel & 0xff) * shade / 255);
}

}  // namespace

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
    std::fill(px + l.patch.x + l.patch.w, px + l.w, l.right[static_cast<std::size_t>(y)]);
  }
  return s;
}

Picture::Picture(PictureLayout layout) : layout_(std::move(layout)) {}

Picture::~Picture() {
  if (patch_ != nullptr) SDL_DestroyTexture(patch_);
  for (const Tile& t : tiles_) SDL_DestroyTexture(t.texture);
}

std::unique_ptr<Picture> Picture::make(SDL_Renderer* renderer, PictureLayout layout,
                                       const void* patch, int pitch) {
  std::unique_ptr<Picture> p(new Picture(std::move(layout)));
  const SDL_Rect& box = p->layout_.patch;
  if (box.w > 0 && box.h > 0) {
    p->patch_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                  box.w, box.h);
    if (p->patch_ == nullptr || SDL_UpdateTexture(p->patch_, nullptr, patch, pitch) != 0)
      return nullptr;
  }
  p->finish(renderer, patch, pitch);
  return p;
}

std::unique_ptr<Picture> Picture::make(SDL_Renderer* renderer, const SDL_Surface* argb) {
  if (argb == nullptr || argb->format->format != SDL_PIXELFORMAT_ARGB8888 || argb->w <= 0 ||
      argb->h <= 0)
    return nullptr;
  PictureLayout layout = PictureLayout::of(argb);
  const SDL_Rect box = layout.patch;
  const void* patch = static_cast<const std::uint8_t*>(argb->pixels) +
                      static_cast<std::ptrdiff_t>(box.y) * argb->pitch + box.x * 4;
  return make(renderer, std::move(layout), patch, argb->pitch);
}

std::unique_ptr<Picture> Picture::adopt(PictureLayout layout, SDL_Texture* texture) {
  std::unique_ptr<Picture> p(new Picture(std::move(layout)));
  p->patch_ = texture;
  return p;
}

void Picture::finish(SDL_Renderer* renderer, const void* patch, int pitch) {
  if (patch_ != nullptr) {
    SDL_SetTextureBlendMode(patch_, SDL_BLENDMODE_BLEND);
    // Copies are pixel for pixel; nothing is ever filtered.
    SDL_SetTextureScaleMode(patch_, SDL_ScaleModeNearest);
  }
  plan(renderer, patch, pitch);
}

std::size_t Picture::bytes() const {
  std::size_t n = static_cast<std::size_t>(layout_.patch.w) * layout_.patch.h * 4;
  for (const Tile& t : tiles_) n += static_cast<std::size_t>(t.w) * t.h * 4;
  return n;
}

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
        SDL_SetTextureColorMod(t.texture, shade, shade, shade);
        for (int ty = 0; ty < dst.h; ty += t.h)
          for (int tx = 0; tx < dst.w; tx += t.w) {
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
  fill(r, {outer.x, outer.y, outer.w, y - outer.y}, l.left.front(), 255, mode);
  fill(r, {outer.x, y + l.h, outer.w, outer.y + outer.h - y - l.h}, l.left.back(), 255, mode);
}

void Picture::plan(SDL_Renderer* renderer, const void* patch, int pitch) {
  const PictureLayout& l = layout_;
  const SDL_Rect& box = l.patch;
  // Each patch row's cover, from its pixels.
  std::vector<RowCover> patchRows(static_cast<std::size_t>(box.h), RowCover::Clear);
  for (int y = 0; box.w > 0 && y < box.h; ++y) {
    const std::uint32_t* px = rowOf(patch, pitch, y);
    std::uint32_t all = 0xffffffffu, any = 0;
    for (int x = 0; x < box.w; ++x) {
      all &= px[x];
      any |= px[x];
    }
    patchRows[static_cast<std::size_t>(y)] = (all >> 24) == 0xff ? RowCover::Opaque
                                             : (any >> 24) == 0  ? RowCover::Clear
                                                                 : RowCover::Partial;
  }
  // Row by row: a whole row of one colour, or its left end, the patch and
  // its right end; each kept as an operation that grows down while the
  // rows below take the same one.
  cover_.assign(static_cast<std::size_t>(l.h), RowCover::Clear);
  ops_.clear();
  struct Open {
    bool open = false;
    Op op{};
  } open[3];
  auto close = [&](Open& o) {
    if (o.open) ops_.push_back(o.op);
    o.open = false;
  };
  auto add = [&](Open& o, int y, int x, int w, RowCover cover, bool copy, std::uint32_t colour) {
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
    if (o.open && o.op.kind == kind && o.op.rect.x == x && o.op.rect.w == w &&
        o.op.rect.y + o.op.rect.h == y && (copy || o.op.colour == colour)) {
      ++o.op.rect.h;
      return;
    }
    close(o);
    o.open = true;
    o.op = Op{kind, SDL_Rect{x, y, w, 1}, colour};
  };
  for (int y = 0; y < l.h; ++y) {
    const std::uint32_t left = l.left[static_cast<std::size_t>(y)];
    const std::uint32_t right = l.right[static_cast<std::size_t>(y)];
    if (y < box.y || y >= box.y + box.h) {
      add(open[0], y, 0, l.w, coverOf(left), false, left);
      close(open[1]);
      close(open[2]);
      cover_[static_cast<std::size_t>(y)] = coverOf(left);
      continue;
    }
    const RowCover middle = patchRows[static_cast<std::size_t>(y - box.y)];
    add(open[0], y, 0, box.x, coverOf(left), false, left);
    add(open[1], y, box.x, box.w, middle, true, 0);
    add(open[2], y, box.x + box.w, l.w - box.x - box.w, coverOf(right), false, right);
    // The row's cover over the parts it has.
    std::optional<RowCover> c;
    auto with = [&c](RowCover part) { c = c ? combine(*c, part) : part; };
    if (box.x > 0) with(coverOf(left));
    if (box.w > 0) with(middle);
    if (box.x + box.w < l.w) with(coverOf(right));
    cover_[static_cast<std::size_t>(y)] = c.value_or(RowCover::Clear);
  }
  for (Open& o : open) close(o);
  // A tile for each translucent colour, as large as its runs need.
  for (const Op& op : ops_) {
    if (op.kind != OpKind::Tile) continue;
    int w = 0, h = 0;
    for (const Op& o : ops_)
      if (o.kind == OpKind::Tile && o.colour == op.colour) {
        w = std::max(w, o.rect.w);
        h = std::max(h, o.rect.h);
      }
    tileFor(renderer, op.colour, w, h);
  }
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
  if (patch_ != nullptr) SDL_SetTextureColorMod(patch_, shade, shade, shade);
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
        SDL_SetTextureBlendMode(patch_, replace || it->kind == OpKind::CopyOpaque
                                            ? SDL_BLENDMODE_NONE
                                            : SDL_BLENDMODE_BLEND);
        const SDL_Rect src{part.x - layout_.patch.x, part.y - layout_.patch.y, part.w, part.h};
        SDL_RenderCopy(r, patch_, &src, &dst);
        break;
      }
    }
  }
}

}  // namespace stuntline::render
