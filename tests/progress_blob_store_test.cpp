// Files of bytes beside the records (the ghost recordings): written whole
// through a temporary file, read only up to the size the caller allows,
// never through a link, and their names kept inside the store's directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "progress_test_support.hpp"
#include "runtime/file_store.hpp"

namespace stuntline::testing {
namespace {

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(BlobStore, KeepsBytesWholeAcrossStoresAndRemovesThem) {
  TempDir dir;
  std::string binary(300, '\0');
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7);
  {
    runtime::FileStore store(dir.path());
    ASSERT_TRUE(store.writeBlob("ghost1bike", bytes(binary)));
    ASSERT_TRUE(store.writeBlob("ghost1bike", bytes(binary + "more")));  // replaced whole
  }
  runtime::FileStore store(dir.path());
  const auto r = store.readBlob("ghost1bike", 1000);
  EXPECT_TRUE(r.found);
  EXPECT_TRUE(r.problem.empty());
  EXPECT_EQ(r.bytes, bytes(binary + "more"));
  EXPECT_EQ(store.blobLocation("ghost1bike"), (dir / "ghost1bike.bin").string());
  // Nothing but the file itself is left in the directory.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    files += e.is_regular_file();
  EXPECT_EQ(files, 1);
  EXPECT_TRUE(store.removeBlob("ghost1bike"));
  EXPECT_FALSE(store.readBlob("ghost1bike", 1000).found);
  EXPECT_TRUE(store.readBlob("ghost1bike", 1000).problem.empty()) << "never kept is no problem";
  EXPECT_TRUE(store.removeBlob("ghost1bike")) << "removing what is not there";
}

TEST(BlobStore, RefusesWhatItCannotHoldAndSaysWhy) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> make;
    const char* says;
  };
  const Case cases[] = {
      {"too large", [](const TempDir& d) { writeFile(d / "g.bin", std::string(2000, 'x')); },
       "more than"},
      {"a directory", [](const TempDir& d) { std::filesystem::create_directory(d / "g.bin"); },
       "directory"},
      {"a link",
       [](const TempDir& d) {
         writeFile(d / "elsewhere", "secret");
         std::filesystem::create_symlink(d / "elsewhere", d / "g.bin");
       },
       "symbolic link"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    c.make(dir);
    runtime::FileStore store(dir.path());
    const auto r = store.readBlob("g", 1000);
    EXPECT_FALSE(r.found) << c.what;
    EXPECT_TRUE(r.bytes.empty()) << c.what;
    EXPECT_NE(r.problem.find((dir / "g.bin").string()), std::string::npos)
        << c.what << ": " << r.problem;
    EXPECT_NE(r.problem.find(c.says), std::string::npos) << c.what << ": " << r.problem;
  }
  // A name that would leave the directory is never a file.
  TempDir dir;
  runtime::FileStore store(dir.path());
  EXPECT_FALSE(store.writeBlob("../g", bytes("x")));
  EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "g.bin"));
  // A directory in the file's place is never removed.
  std::filesystem::create_directory(dir / "d.bin");
  EXPECT_FALSE(store.removeBlob("d"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "d.bin"));
}

TEST(BlobStore, ALeftoverOfAKilledWriteIsClearedWhenTheStoreOpens) {
  TempDir dir;
  // A process that no longer runs left its temporary file beside the blob.
  const std::string dead = "999999999";
  writeFile(dir / ("ghost2truck.bin." + dead + ".tmp"), "half a ghost");
  writeFile(dir / "ghost2truck.bin", "whole");
  runtime::FileStore store(dir.path());
  EXPECT_FALSE(std::filesystem::exists(dir / ("ghost2truck.bin." + dead + ".tmp")));
  EXPECT_EQ(store.readBlob("ghost2truck", 100).bytes, bytes("whole"));
}

}  // namespace
}  // namespace stuntline::testing
