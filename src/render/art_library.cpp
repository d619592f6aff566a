/*
 * Parses the art manifest strictly into plain structs, then serves the SVG files it names as
 * textures, pictures, stretched pictures or pixels of an asked size. A request looks on its own
 * shelf first, then in the disk cache, and only then rasterises, storing the result for later
 * runs. What is made stays on the shelf and belongs to the library, so a pointer handed out lasts
 * until a drop call erases its entry. Stretched pictures and pixels carry the number of the round
 * they were last asked for, which dropUnused compares with round_. A file that cannot be drawn
 * goes into failed_ and is not rasterised again.
 */
#include "render/art_library.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "render/sdl_libraries.hpp"

namespace stuntline::render {

namespace {

using nlohmann::json;

constexpr const char* kManifestName = "manifest.json";

// Checks and converts the JSON of one manifest. A broken rule ends in fail, so a value that comes
// back has passed its checks and callers need not repeat them.
class Reader {
 public:
  explicit Reader(std::string source) : source_(std::move(source)) {}

  // Builds messages such as: manifest.json: art "bike": "fps" must be above 0. It does not return,
  // so the code after a failed check may rely on the checked value.
  [[noreturn]] void fail(const std::string& entry, const std::string& what) const {
    throw ArtManifestError(source_ + ": " + entry + ": " + what);
  }

  // The reference points into obj, so it is good only while the parsed JSON lives.
  const json& member(const json& obj, const char* key, const std::string& entry) const {
    auto it = obj.find(key);
    if (it == obj.end()) fail(entry, std::string("missing \"") + key + "\"");
    return *it;
  }

  float number(const json& v, const std::string& entry, const char* field) const {
    if (!v.is_number()) fail(entry, std::string("\"") + field + "\" must be a number");
    // The range is checked as a double, before narrowing: 1e300 is refused here instead of
    // overflowing a float. Exactly 1e6 and -1e6 still pass.
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::abs(d) > 1e6)
      fail(entry, std::string("\"") + field + "\" is out of range");
    return static_cast<float>(d);
  }

  /// A plain file name or relative path below the art directory, ending in .svg.
  std::string svgFile(const json& v, const std::string& entry) const {
    if (!v.is_string()) fail(entry, "a file name must be a string");
    const std::string name = v.get<std::string>();
    const std::filesystem::path p(name);
    // A backslash separates folders on some systems and is an ordinary letter on others, so it is
    // refused everywhere. A NUL would cut the name short once the path is passed on as a C string.
    bool inside = !name.empty() && p.is_relative() && !p.has_root_name() &&
                  name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
    // Parts are compared whole: "a/../b.svg" is refused, while "a..b.svg" is an ordinary name and
    // passes.
    for (const auto& part : p)
      if (part == ".." || part == ".") inside = false;
    if (!inside) fail(entry, "\"" + name + "\" must be a relative path inside the art directory");
    if (p.extension() != ".svg") fail(entry, "\"" + name + "\" is not an .svg file");
    return name;
  }

  Colour colour(const json& obj, const char* key, const std::string& entry) const {
    const json& v = member(obj, key, entry);
    const std::string field = std::string("\"") + key + "\"";
    if (!v.is_string()) fail(entry, field + " must be a colour \"#RRGGBB\"");
    const std::string s = v.get<std::string>();
    // The whole string is checked first because stoul alone would take a sign or leading spaces
    // and stop quietly at the first bad letter.
    if (s.size() != 7 || s[0] != '#' || !std::all_of(s.begin() + 1, s.end(), [](char c) {
          return std::isxdigit(static_cast<unsigned char>(c));
        }))
      fail(entry, field + " must be a colour \"#RRGGBB\", got \"" + s + "\"");
    const unsigned long rgb = std::stoul(s.substr(1), nullptr, 16);
    // For "#3366CC", the shift by 16 leaves 0x33, the shift by 8 leaves 0x3366, of which the cast
    // keeps 0x66, and the last cast keeps 0xCC. The colour is always opaque.
    return Colour{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                  static_cast<std::uint8_t>(rgb), 255};
  }

