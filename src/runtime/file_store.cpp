#include "runtime/file_store.hpp"

#include "runtime/json_text.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace stuntline::runtime {

namespace {

// Records hold one small number; anything bigger is not one of ours and is
// never read into memory.
constexpr std::size_t kMaxRecordBytes = 64 * 1024;
constexpr std::string_view kRecordSuffix = ".json";
constexpr std::string_view kBlobSuffix = ".bin";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr std::string_view kDamagedSuffix = ".damaged";

bool safeName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string lastError() { return std::strerror(errno); }

bool writeAll(int fd, std::string_view data) {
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

/// The temporary file a flush of `file` writes first. It carries the
/// process id, so two copies of the game never write the same one.
std::filesystem::path tempFor(const std::filesystem::path& file, long pid) {
  std::filesystem::path tmp = file;
  tmp += "." + std::to_string(pid) + std::string(kTempSuffix);
  return tmp;
}

/// The process id in a temporary file's name `<record>.json.<pid>.tmp`, or 0.
long tempOwner(const std::string& name) {
  if (name.size() <= kTempSuffix.size() ||
      name.compare(name.size() - kTempSuffix.size(), kTempSuffix.size(), kTempSuffix) != 0)
    return 0;
  const std::string stem = name.substr(0, name.size() - kTempSuffix.size());
  const auto dot = stem.rfind('.');
  if (dot == std::string::npos || dot + 1 == stem.size() || stem.size() - dot > 10) return 0;
  long pid = 0;
  for (std::size_t i = dot + 1; i < stem.size(); ++i) {
    if (stem[i] < '0' || stem[i] > '9') return 0;
    pid = pid * 10 + (stem[i] - '0');
  }
  const std::string record = stem.substr(0, dot);
  const auto ours = [&](std::string_view suffix) {
    return record.size() > suffix.size() &&
           record.compare(record.size() - suffix.size(), suffix.size(), suffix) == 0 &&
           safeName(std::string_view(record).substr(0, record.size() - suffix.size()));
  };
  if (!ours(kRecordSuffix) && !ours(kBlobSuffix)) return 0;
  return pid;
}

/// Makes a rename in `dir` last: false and why when it could not. `toDevice`
/// false: nothing to do (a scratch store, gone with the process).
std::string syncDirectory(const std::filesystem::path& dir, bool toDevice) {
  if (!toDevice) return {};
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return "cannot open " + dir.string() + ": " + lastError();
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
  const std::string error = ok ? std::string() : lastError();
  ::close(fd);
  if (!ok) return "cannot sync " + dir.string() + ": " + error;
  return {};
}

/// Replaces `file` with `data` through a temporary file beside it (written,
/// synced, renamed over it, the directory synced), so the file holds the old
/// content or the new one, never a mix. Returns what went wrong, or "".
/// `toDevice` false skips both syncs: the replacement is as atomic for the
/// process, but not made to last past a crash of the machine.
std::string replaceFile(const std::filesystem::path& file, std::string_view data, bool toDevice) {
  const std::filesystem::path tmp = tempFor(file, static_cast<long>(::getpid()));
  // A leftover of an earlier run with the same process id goes; O_EXCL
  // then refuses anything that took its place meanwhile.
  ::unlink(tmp.c_str());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return "cannot create " + tmp.string() + ": " + lastError();
  std::string step;
  if (!writeAll(fd, data))
    step = "write";
  else if (toDevice && ::fsync(fd) != 0)
    step = "fsync";
  const std::string error = step.empty() ? std::string() : lastError();
  if (::close(fd) != 0 && step.empty()) step = "close";
  if (!step.empty()) {
    const std::string message = "cannot save " + file.string() + " (" + step +
                                "): " + (error.empty() ? lastError() : error);
    ::unlink(tmp.c_str());
    return message;
  }
  if (std::rename(tmp.c_str(), file.c_str()) != 0) {
    const std::string message = "cannot save " + file.string() + ": " + lastError();
    ::unlink(tmp.c_str());
    return message;
  }
  return syncDirectory(file.parent_path(), toDevice);
}

}  // namespace

class FileStore::FileRecord : public Record {
 public:
  FileRecord(FileStore& store, std::filesystem::path file) : store_(store), file_(std::move(file)) {
    data_ = nlohmann::json::object();
    if (store_.readable_ && !file_.empty()) load();
  }

