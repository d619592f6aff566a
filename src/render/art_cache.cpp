#include "render/art_cache.hpp"

#include "render/sdl_libraries.hpp"

#ifdef STUNTLINE_LATE_LIBRARIES
#include <dlfcn.h>
#endif
#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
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

// Version 3: pictures as kept for drawing, the ends of rows as colours, the
// patch's pixels on a 16-byte boundary.
constexpr char kMagic[8] = {'S', 'T', 'L', 'P', 'I', 'X', '0', '3'};
constexpr std::uint32_t kFormat = 3;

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
    // A block begun by an earlier call is topped up first.
    if (filled_ > 0) {
      const std::size_t take = std::min(n, sizeof buffer_ - filled_);
      std::memcpy(buffer_ + filled_, p, take);
      filled_ += take;
      p += take;
      n -= take;
      if (filled_ < sizeof buffer_) return;
      mix(buffer_);
      filled_ = 0;
    }
    // Whole blocks straight from the data, the lanes kept in registers.
    std::uint64_t a = lanes_[0], b = lanes_[1], c = lanes_[2], d = lanes_[3];
    for (; n >= sizeof buffer_; p += sizeof buffer_, n -= sizeof buffer_) {
      a = step(a, word(p));
      b = step(b, word(p + 8));
      c = step(c, word(p + 16));
      d = step(d, word(p + 24));
    }
    lanes_[0] = a;
    lanes_[1] = b;
    lanes_[2] = c;
    lanes_[3] = d;
    std::memcpy(buffer_, p, n);
    filled_ = n;
  }
  std::uint64_t value() {
    if (filled_ > 0) {
      std::memset(buffer_ + filled_, 0, sizeof buffer_ - filled_);
      mix(buffer_);
      filled_ = 0;
    }
    std::uint64_t h = bytes_ * 0x9e3779b97f4a7c15ull;
    for (std::uint64_t lane : lanes_) h = (h ^ lane ^ (lane >> 29)) * 0xbf58476d1ce4e5b9ull;
    return h ^ (h >> 32);
  }

 private:
  static std::uint64_t word(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  }
  static std::uint64_t step(std::uint64_t lane, std::uint64_t w) {
    return ((lane ^ w) * 0x100000001b3ull) ^ (lane >> 31);
  }
  void mix(const unsigned char* block) {
    for (int i = 0; i < 4; ++i) lanes_[i] = step(lanes_[i], word(block + 8 * i));
  }
  std::uint64_t lanes_[4] = {0x243f6a8885a308d3ull, 0x13198a2e03707344ull, 0xa4093822299f31d0ull,
                             0x082efa98ec4e6c89ull};
  unsigned char buffer_[32] = {};
  std::size_t filled_ = 0;
  std::uint64_t bytes_ = 0;
};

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

namespace {

/// An entry's bytes: the file mapped where the system can map files (a
/// warm start's pictures then go from the page cache straight to their
/// textures), else read whole.
class EntryBytes {
 public:
  explicit EntryBytes(const std::string& path) {
#if defined(__unix__) || defined(__APPLE__)
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      void* at =
          ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (at != MAP_FAILED) {
        data_ = static_cast<const std::uint8_t*>(at);
        size_ = static_cast<std::size_t>(st.st_size);
      }
    }
    ::close(fd);
#else
    std::ifstream in(path, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    data_ = bytes_.data();
    size_ = bytes_.size();
#endif
  }
  ~EntryBytes() {
#if defined(__unix__) || defined(__APPLE__)
    if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
#endif
  }
  EntryBytes(const EntryBytes&) = delete;
  EntryBytes& operator=(const EntryBytes&) = delete;

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

  /// The bytes before `offset` are not read again: their pages leave the
  /// process a quarter of a megabyte at a time, so a large picture never has
  /// all of its file mapped at once (and a small one costs no calls).
  void done(std::size_t offset) {
#if defined(__unix__) || defined(__APPLE__)
    constexpr std::size_t kStep = std::size_t{256} << 10;
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t upTo = std::min(offset, size_) / page * page;
    if (upTo >= released_ + kStep) {
      ::madvise(const_cast<std::uint8_t*>(data_) + released_, upTo - released_, MADV_DONTNEED);
      released_ = upTo;
    }
#else
    (void)offset;
#endif
  }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t released_ = 0;
#if !(defined(__unix__) || defined(__APPLE__))
  std::vector<std::uint8_t> bytes_;
#endif
};

/// Reads an entry's fields in order.
class Fields {
 public:
  explicit Fields(const EntryBytes& bytes) : bytes_(bytes) {}
  bool take(void* to, std::size_t n) {
    if (bytes_.size() - at_ < n) return false;
    std::memcpy(to, bytes_.data() + at_, n);
    at_ += n;
    return true;
  }
  template <class T>
  bool take(T& v) {
    return take(&v, sizeof v);
  }
  bool skip(std::size_t n) {
    if (bytes_.size() - at_ < n) return false;
    at_ += n;
    return true;
  }
  std::size_t at() const { return at_; }