  ArtEntry entry(const std::string& name, const json& v) const {
    const std::string where = "art \"" + name + "\"";
    if (!v.is_object()) fail(where, "must be an object");
    ArtEntry e;
    e.name = name;
    const bool hasFile = v.contains("file"), hasFrames = v.contains("frames");
    // Equal flags mean that both are given or neither is.
    if (hasFile == hasFrames) fail(where, "needs exactly one of \"file\" and \"frames\"");
    if (hasFile) {
      e.frames.push_back(svgFile(v["file"], where));
    } else {
      const json& frames = v["frames"];
      if (!frames.is_array() || frames.empty())
        fail(where, "\"frames\" must be a non-empty list of files");
      for (const json& f : frames) e.frames.push_back(svgFile(f, where));
      // A list of frames is a clip even when it holds one file, and must then have "fps". Beside a
      // plain "file", "fps" and "loop" are not read.
      e.clip = true;
      e.fps = number(member(v, "fps", where), where, "fps");
      if (e.fps <= 0) fail(where, "\"fps\" must be above 0");
      if (auto loop = v.find("loop"); loop != v.end()) {
        if (!loop->is_boolean()) fail(where, "\"loop\" must be true or false");
        e.loop = loop->get<bool>();
      }
    }
    if (auto worded = v.find("worded"); worded != v.end()) {
      if (!worded->is_boolean()) fail(where, "\"worded\" must be true or false");
      e.worded = worded->get<bool>();
    }
    if (auto box = v.find("box"); box != v.end()) {
      if (!box->is_array() || box->size() != 4) fail(where, "\"box\" must be [x, y, w, h]");
      // x and y may be negative; only the width and height must be above zero. hasBox tells a
      // given box from the default one.
      e.box = {number((*box)[0], where, "box"), number((*box)[1], where, "box"),
               number((*box)[2], where, "box"), number((*box)[3], where, "box")};
      if (e.box.w <= 0 || e.box.h <= 0) fail(where, "\"box\" needs a positive width and height");
      e.hasBox = true;
    }
    return e;
  }

  // Every part is optional and keeps its default when absent. Layers stay in the order of the
  // list, and messages count them from 1.
  Background background(const json& v) const {
    const std::string where = "background";
    if (!v.is_object()) fail(where, "must be an object");
    Background b;
    if (auto sky = v.find("sky"); sky != v.end()) b.sky = svgFile(*sky, where + ": sky");
    if (v.contains("below")) b.below = colour(v, "below", where);
    if (auto layers = v.find("layers"); layers != v.end()) {
      if (!layers->is_array()) fail(where, "\"layers\" must be a list");
      for (std::size_t i = 0; i < layers->size(); ++i) {
        const json& l = (*layers)[i];
        const std::string at = where + ": layer " + std::to_string(i + 1);
        if (!l.is_object()) fail(at, "must be an object");
        BackgroundLayer layer;
        layer.file = svgFile(member(l, "file", at), at);
        layer.parallax = number(member(l, "parallax", at), at, "parallax");
        layer.y = number(member(l, "y", at), at, "y");
        layer.h = number(member(l, "h", at), at, "h");
        if (layer.h <= 0) fail(at, "\"h\" must be above 0");
        if (auto w = l.find("w"); w != l.end()) {
          layer.w = number(*w, at, "w");
          if (layer.w <= 0) fail(at, "\"w\" must be above 0");
        }
        b.layers.push_back(layer);
      }
    }
    return b;
  }

  TerrainColours terrain(const json& v, const std::string& where) const {
    if (!v.is_object()) fail(where, "must be an object");
    // All three colours are required, and they are matched to TerrainColours by position, so this
    // order must follow that of the struct.
    return {colour(v, "fill", where), colour(v, "edge", where), colour(v, "grass", where)};
  }

 private:
  std::string source_;
};

}  // namespace