  std::optional<nlohmann::json> get(const std::string& key) const override {
    auto it = data_.find(key);
    if (it == data_.end()) return std::nullopt;
    return *it;
  }

  void set(const std::string& key, const nlohmann::json& value) override { data_[key] = value; }

  bool flush() override {
    // An unwritable directory was reported once when the store opened.
    if (!store_.usable_ || file_.empty()) return false;
    // Replacing text that could not be read: keep it beside the record first.
    if (damaged_ && !isDirectory_) keepDamagedCopy();
    const std::string text =
        data_.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    if (const std::string problem = replaceFile(file_, text, store_.syncToDevice_);
        !problem.empty())
      return failed(problem);
    damaged_ = false;
    isDirectory_ = false;
    store_.saved(file_);
    return true;
  }

  bool remove() {
    data_ = nlohmann::json::object();
    if (file_.empty()) return true;
    if (!store_.usable_) return false;
    if (::unlink(file_.c_str()) != 0) {
      if (errno == ENOENT) return true;
      // A directory in the record's place is not ours to delete.
      return failed("cannot remove " + file_.string() + ": " + lastError());
    }
    damaged_ = false;
    if (const std::string problem = syncDirectory(file_.parent_path(), store_.syncToDevice_);
        !problem.empty())
      return failed(problem);
    store_.saved(file_);
    return true;
  }

 private:
  void load() {
    // A link is never followed: the store would read another file's keys and
    // then save them as its own.
    int fd = ::open(file_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
      if (errno == ENOENT) return;  // never written
      if (errno == ELOOP) return damaged("is not a regular file but a symbolic link, which the store never follows");
      return damaged("can't be read: " + lastError());
    }
    std::string problem = readInto(fd);
    ::close(fd);
    if (!problem.empty()) damaged(problem);
  }

  /// Reads the open record file into data_; returns what is wrong with it, or "".
  std::string readInto(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return "can't be read: " + lastError();
    if (S_ISDIR(st.st_mode)) {
      isDirectory_ = true;
      return "is a directory, not a record";
    }
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    if (st.st_size == 0) return "is empty";
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxRecordBytes)
      return "is " + std::to_string(st.st_size) + " bytes, far more than a record holds";
    std::string text(kMaxRecordBytes + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
      ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return "can't be read: " + lastError();
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got > kMaxRecordBytes) return "grew past the size of a record while being read";
    text.resize(got);
    JsonText parsed = parseJsonText(text);
    if (!parsed) return parsed.problem;
    if (!parsed.value.is_object())
      return std::string("holds a JSON ") + parsed.value.type_name() + ", not an object of keys";
    data_ = std::move(parsed.value);
    return {};
  }

  void damaged(const std::string& problem) {
    damaged_ = true;
    store_.report(file_.string() + " " + problem +
                  "; it reads as empty and stays untouched until a new value is saved");
  }

  void keepDamagedCopy() {
    std::filesystem::path copy = file_;
    copy += kDamagedSuffix;
    // A hard link costs nothing however large the file; the first copy kept wins.
    if (::link(file_.c_str(), copy.c_str()) != 0 && errno != EEXIST && errno != ENOENT)
      store_.report("cannot keep a copy of the damaged " + file_.string() + " as " + copy.string() +
                    ": " + lastError());
  }

  bool failed(const std::string& message) {
    store_.flushFailed(message);
    return false;
  }

  FileStore& store_;
  std::filesystem::path file_;
  nlohmann::json data_;
  bool damaged_ = false;      // the file is there but could not be read as a record
  bool isDirectory_ = false;  // ... because a directory has its name
};

