// Where a raw disk changed: sparse files of the same size, each case writing
// into a copy of the disk, said as the blocks that must be written.
#include "image/ChangedRanges.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "PlatformError.h"
#include "support/TempFolder.h"

namespace {

// A whole number of 4096-byte blocks, so that the last byte lies in a full block starting at kDisk
// - 4096.
constexpr off_t kDisk = 1 << 22;  // 4 MiB, mostly holes

// Without O_TRUNC the file's other bytes stay, and a write past the end leaves a hole before it. A
// failed ASSERT ends only this helper; the calling test runs on.
void WriteAt(const std::string& path, off_t offset, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// A disk with data at its start, in its middle and a hole between.
std::string Disk(const TempFolder& folder, const std::string& name) {
  const std::string path = (folder.Folder() / name).string();
  WriteAt(path, 0, std::string(8192, 'M'));
  WriteAt(path, 1 << 20, std::string(100000, 'D'));
  // Grows the file from 1148576 bytes (1 MiB + 100000) to kDisk without writing, so that its tail
  // is a hole. EXPECT, since ASSERT cannot stand in a function that returns a value.
  EXPECT_EQ(truncate(path.c_str(), kDisk), 0);
  return path;
}

struct Case {
  const char* what;
  std::vector<std::pair<off_t, std::string>> writes;
  std::vector<ByteRange> changed;
};

TEST(ChangedRanges, AreTheBlocksWhereTheDisksDiffer) {
  // The data ends at 1148576, so 2 << 20 and 3 << 20 lie in the hole after it. 200 bytes from 4000
  // end at 4199, past the block edge at 4096, so both blocks are expected as one range of 8192.
  const Case cases[] = {
      {"nothing written", {}, {}},
      {"the same bytes written again", {{0, std::string(8192, 'M')}}, {}},
      {"a byte in a block with data", {{4097, "x"}}, {{4096, 4096}}},
      {"bytes across two blocks, neighbours joined", {{4000, std::string(200, 'x')}}, {{0, 8192}}},
      {"into a hole", {{3 << 20, "x"}}, {{3 << 20, 4096}}},
      {"zeros into a hole change nothing", {{2 << 20, std::string(4096, '\0')}}, {}},
      {"two places", {{0, "x"}, {(1 << 20) + 8192, "y"}}, {{0, 4096}, {(1 << 20) + 8192, 4096}}},
      {"the last byte", {{kDisk - 1, "x"}}, {{kDisk - 4096, 4096}}},
  };
  for (const Case& each : cases) {
    TempFolder folder;
    const std::string before = Disk(folder, "before"), after = Disk(folder, "after");
    for (const auto& [offset, bytes] : each.writes) WriteAt(after, offset, bytes);
    EXPECT_EQ(ChangedRanges(before, after), each.changed) << each.what;
  }
}

TEST(ChangedRanges, DisksOfOtherSizesOrNoFilesAreRefused) {
  TempFolder folder;
  const std::string before = Disk(folder, "before"), after = Disk(folder, "after");
  // Even 512 bytes more, less than a block, must count as another size.
  ASSERT_EQ(truncate(after.c_str(), kDisk + 512), 0);
  EXPECT_THROW(ChangedRanges(before, after), PlatformError);
  EXPECT_THROW(ChangedRanges(before, (folder.Folder() / "none").string()), PlatformError);
  EXPECT_THROW(ChangedRanges(before, folder.Folder().string()), PlatformError);
}

}  // namespace

// Prints the offset, then the length: the second block is {4096, 4096}.
std::ostream& operator<<(std::ostream& out, const ByteRange& range) {
  return out << "{" << range.offset << ", " << range.length << "}";
}
