/*
 * Reads ranges of an open registry file and refuses it once it has changed in place. The
 * constructor keeps the file's state in opened_, which bounds later reads and is what
 * CheckUnchanged compares with. Read makes that check itself; callers of ReadSome have to call
 * CheckUnchanged when they are done.
 */
#include "wine/HiveFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "PlatformError.h"
#include "file/WholeFile.h"

namespace {

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// How much LineAt reads at a time.
constexpr size_t kCountedPiece = size_t{1} << 20;

}  // namespace

HiveFile::HiveFile(const std::string& path) : HiveFile(OpenInputFile(path), path) {}

HiveFile::HiveFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
  // No destructor runs for a constructor that throws, so the descriptor is closed here; errno is
  // saved first, as close may overwrite it.
  if (fstat(fd_, &opened_) != 0) {
    const int error = errno;
    close(fd_);
    throw PlatformError(name_ + ": cannot open: " + std::strerror(error));
  }
}

HiveFile::~HiveFile() { close(fd_); }

size_t HiveFile::ReadSome(uint64_t offset, char* bytes, size_t size) const {
  if (offset >= Size()) return 0;
  // With a size of 100, a read of 20 bytes at 90 is cut to 10.
  size = static_cast<size_t>(std::min<uint64_t>(size, Size() - offset));
  size_t done = 0;
  while (done < size) {
    // pread may return less than asked, so the loop goes on until the cut size is reached.
    const ssize_t count = pread(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) Fail(std::string("cannot read: ") + std::strerror(errno));
    if (count == 0) Fail("changed on disk since it was loaded");  // cut short
    done += static_cast<size_t>(count);
  }
  return done;
}

std::string HiveFile::Read(FileRange range) const {
  CheckUnchanged();
  std::string bytes(range.size, '\0');
  if (ReadSome(range.offset, bytes.data(), bytes.size()) < bytes.size())
    Fail("changed on disk since it was loaded");
  return bytes;
}

size_t HiveFile::LineAt(uint64_t offset) const {
  std::vector<char> piece(static_cast<size_t>(std::min<uint64_t>(offset, kCountedPiece)));
  size_t line = 1;
  for (uint64_t at = 0; at < offset;) {
    const size_t got = ReadSome(at, piece.data(), std::min<uint64_t>(piece.size(), offset - at));
    if (got == 0) break;
    line += static_cast<size_t>(std::count(piece.data(), piece.data() + got, '\n'));
    at += got;
  }
  return line;
}

void HiveFile::CheckUnchanged() const {
  struct stat now {};
  if (fstat(fd_, &now) != 0) Fail(std::string("cannot read: ") + std::strerror(errno));
  // A file replaced by a rename, or removed, keeps its bytes; its link count,
  // and so its change time, changed.
  const bool stillNamed = now.st_nlink > 0;
  // Setting the write time back still moves the change time, so both are compared.
  if (now.st_size != opened_.st_size || !SameTime(now.st_mtim, opened_.st_mtim) ||
      (stillNamed && !SameTime(now.st_ctim, opened_.st_ctim)))
    Fail("changed on disk since it was loaded");
}

// Matters when a second hard link remains: the old file still has a name then, so CheckUnchanged
// would compare the change time.
void HiveFile::AcceptOwnReplacement() { fstat(fd_, &opened_); }

void HiveFile::Fail(const std::string& what) const { throw PlatformError(name_ + ": " + what); }