 private:
  const EntryBytes& bytes_;
  std::size_t at_ = 0;
};

/// The bytes of padding after the ends of rows, so the patch's pixels start
/// on a 16-byte boundary of the file (and of its mapping).
std::size_t patchPadding(std::size_t offset) { return (16 - offset % 16) % 16; }

}  // namespace

/// An intact-looking entry: its header is this picture's, and its size is
/// exactly that of its header, patch and sum. The patch's pixels and the sum
/// are still to be checked.
struct ArtCache::Entry {
  explicit Entry(const std::string& path) : bytes(path) {}
  EntryBytes bytes;
  PictureLayout layout;
  float aspect = 0;
  std::size_t patchAt = 0;  // where the patch's pixels start
};

std::unique_ptr<ArtCache::Entry> ArtCache::open(const std::filesystem::path& artDir,
                                                const std::string& file, int w, int h) {
  const auto path = entryPath(artDir, file, w, h);
  if (!path) return nullptr;
  const auto k = key(artDir, file, w, h);
  auto e = std::make_unique<Entry>(path->string());
  if (e->bytes.data() == nullptr) return nullptr;
  Fields in(e->bytes);
  char magic[sizeof kMagic];
  std::uint32_t format = 0, keyLength = 0, width = 0, height = 0;
  std::int32_t box[4] = {};
  float shape = 0;
  bool ok = in.take(magic, sizeof magic) && std::memcmp(magic, kMagic, sizeof kMagic) == 0 &&
            in.take(format) && format == kFormat && in.take(keyLength) && keyLength == k->size();
  if (ok) {
    std::string stored(keyLength, '\0');
    ok = in.take(stored.data(), keyLength) && stored == *k && in.take(width) && in.take(height) &&
         width == static_cast<std::uint32_t>(w) && height == static_cast<std::uint32_t>(h) &&
         in.take(shape) && shape > 0 && in.take(box, sizeof box);
  }
  // The patch lies inside the picture.
  ok = ok && box[0] >= 0 && box[1] >= 0 && box[2] >= 0 && box[3] >= 0 && box[0] + box[2] <= w &&
       box[1] + box[3] <= h;
  if (!ok) return nullptr;
  PictureLayout& layout = e->layout;
  layout.w = w;
  layout.h = h;
  layout.patch = {box[0], box[1], box[2], box[3]};
  layout.left.resize(static_cast<std::size_t>(h));
  layout.right.resize(static_cast<std::size_t>(h));
  if (!in.take(layout.left.data(), layout.left.size() * 4) ||
      !in.take(layout.right.data(), layout.right.size() * 4) || !in.skip(patchPadding(in.at())))
    return nullptr;
  const std::size_t patchBytes =
      static_cast<std::size_t>(box[2]) * static_cast<std::size_t>(box[3]) * 4;
  // Nothing may be missing or follow: the patch, then the sum, then the end.
  if (e->bytes.size() - in.at() != patchBytes + sizeof(std::uint64_t)) return nullptr;
  e->patchAt = in.at();
  e->aspect = shape;
  return e;
}

namespace {

/// The sum the entry ends with.
std::uint64_t storedSum(const EntryBytes& bytes) {
  std::uint64_t stored = 0;
  std::memcpy(&stored, bytes.data() + bytes.size() - sizeof stored, sizeof stored);
  return stored;
}

Checksum endsSum(const PictureLayout& layout) {
  Checksum sum;
  sum.add(layout.left.data(), layout.left.size() * 4);
  sum.add(layout.right.data(), layout.right.size() * 4);
  return sum;
}

}  // namespace

