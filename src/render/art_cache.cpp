#include "render/art_cache.hpp"

#include <SDL_image.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "runtime/user_dirs.hpp"

namespace stuntline::render {

namespace {

constexpr char kMagic[8] = {'S', 'T', 'L', 'P', 'I', 'X', '0', '1'};
constexpr std::uint32_t kFormat = 1;

std::uint64_t fnv1a(const void* data, std::size_t n, std::uint64_t h = 14695981039346656037ull) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

/// A quick sum over the pixels that any changed, lost or moved word changes.
std::uint64_t checksum(const SDL_Surface* s) {
  std::uint64_t h = 0x9e3779b97f4a7c15ull;
  for (int y = 0; y < s->h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(
        static_cast<const std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch);
    for (int x = 0; x < s->w; ++x) h = ((h << 7) | (h >> 57)) ^ (row[x] + 0x632be5abu * (x + 1));
  }
  return h;
}

template <class T>
bool readValue(std::FILE* f, T& v) {
  return std::fread(&v, sizeof v, 1, f) == 1;
}

template <class T>
bool writeValue(std::FILE* f, const T& v) {
  return std::fwrite(&v, sizeof v, 1, f) == 1;
}

}  // namespace

ArtCache::ArtCache(std::filesystem::path dir) : dir_(std::move(dir)) {}

std::optional<std::string> ArtCache::key(const std::filesystem::path& artDir,
                                         const std::string& file, int w, int h) {
  auto known = sources_.find(file);
  if (known == sources_.end()) {
    std::ifstream in(artDir / file, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    char id[64];
    std::snprintf(id, sizeof id, "%zu:%016llx", text.size(),
                  static_cast<unsigned long long>(fnv1a(text.data(), text.size())));
    known = sources_.emplace(file, id).first;
  }
  const SDL_version* image = IMG_Linked_Version();
  SDL_version sdl{};
  SDL_GetVersion(&sdl);
  char sizes[96];
  std::snprintf(sizes, sizeof sizes, "|%dx%d|image %d.%d.%d|sdl %d.%d.%d|%u", w, h, image->major,
                image->minor, image->patch, sdl.major, sdl.minor, sdl.patch, kFormat);
  return file + "|" + known->second + sizes;
}

std::optional<std::filesystem::path> ArtCache::entryPath(const std::filesystem::path& artDir,
                                                         const std::string& file, int w, int h) {
  if (!enabled()) return std::nullopt;
  const auto k = key(artDir, file, w, h);
  if (!k) return std::nullopt;
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.px",
                static_cast<unsigned long long>(fnv1a(k->data(), k->size())));
  return dir_ / name;
}

SDL_Surface* ArtCache::load(const std::filesystem::path& artDir, const std::string& file, int w,
                            int h, float& aspect) {
  const auto path = entryPath(artDir, file, w, h);
  if (!path) return nullptr;
  const auto k = key(artDir, file, w, h);
  std::FILE* f = std::fopen(path->string().c_str(), "rb");
  if (f == nullptr) return nullptr;
  std::setvbuf(f, nullptr, _IONBF, 0);  // large reads go straight to the surface
  SDL_Surface* s = nullptr;
  char magic[sizeof kMagic];
  std::uint32_t format = 0, keyLength = 0, width = 0, height = 0;
  std::uint64_t sum = 0;
  float shape = 0;
  bool ok = std::fread(magic, sizeof magic, 1, f) == 1 &&
            std::memcmp(magic, kMagic, sizeof kMagic) == 0 && readValue(f, format) &&
            format == kFormat && readValue(f, keyLength) && keyLength == k->size();
  if (ok) {
    std::string stored(keyLength, '\0');
    ok = std::fread(stored.data(), 1, keyLength, f) == keyLength && stored == *k &&
         readValue(f, width) && readValue(f, height) && width == static_cast<std::uint32_t>(w) &&
         height == static_cast<std::uint32_t>(h) && readValue(f, shape) && shape > 0 &&
         readValue(f, sum);
  }
  if (ok) s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  ok = ok && s != nullptr;
  if (ok && s->pitch == 4 * w) {
    // Rows packed as the surface packs them: one read.
    const std::size_t bytes = static_cast<std::size_t>(s->pitch) * static_cast<std::size_t>(h);
    ok = std::fread(s->pixels, 1, bytes, f) == bytes;
  } else {
    for (int y = 0; ok && y < h; ++y)
      ok = std::fread(
               static_cast<std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch, 4,
               static_cast<std::size_t>(w), f) == static_cast<std::size_t>(w);
  }
  ok = ok && std::fgetc(f) == EOF && checksum(s) == sum;
  std::fclose(f);
  if (!ok) {
    if (s != nullptr) SDL_FreeSurface(s);
    return nullptr;
  }
  aspect = shape;
  return s;
}

void ArtCache::store(const std::filesystem::path& artDir, const std::string& file, int w, int h,
                     float aspect, const SDL_Surface* picture) {
  if (picture == nullptr || picture->format->format != SDL_PIXELFORMAT_ARGB8888 ||
      picture->w != w || picture->h != h)
    return;
  const auto path = entryPath(artDir, file, w, h);
  if (!path) return;
  const auto k = key(artDir, file, w, h);
  std::error_code ec;
  if (!made_) {
    std::filesystem::create_directories(dir_, ec);
    if (ec) {
      dir_.clear();  // no cache this run
      return;
    }
    made_ = true;
  }
  // Written aside and renamed over, so a reader never sees half an entry.
  const std::filesystem::path part = path->string() + ".part";
  std::FILE* f = std::fopen(part.string().c_str(), "wb");
  if (f == nullptr) return;
  const auto width = static_cast<std::uint32_t>(w), height = static_cast<std::uint32_t>(h);
  const auto keyLength = static_cast<std::uint32_t>(k->size());
  bool ok = std::fwrite(kMagic, sizeof kMagic, 1, f) == 1 && writeValue(f, kFormat) &&
            writeValue(f, keyLength) && std::fwrite(k->data(), 1, k->size(), f) == k->size() &&
            writeValue(f, width) && writeValue(f, height) && writeValue(f, aspect) &&
            writeValue(f, checksum(picture));
  for (int y = 0; ok && y < h; ++y)
    ok = std::fwrite(static_cast<const std::uint8_t*>(picture->pixels) +
                         static_cast<std::ptrdiff_t>(y) * picture->pitch,
                     4, static_cast<std::size_t>(w), f) == static_cast<std::size_t>(w);
  ok = std::fclose(f) == 0 && ok;
  if (ok) std::filesystem::rename(part, *path, ec);
  if (!ok || ec) std::filesystem::remove(part, ec);
}

std::filesystem::path userCacheDir() {
#if defined(__unix__) && !defined(__ANDROID__) && !defined(__EMSCRIPTEN__)
  const runtime::BaseDir base =
      runtime::xdgBaseDir("XDG_CACHE_HOME", ".cache", runtime::processEnv, runtime::accountHome());
  return base.path.empty() ? std::filesystem::path() : base.path / "stuntline";
#else
  return {};
#endif
}

}  // namespace stuntline::render
