#include "render/screen_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>

namespace stuntline::render {

namespace {

constexpr Colour kBackground{28, 33, 44};
constexpr Colour kSky{143, 203, 234};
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

// The panel a pause press brings up over a level.
constexpr std::string_view kPausePanel = "pausepanel";

bool coversDesignArea(const runtime::Rect& r) {
  return r.x == 0 && r.y == 0 && r.w == runtime::kDesignWidth && r.h == runtime::kDesignHeight;
}

bool hasWorld(const runtime::Node& node) {
  if (!node.visible()) return false;
  if (node.kind() == runtime::NodeKind::World) return true;
  for (const auto& child : node.children())
    if (hasWorld(*child)) return true;
  return false;
}

}  // namespace

ScreenRenderer::ScreenRenderer(SDL_Renderer* renderer, const std::filesystem::path& assetDir,
                               ArtCache cache, SDL_Surface* target)
    : canvas_(renderer, target),
      text_(canvas_, requireFont(assetDir)),
      art_(renderer, assetDir / "art", std::move(cache)),
      world_(canvas_, art_),
      controls_(canvas_, text_, art_) {}

void ScreenRenderer::draw(const runtime::Stage& stage, float alpha, const AdvertOverlay* adverts) {
  bool queue = false;
  if (canvas_.beginFrame()) {
    // Text and pictures are rasterised at the output's size: make them afresh.
    text_.rescale();
    art_.dropTextures();
    queue = true;
  }
  const runtime::Screen* shown = stage.screen();
  if (shown != queuedScreen_ || (shown != nullptr && shown->label() != queuedLabel_)) queue = true;
  if (queue) {
    // What the new screen shows is asked for afresh; after its first frame
    // the pictures of screens left behind are let go (the cache on disk
    // brings them back quickly).
    art_.markUse();
    pendingControls_.clear();
    queuedScreen_ = shown;
    queuedLabel_ = shown != nullptr ? shown->label() : std::string();
    if (shown != nullptr) queueControls(shown->root());
  }
  canvas_.clear(kBackground);
  animated_ = false;
  controls_.resetAnimated();
  if (const runtime::Screen* screen = stage.screen()) {
    // A level screen's world covers it whole; every other screen stands on the art's sky.
    if (!hasWorld(screen->root())) controls_.drawBackdrop(canvas_.shown());
    drawNode(stage, screen->root(), alpha, SDL_GetTicks64());
  }
  if (adverts != nullptr) drawAdverts(*adverts);
  text_.endFrame();
  animated_ = animated_ || controls_.animated();
  if (queue) art_.dropUnused();
  // One picture a frame, only once the ones drawn are made (the frame that
  // shows a screen first makes what it shows).
  if (!queue) {
    while (!pendingControls_.empty()) {
      const Pending next = std::move(pendingControls_.back());
      pendingControls_.pop_back();
      const std::uint64_t before = art_.made();
      art_.picture(next.file, next.w, next.h);
      if (art_.made() > before) break;
    }
  }
  animated_ = animated_ || !pendingControls_.empty();
  art_.dropShownUnused();
}

void ScreenRenderer::queueControls(const runtime::Node& node) {
  if (node.name() == kPausePanel) return;
  if (const ArtEntry* e = node.art().empty() ? nullptr : art_.find(node.art())) {
    const SDL_FRect box = canvas_.toOutput(node.screenBounds());
    const int w = static_cast<int>(box.w), h = static_cast<int>(box.h);
    if (w > 0 && h > 0 && !e->hasBox)
      for (const std::string& f : e->frames) pendingControls_.push_back({f, w, h});
  }
  for (const auto& child : node.children()) queueControls(*child);
}

void ScreenRenderer::drawAdverts(const AdvertOverlay& adverts) {
  if (adverts.banner) {
    canvas_.fillRect(*adverts.banner, kAdvert);
    canvas_.strokeRoundedRect(*adverts.banner, 0, 1, kAdvertEdge);
    text_.drawCentred(adverts.bannerLabel, *adverts.banner, adverts.banner->h * 0.4f, kAdvertText);
  }
  if (!adverts.interstitial) return;
  canvas_.fillRect(canvas_.shown(), kAdvertShade);
  const runtime::Rect card{80, 60, runtime::kDesignWidth - 160, runtime::kDesignHeight - 120};
  canvas_.fillRoundedRect(card, kCornerRadius, kAdvert);
  text_.drawCentred(adverts.interstitialLabel, card, 26, kAdvertText);
  canvas_.fillRoundedRect(adverts.closeBox, adverts.closeBox.h / 2, kAdvert);
  canvas_.strokeRoundedRect(adverts.closeBox, adverts.closeBox.h / 2, kEdgeWidth, kAdvertEdge);
  text_.drawCentred("\xc3\x97", adverts.closeBox, adverts.closeBox.h * 0.7f, kAdvertText);
}

void ScreenRenderer::drawNode(const runtime::Stage& stage, const runtime::Node& node, float alpha,
                              std::uint64_t nowMs, float opacity) {
  if (!node.visible()) return;
  opacity *= node.opacity();
  if (opacity <= 0) return;  // faded out, children and all
  // Everything in the pause panel is asked for as shown only now and then.
  const bool shownOnly = node.name() == kPausePanel;
  if (shownOnly) art_.setShownOnly(true);
  const runtime::Rect box = node.screenBounds();
  // What covers the whole design area covers whatever more of the output shows.
  const runtime::Rect reach = coversDesignArea(box) ? canvas_.shown() : box;
  if (node.kind() == runtime::NodeKind::World) {
    if (const runtime::WorldView* view = node.worldView())
      drawWorld(*view, box, reach, alpha);
    else
      canvas_.fillRect(reach, kSky);
  } else {
    controls_.draw(node, reach, stage.held(node), nowMs,
                   static_cast<std::uint8_t>(std::lround(opacity * 255)));
  }
  for (const auto& child : node.children()) drawNode(stage, *child, alpha, nowMs, opacity);
  if (shownOnly) art_.setShownOnly(false);
}

void ScreenRenderer::drawWorld(const runtime::WorldView& view, const runtime::Rect& area,
                               const runtime::Rect& reach, float alpha) {
  if (const auto* level = dynamic_cast<const world::LevelWorld*>(&view)) {
    world_.draw(*level, area, reach, alpha);
    animated_ = true;
  } else {
    canvas_.fillRect(reach, kSky);
  }
}

}  // namespace stuntline::render