SDL_Surface* ArtCache::load(const std::filesystem::path& artDir, const std::string& file, int w,
                            int h, float& aspect) {
  const std::unique_ptr<Entry> e = open(artDir, file, w, h);
  if (e == nullptr) return nullptr;
  const SDL_Rect box = e->layout.patch;
  const std::uint8_t* patch = e->bytes.data() + e->patchAt;
  Checksum sum = endsSum(e->layout);
  sum.add(patch, static_cast<std::size_t>(box.w) * box.h * 4);
  if (sum.value() != storedSum(e->bytes)) return nullptr;
  SDL_Surface* s = expandPicture(e->layout, patch, box.w * 4);
  if (s != nullptr) aspect = e->aspect;
  return s;
}

std::unique_ptr<Picture> ArtCache::loadPicture(SDL_Renderer* renderer,
                                               const std::filesystem::path& artDir,
                                               const std::string& file, int w, int h,
                                               float& aspect) {
  const std::unique_ptr<Entry> e = open(artDir, file, w, h);
  if (e == nullptr) return nullptr;
  Checksum sum = endsSum(e->layout);
  // The patch's rows are taken a band at a time straight from the file's
  // pages, which are let go as the bands are put in their textures.
  const auto rowBytes = static_cast<std::size_t>(std::max(e->layout.patch.w, 0)) * 4;
  const auto patchRows = std::max(e->layout.patch.h, 0);
  const std::uint8_t* patch = e->bytes.data() + e->patchAt;
  int next = 0;
  std::unique_ptr<Picture> picture =
      Picture::make(renderer, e->layout, [&](int from, int rows, int& pitch) -> const void* {
        if (from != next || rows <= 0 || rows > patchRows - from) return nullptr;
        e->bytes.done(e->patchAt + rowBytes * static_cast<std::size_t>(from));
        const std::uint8_t* band = patch + rowBytes * static_cast<std::size_t>(from);
        sum.add(band, rowBytes * static_cast<std::size_t>(rows));
        next = from + rows;
        pitch = static_cast<int>(rowBytes);
        return band;
      });
  const SDL_Rect* box = picture != nullptr ? &picture->layout().patch : nullptr;
  const bool whole = box != nullptr && next == (box->w > 0 && box->h > 0 ? box->h : 0) &&
                     sum.value() == storedSum(e->bytes);
  if (!whole) return nullptr;
  aspect = e->aspect;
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
  const std::size_t headed = sizeof kMagic + 3 * sizeof(std::uint32_t) + k->size() +
                             sizeof(std::uint32_t) + sizeof aspect + sizeof boxValues +
                             8 * static_cast<std::size_t>(h);
  const char zeros[16] = {};
  const std::size_t padding = patchPadding(headed);
  ok = ok && std::fwrite(zeros, 1, padding, f) == padding;
  for (int y = 0; ok && y < box.h; ++y) ok = std::fwrite(patchRow(y), 1, rowBytes, f) == rowBytes;
  ok = ok && writeValue(f, sum.value());
  ok = std::fclose(f) == 0 && ok;
  if (ok) std::filesystem::rename(part, *path, ec);
  if (!ok || ec) std::filesystem::remove(part, ec);
}

int ArtCache::sweepOldEntries() {
  if (!enabled()) return 0;
  std::error_code ec;
  const std::filesystem::path note = dir_ / (std::string("swept-") + kMagic[6] + kMagic[7]);
  if (std::filesystem::exists(note, ec) || !std::filesystem::is_directory(dir_, ec)) return 0;
  int removed = 0;
  const auto dayAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  for (std::filesystem::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path& path = it->path();
    if (!it->is_regular_file(ec)) continue;
    const std::string name = path.filename().string();
    bool old = false;
    if (name.size() > 8 && name.compare(name.size() - 8, 8, ".px.part") == 0) {
      const auto written = std::filesystem::last_write_time(path, ec);
      old = !ec && written < dayAgo;
    } else if (path.extension() == ".px") {
      // Entries of every format begin with the same six letters and their
      // version; only this game's own files of another version go.
      char magic[sizeof kMagic];
      std::ifstream in(path, std::ios::binary);
      old = in.read(magic, sizeof magic) && std::memcmp(magic, kMagic, 6) == 0 &&
            std::memcmp(magic, kMagic, sizeof kMagic) != 0;
    }
    if (old && std::filesystem::remove(path, ec)) ++removed;
  }
  if (std::FILE* f = std::fopen(note.string().c_str(), "wb")) std::fclose(f);
  return removed;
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
