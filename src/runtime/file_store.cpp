#include "runtime/file_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace stuntline::runtime {

namespace {

constexpr std::uintmax_t kMaxRecordBytes = 64 * 1024;

bool safeName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool writeAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool syncDirectory(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

class FileStore::FileRecord : public Record {
 public:
  FileRecord(FileStore& store, std::filesystem::path file)
      : store_(store), file_(std::move(file)) {
    load();
  }

  std::optional<nlohmann::json> get(const std::string& key) const override {
    auto it = data_.find(key);
    if (it == data_.end()) return std::nullopt;
    return *it;
  }

  void set(const std::string& key, const nlohmann::json& value) override {
    data_[key] = value;
    dirty_ = true;
  }

  bool flush() override {
    if (!store_.usable_ || file_.empty()) return false;
    const std::string text = data_.dump() + "\n";
    std::filesystem::path tmp = file_;
    tmp += ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), file_.c_str()) != 0) {
      ::unlink(tmp.c_str());
      return false;
    }
    dirty_ = false;
    return syncDirectory(file_.parent_path());
  }

 private:
  void load() {
    data_ = nlohmann::json::object();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file_, ec)) return;
    auto size = std::filesystem::file_size(file_, ec);
    if (ec || size > kMaxRecordBytes) return;
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    auto parsed = nlohmann::json::parse(text.str(), nullptr, false);
    // A damaged record reads as empty; the file stays until a new value replaces it.
    if (!parsed.is_discarded() && parsed.is_object()) data_ = std::move(parsed);
  }

  FileStore& store_;
  std::filesystem::path file_;
  nlohmann::json data_;
  bool dirty_ = false;
};

FileStore::FileStore(std::filesystem::path dir) : dir_(std::move(dir)) {
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  usable_ = std::filesystem::is_directory(dir_, ec) && ::access(dir_.c_str(), W_OK) == 0;
}

FileStore::~FileStore() = default;

std::filesystem::path FileStore::fileFor(const std::string& name) const {
  return dir_ / (name + ".json");
}

Record& FileStore::open(const std::string& name) {
  auto it = records_.find(name);
  if (it != records_.end()) return *it->second;
  // A name that could leave the directory is kept in memory only.
  std::filesystem::path file = safeName(name) ? fileFor(name) : std::filesystem::path();
  auto record = std::make_unique<FileRecord>(*this, file);
  return *records_.emplace(name, std::move(record)).first->second;
}

}  // namespace stuntline::runtime