FileStore::FileStore(std::filesystem::path dir, Reporter report)
    : dir_(std::move(dir)), reporter_(std::move(report)) {
  if (dir_.empty()) {
    unusableReason_ = "no data directory";
    return;
  }
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  std::error_code isDir;
  if (!std::filesystem::is_directory(dir_, isDir)) {
    unusableReason_ = ec ? ec.message() : std::string("not a directory");
  } else {
    // Progress saved earlier is read even where nothing new can be saved.
    readable_ = ::access(dir_.c_str(), X_OK) == 0;
    if (::access(dir_.c_str(), W_OK | X_OK) != 0) unusableReason_ = lastError();
  }
  usable_ = unusableReason_.empty();
  if (!usable_) {
    this->report("cannot write to " + dir_.string() + " (" + unusableReason_ +
                 "); progress will not be saved" +
                 (readable_ ? "; progress saved before is still read" : ""));
    return;
  }
  removeStaleTemporaries();
}

FileStore::~FileStore() = default;

void FileStore::report(const std::string& message) {
  problems_.push_back(message);
  if (reporter_) reporter_(message);
}

void FileStore::flushFailed(const std::string& message) {
  if (flushFailureSaid_) return;
  flushFailureSaid_ = true;
  report(message + "; progress may not be saved");
}

void FileStore::removeStaleTemporaries() {
  // A game killed in the middle of a flush leaves its temporary file; the
  // record itself is whole, so the leftover is only clutter.
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    const long pid = tempOwner(it->path().filename().string());
    if (pid <= 0 || pid == static_cast<long>(::getpid())) continue;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) ::unlink(it->path().c_str());
  }
}

std::filesystem::path FileStore::fileFor(const std::string& name) const {
  return dir_ / (name + std::string(kRecordSuffix));
}

bool FileStore::remove(const std::string& name) {
  open(name);
  return records_.at(name)->remove();
}

std::filesystem::path FileStore::blobFile(const std::string& name) const {
  return dir_ / (name + std::string(kBlobSuffix));
}

std::string FileStore::blobLocation(const std::string& name) const {
  return blobFile(name).string();
}

BlobStore::Read FileStore::readBlob(const std::string& name, std::size_t maxBytes) {
  Read r;
  if (!readable_ || !safeName(name)) return r;
  const std::filesystem::path file = blobFile(name);
  // A link is never followed, as for records.
  int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return r;
    r.problem =
        file.string() + (errno == ELOOP ? " is a symbolic link, which the store never follows"
                                        : " can't be read: " + lastError());
    return r;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    r.problem = file.string() + " can't be read: " + lastError();
  } else if (!S_ISREG(st.st_mode)) {
    r.problem =
        file.string() + (S_ISDIR(st.st_mode) ? " is a directory" : " is not a regular file");
  } else if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
    r.problem = file.string() + " is " + std::to_string(st.st_size) + " bytes, more than " +
                std::to_string(maxBytes) + " it may hold";
  } else {
    r.bytes.resize(maxBytes + 1);
    std::size_t got = 0;
    while (got < r.bytes.size()) {
      const ssize_t n = ::read(fd, r.bytes.data() + got, r.bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        r.problem = file.string() + " can't be read: " + lastError();
        break;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (r.problem.empty() && got > maxBytes)
      r.problem =
          file.string() + " grew past " + std::to_string(maxBytes) + " bytes while being read";
    r.bytes.resize(r.problem.empty() ? got : 0);
    r.found = r.problem.empty();
  }
  ::close(fd);
  return r;
}

bool FileStore::writeBlob(const std::string& name, std::span<const std::uint8_t> bytes) {
  if (!usable_ || !safeName(name)) return false;
  const std::string problem = replaceFile(
      blobFile(name), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
      syncToDevice_);
  if (problem.empty()) {
    saved(blobFile(name));
    return true;
  }
  flushFailed(problem);
  return false;
}

bool FileStore::removeBlob(const std::string& name) {
  if (!usable_ || !safeName(name)) return false;
  const std::filesystem::path file = blobFile(name);
  if (::unlink(file.c_str()) != 0) {
    if (errno == ENOENT) return true;
    flushFailed("cannot remove " + file.string() + ": " + lastError());
    return false;
  }
  const std::string problem = syncDirectory(dir_, syncToDevice_);
  if (!problem.empty()) {
    flushFailed(problem);
    return false;
  }
  saved(file);
  return true;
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
