#include "render/art_cache.hpp"

#include "render/sdl_libraries.hpp"

#ifdef STUNTLINE_LATE_LIBRARIES
#include <dlfcn.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "runtime/user_dirs.hpp"

namespace stuntline::render {

namespace {

// Version 2: pictures as kept for drawing, the ends of rows as colours.
constexpr char kMagic[8] = {'S', 'T', 'L', 'P', 'I', 'X', '0', '2'};
constexpr std::uint32_t kFormat = 2;

std::uint64_t fnv1a(const void* data, std::size_t n, std::uint64_t h = 14695981039346656037ull) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

/// A quick sum that any changed, lost or moved word changes: four lanes of
/// eight-byte words, each multiplied on, so a few megabytes take a fraction
/// of a millisecond.
class Checksum {
 public:
  void add(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    bytes_ += n;
    while (n > 0) {
      const std::size_t take = std::min(n, sizeof buffer_ - filled_);
      std::memcpy(buffer_ + filled_, p, take);
      filled_ += take;
      p += take;
      n -= take;
      if (filled_ == sizeof buffer_) {
        mix();
        filled_ = 0;
      }
      // Whole blocks straight from the data.
      while (filled_ == 0 && n >= sizeof buffer_) {
        std::memcpy(buffer_, p, sizeof buffer_);
        mix();
        p += sizeof buffer_;
        n -= sizeof buffer_;
      }
    }
  }
  std::uint64_t value() {
    if (filled_ > 0) {
      std::memset(buffer_ + filled_, 0, sizeof buffer_ - filled_);
      mix();
      filled_ = 0;
    }
    std::uint64_t h = bytes_ * 0x9e3779b97f4a7c15ull;
    for (std::uint64_t lane : lanes_) h = (h ^ lane ^ (lane >> 29)) * 0xbf58476d1ce4e5b9ull;
    return h ^ (h >> 32);
  }

