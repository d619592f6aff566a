#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/services.hpp"

namespace stuntline::runtime {

/// The local store as one JSON file per record (`<dir>/<name>.json`, an
/// object of key -> value). A flush replaces the file atomically (temporary
/// file in the same directory, fsync, rename, fsync of the directory), so an
/// interrupted flush leaves the old record or the new one, never a mix.
///
/// A record file that is missing reads as empty. One that can't be read as a
/// JSON object (empty, garbage, too large, too deeply nested, a number out
/// of range, a NUL byte, a directory, a device, a FIFO, a symbolic link ...)
/// also reads as empty, is reported once, and stays as it is until a new
/// value is flushed over it; a damaged file that is replaced is first kept
/// beside it as `<name>.json.damaged`.
///
/// Records live in memory for the life of the store, so a value set earlier
/// is read back later whether or not its flush reached the device.
///
/// Beside the records it keeps files of bytes (`<dir>/<name>.bin`), replaced
/// atomically the same way and read only up to the size the caller allows.
class FileStore : public Store, public BlobStore {
 public:
  /// Receives each problem once, as one line of text naming the file and
  /// what is wrong: the directory can't be used, a record file is damaged,
  /// or the first flush that fails.
  using Reporter = std::function<void(const std::string& message)>;

  /// `dir` is created when missing. When it can't be created or written the
  /// store keeps every new value in memory only and `usable()` is false; the
  /// records already there are still read if the directory can be read. An
  /// empty `dir` means no directory at all: memory only, and nothing is
  /// reported (the caller knows why).
  explicit FileStore(std::filesystem::path dir, Reporter report = {});
  ~FileStore() override;
  FileStore(const FileStore&) = delete;
  FileStore& operator=(const FileStore&) = delete;

  Record& open(const std::string& name) override;
  /// Deletes the record's file (a damaged copy kept beside it stays) and
  /// empties the record; a record never saved is removed already.
  bool remove(const std::string& name) override;
  std::string location(const std::string& name) const override { return fileFor(name).string(); }
  bool usable() const { return usable_; }
  const std::filesystem::path& directory() const { return dir_; }
  /// The file a record lives in; names are restricted so no name leaves the directory.
  std::filesystem::path fileFor(const std::string& name) const;
  BlobStore::Read readBlob(const std::string& name, std::size_t maxBytes) override;
  bool writeBlob(const std::string& name, std::span<const std::uint8_t> bytes) override;
  bool removeBlob(const std::string& name) override;
  std::string blobLocation(const std::string& name) const override;
  /// Why the directory can't be used; empty while `usable()`.
  const std::string& unusableReason() const { return unusableReason_; }
  /// Runs after every flush that replaced a record's file, every byte file
  /// written, and every removal of either, with that file's path (a host that keeps the directory elsewhere
  /// too, such as a browser's database, copies it on from there).
  using SavedHook = std::function<void(const std::filesystem::path& file)>;
  void setSavedHook(SavedHook hook) { savedHook_ = std::move(hook); }
  /// A scratch store, whose directory is deleted when the process ends (the
  /// headless game's own temporary directories): files are still replaced
  /// atomically, but not synced to the device, as nothing there outlives the
  /// process. Off by default.
  void setScratch(bool scratch) { syncToDevice_ = !scratch; }
  bool scratch() const { return !syncToDevice_; }
  /// Every problem reported so far, oldest first.
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  class FileRecord;
  void report(const std::string& message);
  void saved(const std::filesystem::path& file) {
    if (savedHook_) savedHook_(file);
  }
  /// A flush failed: said once per store, the first time.
  void flushFailed(const std::string& message);
  void removeStaleTemporaries();
  std::filesystem::path blobFile(const std::string& name) const;

  std::filesystem::path dir_;
  bool usable_ = false;    // records can be saved
  bool readable_ = false;  // records already there can be read
  bool flushFailureSaid_ = false;
  bool syncToDevice_ = true;  // false for a scratch store
  std::string unusableReason_;
  Reporter reporter_;
  SavedHook savedHook_;
  std::vector<std::string> problems_;
  std::map<std::string, std::unique_ptr<FileRecord>> records_;
};

}  // namespace stuntline::runtime
