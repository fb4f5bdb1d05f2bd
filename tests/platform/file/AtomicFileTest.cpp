#include "file/AtomicFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// The host's file system, keeping which ranges were started on their way to
// disk; with `kernelCopies` false, copy_file_range fails as across file
// systems, so that the bytes go through memory.
class WatchedFileSystem : public FileSystem {
 public:
  explicit WatchedFileSystem(bool kernelCopies) : kernelCopies_(kernelCopies) {}
  ssize_t CopyRange(int from, off_t& offset, int to, size_t size) override {
    if (kernelCopies_) return FileSystem::CopyRange(from, offset, to, size);
    errno = EXDEV;
    return -1;
  }
  int StartFlush(int fd, off_t offset, off_t size) override {
    started.emplace_back(offset, size);
    return FileSystem::StartFlush(fd, offset, size);
  }
  std::vector<std::pair<off_t, off_t>> started;

 private:
  bool kernelCopies_;
};

// A large file goes to disk in pieces as it is written, one after the other
// from its start, and comes out whole, whether the kernel copies its ranges
// or they pass through memory; pieces of copies and of writes count alike.
TEST(AtomicFile, StartsWritingALargeFileOutAsItGoes) {
  for (bool kernelCopies : {true, false}) {
    SCOPED_TRACE(kernelCopies ? "kernel copies" : "copies through memory");
    TempPrefix folder;
    std::string old(40 << 20, '\0');
    for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<char>('a' + i % 23);
    folder.AddFile("old.reg", old);
    const int from = open((folder.Folder() / "old.reg").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(from, 0);
    WatchedFileSystem files(kernelCopies);
    {
      AtomicFile file((folder.Folder() / "new.reg").string(), files);
      file.Copy(from, 5, 30 << 20);
      file.Write("changed key\n");
      file.Copy(from, 1 << 20, 20 << 20);
      file.Commit();
    }
    close(from);

    EXPECT_EQ(folder.Content("new.reg"),
              old.substr(5, 30 << 20) + "changed key\n" + old.substr(1 << 20, 20 << 20));
    // Pieces of at least 16 MB; less than that is left for the flush.
    off_t next = 0;
    for (const auto& [offset, size] : files.started) {
      EXPECT_EQ(offset, next);
      EXPECT_GE(size, off_t{16} << 20);
      next = offset + size;
    }
    EXPECT_LT(off_t{50 << 20} + 12 - next, off_t{16} << 20);
  }
}

// Only a regular file named exactly as a temporary file of this path is
// taken for a leftover; those of other files, near misses, folders and links
// stay, and so does what a link leads to.
TEST(AtomicFile, RemovesOnlyItsOwnLeftovers) {
  TempPrefix folder;
  const fs::path path = folder.Folder() / "system.reg";
  std::ofstream(path) << "hive";
  const char* const leftovers[] = {".system.reg.Ab12Cd", ".system.reg.zzzzzz", ".system.reg.000000"};
  const char* const others[] = {
      ".system.reg.Ab12C",  ".system.reg.Ab12Cd7", ".system.reg.Ab-2Cd", ".system.reg.Ab 2Cd",
      ".system.reg.",       "system.reg.Ab12Cd",   ".System.reg.Ab12Cd", ".user.reg.Ab12Cd",
      "..system.reg.Ab12Cd", ".system.reg.Ab12Cd.tmp", ".system.regXAb12Cd"};
  for (const char* name : leftovers) folder.AddFile(name);
  for (const char* name : others) folder.AddFile(name);
  folder.AddFolder(".system.reg.Folder/inside");
  folder.AddFile("elsewhere/target", "kept");
  folder.AddLink(".system.reg.Link00", folder.Folder() / "elsewhere/target");

  AtomicFile::RemoveLeftovers(path.string());

  for (const char* name : leftovers) EXPECT_FALSE(folder.Has(name)) << name;
  for (const char* name : others) EXPECT_TRUE(folder.Has(name)) << name;
  EXPECT_TRUE(folder.Has(".system.reg.Folder/inside"));
  EXPECT_TRUE(folder.Has(".system.reg.Link00"));
  EXPECT_EQ(folder.Content("elsewhere/target"), "kept");
  EXPECT_EQ(folder.Content("system.reg"), "hive");
}

// A path that is a link has its temporary file beside the file it leads to.
TEST(AtomicFile, LooksForLeftoversBesideTheFileALinkLeadsTo) {
  TempPrefix folder;
  folder.AddFile("real/user.reg", "hive");
  folder.AddLink("user.reg", folder.Folder() / "real/user.reg");
  folder.AddFile("real/.user.reg.Ab12Cd");
  folder.AddFile(".user.reg.Ab12Cd");

  AtomicFile::RemoveLeftovers((folder.Folder() / "user.reg").string());

  EXPECT_FALSE(folder.Has("real/.user.reg.Ab12Cd"));
  EXPECT_TRUE(folder.Has(".user.reg.Ab12Cd"));
}

}  // namespace
