#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "runtime/services.hpp"

namespace stuntline::runtime {

/// The local store as one JSON file per record in a directory. A flush
/// replaces the file atomically (temporary file, fsync, rename, fsync of the
/// directory), so an interrupted flush leaves the old record or the new one.
/// A record file that is missing or unreadable reads as empty.
class FileStore : public Store {
 public:
  /// `dir` is created when missing. When it can't be used the store keeps
  /// records in memory only and `usable()` is false.
  explicit FileStore(std::filesystem::path dir);
  ~FileStore() override;

  Record& open(const std::string& name) override;
  bool usable() const { return usable_; }
  const std::filesystem::path& directory() const { return dir_; }
  /// The file a record lives in; names are restricted so no name leaves the directory.
  std::filesystem::path fileFor(const std::string& name) const;

 private:
  class FileRecord;
  std::filesystem::path dir_;
  bool usable_ = false;
  std::map<std::string, std::unique_ptr<FileRecord>> records_;
};

}  // namespace stuntline::runtime