// Works on the text alone and touches no files; the ArtLibrary constructor checks that the named
// files exist. Top-level keys it does not know are ignored.
ArtManifest parseArtManifest(const std::string& text, const std::string& sourceName) {
  const Reader r(sourceName);
  json root;
  try {
    root = json::parse(text);
  } catch (const json::parse_error& e) {
    // Malformed JSON is turned into an ArtManifestError, so a caller meets the same exception type
    // as for a broken rule.
    r.fail("file", std::string("not valid JSON: ") + e.what());
  }
  if (!root.is_object()) r.fail("file", "must hold a JSON object");
  const json& version = r.member(root, "version", "file");
  // The type is tested first, since get would throw the JSON library's own exception for a string.
  // A version written as 1.0 is not an integer and is refused.
  if (!version.is_number_integer() || version.get<long long>() != 1)
    r.fail("version", "must be 1 (the manifest format this build reads)");

  ArtManifest m;
  if (auto art = root.find("art"); art != root.end()) {
    if (!art->is_object()) r.fail("art", "must be an object of named entries");
    for (auto it = art->begin(); it != art->end(); ++it)
      m.art.emplace(it.key(), r.entry(it.key(), it.value()));
  }
  if (auto bg = root.find("background"); bg != root.end()) m.background = r.background(*bg);
  for (auto it = root.begin(); it != root.end(); ++it) {
    const std::string& key = it.key();
    if (key == "terrain") {
      m.terrain = r.terrain(it.value(), key);
    } else if (key.rfind("terrain_", 0) == 0) {
      // "terrain_12" leaves "12", the palette of level 12. At most two digits are allowed, and
      // this is checked before stoi, so levels run from 1 to 99 and the conversion cannot
      // overflow. "terrain_07" and "terrain_7" both set level 7, and the one read last wins.
      const std::string n = key.substr(8);
      if (n.empty() || n.size() > 2 ||
          !std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
          std::stoi(n) < 1)
        r.fail(key, "a per-level palette is named terrain_<level number>");
      m.terrainByLevel[std::stoi(n)] = r.terrain(it.value(), key);
    }
  }
  return m;
}

// A null renderer is allowed: texture, picture and stretched then return nullptr, while pixels and
// aspect still work. A bad manifest throws from here, so no library exists with half of its art.
ArtLibrary::ArtLibrary(SDL_Renderer* renderer, std::filesystem::path artDir, ArtCache cache)
    : renderer_(renderer), dir_(std::move(artDir)), cache_(std::move(cache)) {
  const std::filesystem::path file = dir_ / kManifestName;
  std::ifstream in(file, std::ios::binary);
  if (!in) return;  // no art installed: everything is drawn flat
  std::ostringstream text;
  text << in.rdbuf();
  manifest_ = parseArtManifest(text.str(), file.string());
  // Checks each named file at the start, so a missing one is reported with its entry and not at
  // its first drawing. With the error code, a file that cannot be examined counts as missing and
  // throws no filesystem exception.
  auto requireFile = [&](const std::string& name, const std::string& entry) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(dir_ / name, ec))
      throw ArtManifestError(file.string() + ": " + entry + ": file \"" + name + "\" is not in " +
                             dir_.string());
  };
  for (const auto& [name, e] : manifest_.art)
    for (const std::string& f : e.frames) requireFile(f, "art \"" + name + "\"");
  if (!manifest_.background.sky.empty()) requireFile(manifest_.background.sky, "background: sky");
  for (const BackgroundLayer& l : manifest_.background.layers)
    requireFile(l.file, "background: layer");
  // Set last, so it is true only when the manifest was read and all its files were found.
  loaded_ = true;
}

// Textures must be freed while their renderer still exists, so the library has to go before the
// renderer does.
ArtLibrary::~ArtLibrary() { dropTextures(); }

// The entry belongs to the manifest held here, so the pointer must not outlive the library.
const ArtEntry* ArtLibrary::find(const std::string& name) const {
  auto it = manifest_.art.find(name);
  return it == manifest_.art.end() ? nullptr : &it->second;
}

// A level without a palette of its own gets the shared one.
const TerrainColours& ArtLibrary::terrain(int level) const {
  auto it = manifest_.terrainByLevel.find(level);
  return it == manifest_.terrainByLevel.end() ? manifest_.terrain : it->second;
}

// The result covers the asked size but may exceed it on one axis; the caller frees it. A picture
// of 200 x 100 asked for at 100 x 100 first comes out as 100 x 50, too low, and is made again by
// height as 200 x 100. Zero for both sides gives the picture's own size.
SDL_Surface* ArtLibrary::rasterise(const std::string& file, int pixelW, int pixelH) {
  const std::string path = (dir_ / file).string();
  auto load = [&](int w, int h) -> SDL_Surface* {
    // The stream is opened anew for each try, because reading uses it up, and it is closed here
    // because the SVG loader leaves it open.
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (rw == nullptr) return nullptr;
    SDL_Surface* s = sdlImage().IMG_LoadSizedSVG_RW(rw, w, h);
    SDL_RWclose(rw);
    return s;
  };
  // The rasteriser keeps the picture's aspect, so a window stretched unevenly
  // is served by rasterising along the axis that needs more pixels.
  SDL_Surface* s = load(pixelW, 0);
  if (s != nullptr && s->h < pixelH) {
    SDL_FreeSurface(s);
    s = load(0, pixelH);
  }
  return s;
}

