#include "render/screen_renderer.hpp"

#include <algorithm>
#include <stdexcept>

namespace stuntline::render {

namespace {

constexpr Colour kBackground{28, 33, 44};
constexpr Colour kSky{143, 203, 234};
constexpr Colour kButton{230, 134, 42};
constexpr Colour kButtonEdge{140, 72, 14};
constexpr Colour kPicture{74, 111, 165};
constexpr Colour kPictureEdge{36, 58, 94};
constexpr Colour kClip{142, 91, 181};
constexpr Colour kClipEdge{80, 44, 110};
constexpr Colour kLabel{255, 255, 255};
constexpr Colour kCaption{255, 255, 255, 190};
constexpr Colour kTextOutline{255, 255, 255, 60};
constexpr Colour kAdvert{236, 236, 228};
constexpr Colour kAdvertEdge{120, 120, 110};
constexpr Colour kAdvertText{40, 40, 40};
constexpr Colour kAdvertShade{0, 0, 0, 200};

constexpr float kCornerRadius = 10;  // design pixels
constexpr float kEdgeWidth = 2;      // output pixels

std::filesystem::path requireFont(const std::filesystem::path& assetDir) {
  auto font = findFont(assetDir);
  if (!font)
    throw std::runtime_error("no font found: looked in " + (assetDir / "fonts").string() +
                             " and for DejaVu Sans (package fonts-dejavu-core)");
  return *font;
}

}  // namespace

ScreenRenderer::ScreenRenderer(SDL_Renderer* renderer, const std::filesystem::path& assetDir)
    : canvas_(renderer),
      text_(canvas_, requireFont(assetDir)),
      art_(renderer, assetDir / "art"),
      world_(canvas_, art_) {}

void ScreenRenderer::draw(const runtime::Stage& stage, float alpha, const AdvertOverlay* adverts) {
  if (canvas_.beginFrame()) {
    // Text and pictures are rasterised at the output's size: make them afresh.
    text_.rescale();
    art_.dropTextures();
  }
  canvas_.clear(kBackground);
  if (const runtime::Screen* screen = stage.screen()) drawNode(screen->root(), alpha);
  if (adverts != nullptr) drawAdverts(*adverts);
  text_.endFrame();
}

void ScreenRenderer::drawAdverts(const AdvertOverlay& adverts) {
  if (adverts.banner) {
    canvas_.fillRect(*adverts.banner, kAdvert);
    canvas_.strokeRoundedRect(*adverts.banner, 0, 1, kAdvertEdge);
    text_.drawCentred(adverts.bannerLabel, *adverts.banner, adverts.banner->h * 0.4f, kAdvertText);
  }
  if (!adverts.interstitial) return;
  canvas_.fillRect({0, 0, runtime::kDesignWidth, runtime::kDesignHeight}, kAdvertShade);
  const runtime::Rect card{80, 60, runtime::kDesignWidth - 160, runtime::kDesignHeight - 120};
  canvas_.fillRoundedRect(card, kCornerRadius, kAdvert);
  text_.drawCentred(adverts.interstitialLabel, card, 26, kAdvertText);
  canvas_.fillRoundedRect(adverts.closeBox, adverts.closeBox.h / 2, kAdvert);
  canvas_.strokeRoundedRect(adverts.closeBox, adverts.closeBox.h / 2, kEdgeWidth, kAdvertEdge);
  text_.drawCentred("\xc3\x97", adverts.closeBox, adverts.closeBox.h * 0.7f, kAdvertText);
}

void ScreenRenderer::drawNode(const runtime::Node& node, float alpha) {
  if (!node.visible()) return;
  const runtime::Rect box = node.screenBounds();
  switch (node.kind()) {
    case runtime::NodeKind::Container:
      break;
    case runtime::NodeKind::World:
      if (const runtime::WorldView* view = node.worldView())
        drawWorld(*view, box, alpha);
      else
        canvas_.fillRect(box, kSky);
      break;
    case runtime::NodeKind::Button:
      drawBox(node, box, kButton, kButtonEdge);
      break;
    case runtime::NodeKind::Picture:
      drawBox(node, box, kPicture, kPictureEdge);
      break;
    case runtime::NodeKind::Clip:
      drawBox(node, box, kClip, kClipEdge);
      break;
    case runtime::NodeKind::Text:
      canvas_.strokeRoundedRect(box, kCornerRadius / 2, 1, kTextOutline);
      text_.drawCentred(node.text(), box, box.h * 0.7f, kLabel);
      break;
  }
  for (const auto& child : node.children()) drawNode(*child, alpha);
}

void ScreenRenderer::drawBox(const runtime::Node& node, const runtime::Rect& box, Colour fill,
                             Colour edge) {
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

void ScreenRenderer::drawWorld(const runtime::WorldView& view, const runtime::Rect& area, float alpha) {
  if (const auto* level = dynamic_cast<const world::LevelWorld*>(&view))
    world_.draw(*level, area, alpha);
  else
    canvas_.fillRect(area, kSky);
}

}  // namespace stuntline::render