 private:
  void mix() {
    for (int i = 0; i < 4; ++i) {
      std::uint64_t w;
      std::memcpy(&w, buffer_ + 8 * i, 8);
      lanes_[i] = ((lanes_[i] ^ w) * 0x100000001b3ull) ^ (lanes_[i] >> 31);
    }
  }
  std::uint64_t lanes_[4] = {0x243f6a8885a308d3ull, 0x13198a2e03707344ull, 0xa4093822299f31d0ull,
                             0x082efa98ec4e6c89ull};
  unsigned char buffer_[32] = {};
  std::size_t filled_ = 0;
  std::uint64_t bytes_ = 0;
};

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

#ifdef STUNTLINE_LATE_LIBRARIES
namespace {

constexpr const char* kRasteriserNote = "rasteriser";

/// What tells that the SDL_image at `path` is still the one a note was made
/// of: the file's size, change time and inode, the system loader's cache
/// (remade whenever libraries are installed) and the loader's search path.
std::string libraryIdentity(const std::string& path) {
  struct stat lib {};
  if (::stat(path.c_str(), &lib) != 0) return {};
  struct stat loader {};
  if (::stat("/etc/ld.so.cache", &loader) != 0) loader = {};
  const char* searched = std::getenv("LD_LIBRARY_PATH");
  char id[160];
  std::snprintf(id, sizeof id, "%lld %lld.%09ld %llu|%lld.%09ld|",
                static_cast<long long>(lib.st_size), static_cast<long long>(lib.st_mtim.tv_sec),
                static_cast<long>(lib.st_mtim.tv_nsec), static_cast<unsigned long long>(lib.st_ino),
                static_cast<long long>(loader.st_mtim.tv_sec),
                static_cast<long>(loader.st_mtim.tv_nsec));
  return path + "|" + id + (searched != nullptr ? searched : "");
}

}  // namespace
#endif

const std::string& ArtCache::rasteriser() {
  if (!rasteriser_.empty()) return rasteriser_;
#ifdef STUNTLINE_LATE_LIBRARIES
  // A note in the cache tells the version of the SDL_image installed, so a
  // start whose pictures are all kept never loads it.
  const std::filesystem::path note = dir_ / kRasteriserNote;
  {
    std::ifstream in(note);
    std::string path, identity, version;
    if (std::getline(in, path) && std::getline(in, identity) && std::getline(in, version) &&
        !version.empty() && !path.empty() && identity == libraryIdentity(path))
      return rasteriser_ = version;
  }
#endif
  const SDL_version* image = sdlImage().IMG_Linked_Version();
  char version[48];
  std::snprintf(version, sizeof version, "%d.%d.%d", image->major, image->minor, image->patch);
  rasteriser_ = version;
#ifdef STUNTLINE_LATE_LIBRARIES
  // The note names the library file the loader took.
  void* function = nullptr;
  const auto linked = sdlImage().IMG_Linked_Version;
  std::memcpy(&function, &linked, sizeof function);
  Dl_info where{};
  std::error_code ec;
  const bool found = ::dladdr(function, &where) != 0 && where.dli_fname != nullptr;
  if (found && !dir_.empty()) std::filesystem::create_directories(dir_, ec);
  if (found && !dir_.empty() && !ec) {
    const std::string path = where.dli_fname;
    const std::string identity = libraryIdentity(path);
    const std::filesystem::path part = note.string() + ".part";
    bool ok = false;
    if (!identity.empty()) {
      std::ofstream out(part, std::ios::trunc);
      out << path << '\n' << identity << '\n' << rasteriser_ << '\n';
      ok = static_cast<bool>(out.flush());
    }
    if (ok) std::filesystem::rename(part, note, ec);
    if (!ok || ec) std::filesystem::remove(part, ec);
  }
#endif
  return rasteriser_;
}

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
  SDL_version sdl{};
  SDL_GetVersion(&sdl);
  char sizes[96];
  std::snprintf(sizes, sizeof sizes, "|%dx%d|image %s|sdl %d.%d.%d|%u", w, h, rasteriser().c_str(),
                sdl.major, sdl.minor, sdl.patch, kFormat);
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

std::FILE* ArtCache::open(const std::filesystem::path& artDir, const std::string& file, int w,
                          int h, float& aspect, PictureLayout& layout) {
  const auto path = entryPath(artDir, file, w, h);
  if (!path) return nullptr;
  const auto k = key(artDir, file, w, h);
  std::FILE* f = std::fopen(path->string().c_str(), "rb");
  if (f == nullptr) return nullptr;
  std::setvbuf(f, nullptr, _IONBF, 0);  // large reads go straight to their place
  char magic[sizeof kMagic];
  std::uint32_t format = 0, keyLength = 0, width = 0, height = 0;
  std::int32_t box[4] = {};
  float shape = 0;
  bool ok = std::fread(magic, sizeof magic, 1, f) == 1 &&
            std::memcmp(magic, kMagic, sizeof kMagic) == 0 && readValue(f, format) &&
            format == kFormat && readValue(f, keyLength) && keyLength == k->size();
  if (ok) {
    std::string stored(keyLength, '\0');
    ok = std::fread(stored.data(), 1, keyLength, f) == keyLength && stored == *k &&
         readValue(f, width) && readValue(f, height) && width == static_cast<std::uint32_t>(w) &&
         height == static_cast<std::uint32_t>(h) && readValue(f, shape) && shape > 0 &&
         std::fread(box, sizeof box, 1, f) == 1;
  }
  // The patch lies inside the picture.
  ok = ok && box[0] >= 0 && box[1] >= 0 && box[2] >= 0 && box[3] >= 0 && box[0] + box[2] <= w &&
       box[1] + box[3] <= h;
  if (ok) {
    layout.w = w;
    layout.h = h;
    layout.patch = {box[0], box[1], box[2], box[3]};
    layout.left.resize(static_cast<std::size_t>(h));
    layout.right.resize(static_cast<std::size_t>(h));
    ok = std::fread(layout.left.data(), 4, layout.left.size(), f) == layout.left.size() &&
         std::fread(layout.right.data(), 4, layout.right.size(), f) == layout.right.size();
  }
  if (!ok) {
    std::fclose(f);
    return nullptr;
  }
  aspect = shape;
  return f;
}

namespace {

/// Reads the patch's rows into `pixels` and the checksum after them; true
/// when all is there, adds up and nothing follows.
bool readPatch(std::FILE* f, const PictureLayout& layout, void* pixels, int pitch) {
  Checksum sum;
  sum.add(layout.left.data(), layout.left.size() * 4);
  sum.add(layout.right.data(), layout.right.size() * 4);
  const SDL_Rect& box = layout.patch;
  const auto rowBytes = static_cast<std::size_t>(box.w) * 4;
  bool ok = true;
  if (box.w > 0 && box.h > 0) {
    if (static_cast<std::size_t>(pitch) == rowBytes) {
      // Rows packed as the file packs them: one read.
      const std::size_t bytes = rowBytes * static_cast<std::size_t>(box.h);
      ok = std::fread(pixels, 1, bytes, f) == bytes;
      if (ok) sum.add(pixels, bytes);
    } else {
      for (int y = 0; ok && y < box.h; ++y) {
        auto* row = static_cast<std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch;
        ok = std::fread(row, 1, rowBytes, f) == rowBytes;
        if (ok) sum.add(row, rowBytes);
      }
    }
  }
  std::uint64_t stored = 0;
  return ok && readValue(f, stored) && stored == sum.value() && std::fgetc(f) == EOF;
}

}  // namespace

SDL_Surface* ArtCache::load(const std::filesystem::path& artDir, const std::string& file, int w,
                            int h, float& aspect) {
  PictureLayout layout;
  float shape = 0;
  std::FILE* f = open(artDir, file, w, h, shape, layout);
  if (f == nullptr) return nullptr;
  const SDL_Rect box = layout.patch;
  std::vector<std::uint8_t> patch(static_cast<std::size_t>(box.w) * box.h * 4);
  const bool ok = readPatch(f, layout, patch.data(), box.w * 4);
  std::fclose(f);
  if (!ok) return nullptr;
  SDL_Surface* s = expandPicture(layout, patch.data(), box.w * 4);
  if (s != nullptr) aspect = shape;
  return s;
}

std::unique_ptr<Picture> ArtCache::loadPicture(SDL_Renderer* renderer,
                                               const std::filesystem::path& artDir,
                                               const std::string& file, int w, int h,
                                               float& aspect) {
  PictureLayout layout;
  float shape = 0;
  std::FILE* f = open(artDir, file, w, h, shape, layout);
  if (f == nullptr) return nullptr;
  Checksum sum;
  sum.add(layout.left.data(), layout.left.size() * 4);
  sum.add(layout.right.data(), layout.right.size() * 4);
  // The patch is read a band at a time into one small buffer, so loading
  // a large picture holds no second copy of it.
  const auto rowBytes = static_cast<std::size_t>(std::max(layout.patch.w, 0)) * 4;
  std::vector<std::uint8_t> band;
  int next = 0;
  std::unique_ptr<Picture> picture = Picture::make(
      renderer, std::move(layout), [&](int from, int rows, int& pitch) -> const void* {
        const std::size_t bytes = rowBytes * static_cast<std::size_t>(rows);
        if (from != next || rows <= 0) return nullptr;
        band.resize(bytes);
        if (std::fread(band.data(), 1, bytes, f) != bytes) return nullptr;
        sum.add(band.data(), bytes);
        next = from + rows;
        pitch = static_cast<int>(rowBytes);
        return band.data();
      });
  std::uint64_t stored = 0;
  const SDL_Rect* box = picture != nullptr ? &picture->layout().patch : nullptr;
  const bool whole = box != nullptr && next == (box->w > 0 && box->h > 0 ? box->h : 0) &&
                     readValue(f, stored) && stored == sum.value() && std::fgetc(f) == EOF;
  std::fclose(f);
  if (!whole) return nullptr;
  aspect = shape;
  return picture;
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
  const PictureLayout layout = PictureLayout::of(picture);
  const SDL_Rect& box = layout.patch;
  Checksum sum;
  sum.add(layout.left.data(), layout.left.size() * 4);
  sum.add(layout.right.data(), layout.right.size() * 4);
  auto patchRow = [&](int y) {
    return static_cast<const std::uint8_t*>(picture->pixels) +
           static_cast<std::ptrdiff_t>(box.y + y) * picture->pitch + box.x * 4;
  };
  const auto rowBytes = static_cast<std::size_t>(box.w) * 4;
  for (int y = 0; y < box.h; ++y) sum.add(patchRow(y), rowBytes);
  // Written aside and renamed over, so a reader never sees half an entry.
  const std::filesystem::path part = path->string() + ".part";
  std::FILE* f = std::fopen(part.string().c_str(), "wb");
  if (f == nullptr) return;
  const auto width = static_cast<std::uint32_t>(w), height = static_cast<std::uint32_t>(h);
  const auto keyLength = static_cast<std::uint32_t>(k->size());
  const std::int32_t boxValues[4] = {box.x, box.y, box.w, box.h};
  bool ok = std::fwrite(kMagic, sizeof kMagic, 1, f) == 1 && writeValue(f, kFormat) &&
            writeValue(f, keyLength) && std::fwrite(k->data(), 1, k->size(), f) == k->size() &&
            writeValue(f, width) && writeValue(f, height) && writeValue(f, aspect) &&
            std::fwrite(boxValues, sizeof boxValues, 1, f) == 1 &&
            std::fwrite(layout.left.data(), 4, layout.left.size(), f) == layout.left.size() &&
            std::fwrite(layout.right.data(), 4, layout.right.size(), f) == layout.right.size();
  for (int y = 0; ok && y < box.h; ++y) ok = std::fwrite(patchRow(y), 1, rowBytes, f) == rowBytes;
  ok = ok && writeValue(f, sum.value());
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