namespace {

/// The picture in the pixel format outputs use, stretched once to exactly the
/// asked size: drawing it then needs neither a conversion nor a stretch per
/// frame, which the software renderer would do pixel by pixel. Takes `s`.
SDL_Surface* fitted(SDL_Surface* s, int w, int h) {
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(s);
  if (argb == nullptr || (argb->w == w && argb->h == h)) return argb;
  SDL_Surface* exact = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (exact == nullptr || SDL_SoftStretchLinear(argb, nullptr, exact, nullptr) != 0) {
    if (exact != nullptr) SDL_FreeSurface(exact);
    // This surface is not of the asked size, so ArtCache::store refuses it and only exact pictures
    // reach the disk.
    return argb;  // drawn stretched instead
  }
  SDL_FreeSurface(argb);
  return exact;
}

}  // namespace

// The caller frees the surface. A file that failed once gets nullptr at every size, without
// another try or log line.
SDL_Surface* ArtLibrary::surface(const std::string& file, int pixelW, int pixelH) {
  if (failed_.count(file) != 0) return nullptr;
  float aspect = 0;
  SDL_Surface* s = cache_.load(dir_, file, pixelW, pixelH, aspect);
  if (s != nullptr) {
    aspects_.emplace(file, aspect);
  } else if ((s = rasterise(file, pixelW, pixelH)) != nullptr) {
    // The aspect is taken before fitted changes the shape: 100 x 50 stretched to 100 x 100 would
    // give 1 instead of 2. emplace keeps the first aspect found, so rounding at later sizes does
    // not shift it.
    aspect = static_cast<float>(s->w) / static_cast<float>(std::max(s->h, 1));
    aspects_.emplace(file, aspect);
    s = fitted(s, pixelW, pixelH);
    // fitted may have returned nullptr; store ignores that, and the check below reports it.
    cache_.store(dir_, file, pixelW, pixelH, aspect, s);
  }
  if (s == nullptr) failedToDraw(file);
  return s;
}

// Call this straight after the failure, before another SDL call replaces the error text. The file
// stays in failed_ even after dropTextures, so it is logged once and not on every frame.
void ArtLibrary::failedToDraw(const std::string& file) {
  SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "%s: cannot draw this picture: %s",
               (dir_ / file).string().c_str(), SDL_GetError());
  failed_.insert(file);
}

SDL_Texture* ArtLibrary::texture(const std::string& file, int pixelW, int pixelH) {
  if (renderer_ == nullptr || pixelW <= 0 || pixelH <= 0) return nullptr;
  // Pictures far larger than any output are clamped: the copy stretches them.
  pixelW = std::min(pixelW, kMaxSide);
  // Clamping comes before the lookup, so all sizes above the limit share one entry.
  pixelH = std::min(pixelH, kMaxSide);
  if (auto it = textures_.find(KeyView{file, pixelW, pixelH}); it != textures_.end())
    return take(it->second)->get();
  SDL_Surface* s = surface(file, pixelW, pixelH);
  if (s == nullptr) return nullptr;
  SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer_, s);
  // The texture has its own copy of the pixels, so the surface goes whether or not the texture was
  // made.
  SDL_FreeSurface(s);
  if (tex == nullptr) {
    failedToDraw(file);
    return nullptr;
  }
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
  ++made_;
  auto kept = textures_.emplace(Key{file, pixelW, pixelH},
                                Kept<std::unique_ptr<SDL_Texture, TextureFree>>{
                                    std::unique_ptr<SDL_Texture, TextureFree>(tex)});
  return take(kept.first->second)->get();
}

