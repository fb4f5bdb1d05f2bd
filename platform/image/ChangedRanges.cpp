/*
 * Compares two files block by block, but only in the areas where at least one of them may hold
 * data. OpenFile::Data lists those areas for each file, Union merges both lists into sorted ranges
 * that do not overlap, and ChangedRanges reads both files over them a step at a time and records
 * the blocks that differ.
 */
#include "image/ChangedRanges.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "PlatformError.h"

namespace {

class OpenFile {
 public:
  explicit OpenFile(const std::string& path)
      : path_(path), fd_(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)) {
    struct stat status {};
    if (fd_ < 0 || fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) Fail("cannot open");
    size_ = status.st_size;
  }
  ~OpenFile() { close(fd_); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  off_t Size() const { return size_; }

  // The ranges that hold data, whole blocks of `blockSize`; all of the file
  // where the file system does not tell.
  std::vector<ByteRange> Data(off_t blockSize) const {
    std::vector<ByteRange> data;
    for (off_t at = 0; at < size_;) {
      // SEEK_DATA finds where the next data begins, and fails with ENXIO when only a hole is left.
      // The end of the file counts as a hole, so SEEK_HOLE finds an end for the last data too.
      const off_t start = lseek(fd_, at, SEEK_DATA);
      if (start < 0 && errno == ENXIO) break;
      if (start < 0) return {{0, size_}};
      const off_t end = lseek(fd_, start, SEEK_HOLE);
      if (end < 0) return {{0, size_}};
      // Widened to whole blocks: with blocks of 4096, data from 5000 to 9000 gives 4096 to 12288,
      // cut at the file's size. Two pieces of data in one block therefore give overlapping ranges,
      // which Union joins.
      const off_t first = start / blockSize * blockSize;
      const off_t last = std::min(size_, (end + blockSize - 1) / blockSize * blockSize);
      data.push_back({first, last - first});
      at = end;
    }
    return data;
  }

  void Read(off_t offset, char* buffer, size_t size) const {
    for (size_t done = 0; done < size;) {
      const ssize_t got = pread(fd_, buffer + done, size - done, offset + static_cast<off_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) Fail("cannot read");
      done += static_cast<size_t>(got);
    }
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw PlatformError(path_ + ": " + what + ": " + std::strerror(errno));
  }

  std::string path_;
  int fd_;
  off_t size_ = 0;
};

// The ranges of both lists, overlapping ones joined, in order.
std::vector<ByteRange> Union(std::vector<ByteRange> ranges) {
  std::sort(ranges.begin(), ranges.end(),
            [](const ByteRange& a, const ByteRange& b) { return a.offset < b.offset; });
  std::vector<ByteRange> joined;
  for (const ByteRange& range : ranges) {
    // Touching ranges join too: {0, 8192} and {4096, 8192} become {0, 12288}. The max keeps the
    // farther end when the new range lies inside the last one.
    if (!joined.empty() && range.offset <= joined.back().offset + joined.back().length)
      joined.back().length = std::max(joined.back().length, range.offset + range.length - joined.back().offset);
    else
      joined.push_back(range);
  }
  return joined;
}

}  // namespace

std::vector<ByteRange> ChangedRanges(const std::string& before, const std::string& after, off_t blockSize) {
  const OpenFile old(before), now(after);
  if (old.Size() != now.Size())
    throw PlatformError(after + ": not the size of " + before + ", so not the same disk");
  std::vector<ByteRange> data = old.Data(blockSize);
  const std::vector<ByteRange> newData = now.Data(blockSize);
  data.insert(data.end(), newData.begin(), newData.end());

  constexpr size_t kStep = 1 << 20;
  std::vector<char> a(kStep), b(kStep);
  std::vector<ByteRange> changed;
  for (const ByteRange& range : Union(std::move(data))) {
    // Ranges start on a block and a step of 1 MiB holds whole blocks (256 of 4096 bytes), so for
    // block sizes up to 1 MiB no block is split between two steps.
    for (off_t at = range.offset; at < range.offset + range.length; at += kStep) {
      const size_t size = static_cast<size_t>(std::min<off_t>(kStep, range.offset + range.length - at));
      old.Read(at, a.data(), size);
      now.Read(at, b.data(), size);
      for (size_t block = 0; block < size; block += static_cast<size_t>(blockSize)) {
        const size_t length = std::min(size - block, static_cast<size_t>(blockSize));
        if (std::memcmp(a.data() + block, b.data() + block, length) == 0) continue;
        const off_t offset = at + static_cast<off_t>(block);
        // Differing blocks at 4096 and 8192 give one range {4096, 8192}. Offsets count from the
        // start of the file, so runs also join across steps.
        if (!changed.empty() && changed.back().offset + changed.back().length == offset)
          changed.back().length += static_cast<off_t>(length);
        else
          changed.push_back({offset, static_cast<off_t>(length)});
      }
    }
  }
  return changed;
}
