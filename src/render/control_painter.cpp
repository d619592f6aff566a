#include "render/control_painter.hpp"

#include <algorithm>
#include <cmath>

namespace stuntline::render {

namespace {

constexpr Colour kButton{230, 134, 42};
constexpr Colour kButtonEdge{140, 72, 14};
// Pictures without art take one of these by their art name, so a picture laid
// over another (stars on a panel) still stands out from it.
constexpr Colour kPictures[] = {{74, 111, 165}, {52, 140, 120}, {160, 96, 140}, {176, 140, 60}};
constexpr Colour kPictureEdge{36, 58, 94};
constexpr Colour kClip{142, 91, 181};
constexpr Colour kClipEdge{80, 44, 110};
constexpr Colour kLabel{255, 255, 255};
constexpr Colour kCaption{255, 255, 255, 190};
constexpr Colour kLetterEdge{28, 33, 52};

constexpr float kCornerRadius = 10;    // design pixels
constexpr float kEdgeWidth = 2;        // output pixels
constexpr float kLetterEdgeWidth = 2;  // design pixels
// Pictures of held buttons are drawn at this share of their brightness.
constexpr Uint8 kPressedShade = 185;
// Share of a text plate's width left free of letters at each end.
constexpr float kPlateInset = 0.07f;
// Controls at least this tall (vehicle cards) carry their caption along the bottom.
constexpr float kCardHeight = 150;

Colour pictureColour(const std::string& art) {
  std::uint32_t h = 2166136261u;  // FNV-1a: the same colour on every platform
  for (unsigned char c : art) h = (h ^ c) * 16777619u;
  return kPictures[h % (sizeof kPictures / sizeof kPictures[0])];
}

Colour darker(Colour c) {
  auto d = [](std::uint8_t v) { return static_cast<std::uint8_t>(v * kPressedShade / 255); };
  return Colour{d(c.r), d(c.g), d(c.b), c.a};
}

}  // namespace

bool ControlPainter::drawPicture(const std::string& file, const runtime::Rect& box, bool pressed) {
  const SDL_FRect dst = canvas_.toOutput(box);
  const int w = static_cast<int>(dst.w), h = static_cast<int>(dst.h);
  if (w <= 0 || h <= 0) return true;
  SDL_Texture* texture = art_.texture(file, w, h);
  if (texture == nullptr) return false;
  const Uint8 shade = pressed ? kPressedShade : 255;
  // The level's sky shares this texture and is copied opaque there.
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureColorMod(texture, shade, shade, shade);
  if (opacity_ != 255) SDL_SetTextureAlphaMod(texture, opacity_);
  SDL_RenderCopyF(canvas_.renderer(), texture, nullptr, &dst);
  SDL_SetTextureColorMod(texture, 255, 255, 255);
  if (opacity_ != 255) SDL_SetTextureAlphaMod(texture, 255);
  return true;
}

bool ControlPainter::drawArt(const std::string& name, const runtime::Rect& box, bool pressed,
                             std::uint64_t nowMs) {
  const ArtEntry* entry = name.empty() ? nullptr : art_.find(name);
  if (entry == nullptr || entry->frames.empty()) return false;
  std::size_t frame = 0;
  if (entry->clip && entry->fps > 0) {
    animated_ = animated_ || entry->frames.size() > 1;
    // A clip on a screen plays round and round while it is shown.
    const auto n = static_cast<std::uint64_t>(static_cast<double>(nowMs) * entry->fps / 1000.0);
    frame = static_cast<std::size_t>(n % entry->frames.size());
    // Every frame of a clip is made with the first and kept in use with it, so
    // a clip never stops a frame (or allocates) to make a picture partway
    // through its loop, whichever frames the clock happened to show so far.
    if (entry->frames.size() > 1) {
      const SDL_FRect dst = canvas_.toOutput(box);
      const int w = static_cast<int>(dst.w), h = static_cast<int>(dst.h);
      if (w > 0 && h > 0)
        for (const std::string& f : entry->frames) art_.texture(f, w, h);
    }
  }
  return drawPicture(entry->frames[frame], box, pressed);
}

void ControlPainter::drawBox(const runtime::Node& node, const runtime::Rect& box, bool pressed) {
  Colour fill = kButton, edge = kButtonEdge;
  if (node.kind() == runtime::NodeKind::Picture) {
    fill = pictureColour(node.art());
    edge = kPictureEdge;
  } else if (node.kind() == runtime::NodeKind::Clip) {
    fill = kClip;
    edge = kClipEdge;
  }
  if (pressed) fill = darker(fill);
  fill.a = static_cast<std::uint8_t>(fill.a * opacity_ / 255);
  edge.a = static_cast<std::uint8_t>(edge.a * opacity_ / 255);
  canvas_.fillRoundedRect(box, kCornerRadius, fill);
  canvas_.strokeRoundedRect(box, kCornerRadius, kEdgeWidth, edge);
  const float nameSize = std::clamp(box.h * 0.3f, 9.0f, 20.0f);
  if (node.text().empty()) {
    text_.drawCentred(node.name(), box, nameSize, kLabel);
    return;
  }
  // A control with its own text shows that text large and its name as a caption on top.
  const float captionSize = std::clamp(box.h * 0.16f, 8.0f, 14.0f);
  const runtime::Rect caption{box.x, box.y + 2, box.w, captionSize * 1.3f};
  const runtime::Rect body{box.x, caption.y + caption.h, box.w, box.h - caption.h - 2};
  text_.drawCentred(node.name(), caption, captionSize, kCaption);
  text_.drawCentred(node.text(), body, std::min(body.h * 0.6f, 48.0f), kLabel);
}

void ControlPainter::drawCaption(const runtime::Node& node, const runtime::Rect& box) {
  if (node.text().empty()) return;
  if (box.h >= kCardHeight) {
    const runtime::Rect band{box.x, box.y + box.h * 0.78f, box.w, box.h * 0.2f};
    text_.drawOutlined(node.text(), band, band.h * 0.75f, kLabel, kLetterEdge, kLetterEdgeWidth,
                       opacity_);
  } else {
    text_.drawOutlined(node.text(), box, box.h * 0.5f, kLabel, kLetterEdge, kLetterEdgeWidth,
                       opacity_);
  }
}

void ControlPainter::draw(const runtime::Node& node, const runtime::Rect& box, bool pressed,
                          std::uint64_t nowMs, std::uint8_t opacity) {
  opacity_ = opacity;
  switch (node.kind()) {
    case runtime::NodeKind::Container:
    case runtime::NodeKind::World:
      return;
    case runtime::NodeKind::Text: {
      // A text may stand on a plate of its own art, kept clear of the plate's rim and ends;
      // its letters carry their own outline.
      runtime::Rect inner = box;
      if (drawArt(node.art(), box, false, nowMs)) {
        inner.x += box.w * kPlateInset;
        inner.w -= 2 * box.w * kPlateInset;
      }
      text_.drawOutlined(node.text(), inner, box.h * 0.75f, kLabel, kLetterEdge, kLetterEdgeWidth,
                         opacity_);
      return;
    }
    case runtime::NodeKind::Button:
    case runtime::NodeKind::Picture:
    case runtime::NodeKind::Clip:
      if (!drawArt(node.art(), box, pressed, nowMs))
        drawBox(node, box, pressed);
      else if (const ArtEntry* art = art_.find(node.art()); art == nullptr || !art->worded)
        drawCaption(node, box);
      return;
  }
}

bool ControlPainter::drawBackdrop(const runtime::Rect& view) {
  const Background& bg = art_.background();
  if (bg.sky.empty()) return false;
  // The sky picture keeps its shape, its top at the top of the view; its
  // edges go on around it.
  const SDL_FRect inner =
      canvas_.toOutput({0, view.y, runtime::kDesignWidth, runtime::kDesignHeight});
  SDL_Texture* sky = art_.texture(bg.sky, static_cast<int>(inner.w), static_cast<int>(inner.h));
  if (sky == nullptr || inner.w <= 0 || inner.h <= 0) return false;
  // A level's world copies the same sky opaque and leaves it so.
  SDL_SetTextureBlendMode(sky, SDL_BLENDMODE_BLEND);
  canvas_.copyExtended(sky, inner, canvas_.toOutput(view));
  float foot = 0;  // where the front layer ends
  for (const BackgroundLayer& layer : bg.layers) {
    float tile = layer.w;
    if (tile <= 0) tile = art_.aspect(layer.file) * layer.h;
    if (tile <= 1) continue;
    // Tiles meet on whole output pixels so no seam shows between them.
    float x = 0;
    while (x > view.x) x -= tile;
    for (; x < view.x + view.w; x += tile)
      drawPicture(layer.file, {x, layer.y, tile, layer.h}, false);
    foot = layer.y + layer.h;
  }
  if (bg.below && foot > 0 && foot < view.y + view.h)
    canvas_.fillRect({view.x, foot, view.w, view.y + view.h - foot}, *bg.below);
  return true;
}

}  // namespace stuntline::render