const Picture* ArtLibrary::picture(const std::string& file, int pixelW, int pixelH) {
  if (renderer_ == nullptr || pixelW <= 0 || pixelH <= 0) return nullptr;
  pixelW = std::min(pixelW, kMaxSide);
  pixelH = std::min(pixelH, kMaxSide);
  if (auto it = pictures_.find(KeyView{file, pixelW, pixelH}); it != pictures_.end())
    return take(it->second)->get();
  // The disk cache is asked directly below, without going through surface, so failed files must be
  // turned away here too.
  if (failed_.count(file) != 0) return nullptr;
  float aspect = 0;
  std::unique_ptr<Picture> made = cache_.loadPicture(renderer_, dir_, file, pixelW, pixelH, aspect);
  if (made != nullptr) {
    // When no picture comes from the disk, surface makes one and logs its own failures; only a
    // failure of Picture::make is left to report here.
    aspects_.emplace(file, aspect);
  } else if (SDL_Surface* s = surface(file, pixelW, pixelH)) {
    made = Picture::make(renderer_, s);
    SDL_FreeSurface(s);
    if (made == nullptr) failedToDraw(file);
  }
  if (made == nullptr) return nullptr;
  ++made_;
  auto kept =
      pictures_.emplace(Key{file, pixelW, pixelH}, Kept<std::unique_ptr<Picture>>{std::move(made)});
  return take(kept.first->second)->get();
}

// The picture is made at pixelW x pixelH and then stretched to drawnW x drawnH, and the key holds
// both sizes: one made size drawn in two rectangles is two entries. Sizes over the limit are
// refused, not clamped, except that equal sizes go to picture, which clamps them.
const Picture* ArtLibrary::stretched(const std::string& file, int pixelW, int pixelH, int drawnW,
                                     int drawnH) {
  if (pixelW == drawnW && pixelH == drawnH) return picture(file, pixelW, pixelH);
  if (renderer_ == nullptr || pixelW <= 0 || pixelH <= 0 || drawnW <= 0 || drawnH <= 0 ||
      pixelW > kMaxSide || pixelH > kMaxSide || drawnW > kMaxSide || drawnH > kMaxSide)
    return nullptr;
  if (auto it = stretched_.find(KeyView{file, pixelW, pixelH, drawnW, drawnH});
      it != stretched_.end()) {
    // Marks the entry as used in this round, or the next dropUnused would erase it.
    it->second.used = round_;
    return it->second.item.get();
  }
  SDL_Surface* s = surface(file, pixelW, pixelH);
  if (s == nullptr) return nullptr;
  // As the software renderer stretches a copy: linearly, the whole picture
  // to the whole rectangle.
  SDL_Surface* drawn =
      SDL_CreateRGBSurfaceWithFormat(0, drawnW, drawnH, 32, SDL_PIXELFORMAT_ARGB8888);
  const bool stretchedOk =
      drawn != nullptr && SDL_SoftStretchLinear(s, nullptr, drawn, nullptr) == 0;
  // The made size's pixels go before the picture is made, so the two are
  // never held at once with it.
  SDL_FreeSurface(s);
  std::unique_ptr<Picture> made;
  if (stretchedOk) made = Picture::make(renderer_, drawn);
  if (drawn != nullptr) SDL_FreeSurface(drawn);
  // Reached when the target surface, the stretch or the picture itself failed.
  if (made == nullptr) {
    failedToDraw(file);
    return nullptr;
  }
  ++made_;
  return stretched_
      .emplace(Key{file, pixelW, pixelH, drawnW, drawnH},
               Kept<std::unique_ptr<Picture>>{std::move(made), round_})
      .first->second.item.get();
}

// Needs no renderer. Sizes over the limit return nullptr and are not clamped.
const TurnedPixels* ArtLibrary::pixels(const std::string& file, int pixelW, int pixelH) {
  if (pixelW <= 0 || pixelH <= 0 || pixelW > kMaxSide || pixelH > kMaxSide) return nullptr;
  if (auto it = pixels_.find(KeyView{file, pixelW, pixelH}); it != pixels_.end()) {
    it->second.used = round_;
    return it->second.item.get();
  }
  SDL_Surface* s = surface(file, pixelW, pixelH);
  if (s == nullptr) return nullptr;
  auto made = std::make_unique<TurnedPixels>(s);
  SDL_FreeSurface(s);
  ++made_;
  return pixels_
      .emplace(Key{file, pixelW, pixelH},
               Kept<std::unique_ptr<TurnedPixels>>{std::move(made), round_})
      .first->second.item.get();
}

// Counts distinct files and made sizes, not entries: one file kept at 64 x 64 both as a texture
// and as a picture counts once, and so do two stretches of the same made size.
std::size_t ArtLibrary::cachedTextures() const {
  std::vector<std::tuple<std::string_view, int, int>> made;
  auto add = [&made](const auto& shelf) {
    for (const auto& [key, kept] : shelf) made.emplace_back(key.file, key.w, key.h);
  };
  add(textures_);
  add(pictures_);
  add(stretched_);
  add(pixels_);
  // unique joins only neighbours, so equal entries must first be sorted together.
  std::sort(made.begin(), made.end());
  return static_cast<std::size_t>(std::unique(made.begin(), made.end()) - made.begin());
}

std::size_t ArtLibrary::cachedBytes() const {
  std::size_t n = 0;
  // A texture is counted at four bytes a pixel, so 100 x 50 adds 20000. The cast comes first so
  // that the product is worked out in size_t.
  for (const auto& [key, kept] : textures_) n += static_cast<std::size_t>(key.w) * key.h * 4;
  for (const auto& [key, kept] : pictures_) n += kept.item->bytes();
  for (const auto& [key, kept] : stretched_) n += kept.item->bytes();
  for (const auto& [key, kept] : pixels_) n += kept.item->bytes();
  return n;
}

// Width over height, or 0 when the picture cannot be read. Any size drawn or loaded earlier has
// already left the answer in aspects_, so rasterising here is only for files not met yet.
float ArtLibrary::aspect(const std::string& file) {
  if (auto it = aspects_.find(file); it != aspects_.end()) return it->second;
  if (failed_.count(file) != 0) return 0;
  // The picture at its own size tells its aspect.
  SDL_Surface* s = rasterise(file, 0, 0);
  const float a =
      s != nullptr && s->h > 0 ? static_cast<float>(s->w) / static_cast<float>(s->h) : 0;
  if (s != nullptr) SDL_FreeSurface(s);
  // Covers a missing surface as well as a width or height of zero. The file then counts as failed
  // for drawing too.
  if (a <= 0) {
    SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "%s: cannot read this picture: %s",
                 (dir_ / file).string().c_str(), SDL_GetError());
    failed_.insert(file);
    return 0;
  }
  aspects_.emplace(file, a);
  return a;
}

template <class T>
void ArtLibrary::dropUnused(Shelf<T>& shelf, std::uint64_t round) {
  for (auto it = shelf.begin(); it != shelf.end();)
    it = it->second.used == round ? std::next(it) : shelf.erase(it);
}

// Call this after the round's requests and before round_ changes. The marks are compared for
// equality, so with a new number even entries just used would go.
void ArtLibrary::dropUnused() {
  dropUnused(textures_, round_);
  dropUnused(pictures_, round_);
  dropUnused(stretched_, round_);
  dropUnused(pixels_, round_);
}

// An entry that is shownOnly survives a call only if it was asked for since the one before: the
// flag is cleared here, and the next call erases the entry unless it has been set again. Other
// entries are left alone. Returns whether any shownOnly entry remains.
template <class T>
bool ArtLibrary::dropShownUnused(Shelf<T>& shelf) {
  bool kept = false;
  for (auto it = shelf.begin(); it != shelf.end();) {
    if (!it->second.shownOnly) {
      ++it;
    } else if (!it->second.asked) {
      it = shelf.erase(it);
    } else {
      it->second.asked = false;
      kept = true;
      ++it;
    }
  }
  return kept;
}

void ArtLibrary::dropShownUnused() {
  // Nothing to look through in the frames of a ride, where none is kept.
  if (!keptShownOnly_) return;
  // Both results are taken before they are joined; with the calls written inside the || a true
  // from the textures would skip the pictures.
  const bool textures = dropShownUnused(textures_);
  const bool pictures = dropShownUnused(pictures_);
  keptShownOnly_ = textures || pictures;
}

// Pointers handed out earlier are dead after this. aspects_, failed_ and the disk cache stay, so
// aspects need no new rasterising and entries can be loaded from disk again.
void ArtLibrary::dropTextures() {
  textures_.clear();
  pictures_.clear();
  stretched_.clear();
  pixels_.clear();
}

}  // namespace stuntline::render
