#include "file/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "PlatformError.h"

namespace {

constexpr size_t kBufferSize = 1 << 20;
// Large enough that the disk gets long runs to write; the last piece waits
// for the flush.
constexpr size_t kWriteBehind = 16 << 20;

// The path an AtomicFile works on: links resolved, so that the new file is
// made beside the file it replaces.
std::string RealPath(const std::string& path) {
  std::string resolved = path;
  if (char* real = realpath(path.c_str(), nullptr)) {
    resolved = real;
    free(real);
  }
  return resolved;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The name of the temporary file for the file at `path`: ".<name>." and six
// letters or digits, which mkostemp puts in place of the Xs.
constexpr char kTemporaryTail[] = "XXXXXX";
std::string TemporaryPrefix(const std::string& path) {
  size_t slash = path.rfind('/');
  return "." + (slash == std::string::npos ? path : path.substr(slash + 1)) + ".";
}

bool IsTemporaryName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + sizeof kTemporaryTail - 1 || !name.starts_with(prefix))
    return false;
  for (char c : name.substr(prefix.size()))
    if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9'))
      return false;
  return true;
}

}  // namespace

AtomicFile::AtomicFile(const std::string& path, FileSystem& files)
    : files_(files), path_(RealPath(path)) {
  mode_t mode = 0644;
  struct stat old;
  bool replacing = stat(path_.c_str(), &old) == 0;
  if (replacing) mode = old.st_mode & 07777;

  tempPath_ = FolderOf(path_) + "/" + TemporaryPrefix(path_) + kTemporaryTail;
  fd_ = files_.CreateUnique(tempPath_);
  if (fd_ < 0) {
    tempPath_.clear();
    Fail("cannot create a new file beside it");
  }
  // Run as root on a user's prefix, the new file must stay the user's, or
  // Wine could no longer read it.
  if (replacing && geteuid() == 0 && files_.SetOwner(fd_, old.st_uid, old.st_gid) != 0)
    Fail("cannot give the new file its owner");
  if (files_.SetMode(fd_, mode) != 0) Fail("cannot set the mode of the new file");
  buffer_.reserve(kBufferSize);
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) close(fd_);
  if (!renamed_ && !tempPath_.empty()) files_.Remove(tempPath_);
}

void AtomicFile::Write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > kBufferSize) {
    WriteOut(buffer_);
    buffer_.clear();
  }
  if (bytes.size() >= kBufferSize)
    WriteOut(bytes);
  else
    buffer_ += bytes;
}

void AtomicFile::Copy(int from, off_t offset, size_t size) {
  WriteOut(buffer_);
  buffer_.clear();
  while (size > 0) {
    ssize_t copied = files_.CopyRange(from, offset, fd_, std::min(size, kWriteBehind));
    if (copied < 0 && errno == EINTR) continue;
    // Another file system, a kernel without the call, a file cut short since.
    if (copied <= 0 && (copied == 0 || errno == EXDEV || errno == EINVAL ||
                        errno == ENOSYS || errno == EOPNOTSUPP))
      break;
    if (copied < 0) Fail("cannot write the new file");
    size -= static_cast<size_t>(copied);
    Wrote(static_cast<size_t>(copied));
  }
  std::vector<char> piece(std::min(size, kBufferSize));
  while (size > 0) {
    const ssize_t got = pread(from, piece.data(), std::min(size, piece.size()), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;  // cut short since it was loaded
      Fail("cannot read the text to copy");
    }
    WriteOut(std::string_view(piece.data(), static_cast<size_t>(got)));
    offset += got;
    size -= static_cast<size_t>(got);
  }
}

void AtomicFile::WriteOut(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = files_.Write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write the new file");
    }
    bytes.remove_prefix(static_cast<size_t>(written));
    Wrote(static_cast<size_t>(written));
  }
}

void AtomicFile::Wrote(size_t size) {
  written_ += static_cast<off_t>(size);
  if (static_cast<size_t>(written_ - writingFrom_) < kWriteBehind) return;
  // Only a head start: Commit's flush waits for it all, and reports what failed.
  files_.StartFlush(fd_, writingFrom_, written_ - writingFrom_);
  writingFrom_ = written_;
}

void AtomicFile::Commit() {
  WriteOut(buffer_);
  buffer_.clear();
  if (files_.Flush(fd_) != 0) Fail("cannot flush the new file to disk");
  int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) Fail("cannot close the new file");
  if (files_.Rename(tempPath_, path_) != 0)
    Fail("cannot put the new file in place");
  renamed_ = true;
  int folder = files_.OpenFolder(FolderOf(path_));
  bool flushed = folder >= 0 && fsync(folder) == 0;
  int error = errno;
  if (folder >= 0) close(folder);
  errno = error;
  if (!flushed) Fail("the new file is in place, but its folder cannot be flushed to disk");
}

void AtomicFile::RemoveLeftovers(const std::string& path, FileSystem& files) {
  const std::string real = RealPath(path);
  const std::string prefix = TemporaryPrefix(real);
  const std::string folderPath = FolderOf(real);
  DIR* folder = opendir(folderPath.c_str());
  if (folder == nullptr) return;
  std::vector<std::string> leftovers;
  while (const dirent* entry = readdir(folder))
    if (IsTemporaryName(entry->d_name, prefix)) leftovers.push_back(folderPath + "/" + entry->d_name);
  closedir(folder);
  // A link or a folder of that name is not one we made.
  for (const std::string& leftover : leftovers) {
    struct stat status {};
    if (files.LinkStatus(leftover, status) == 0 && S_ISREG(status.st_mode)) files.Remove(leftover);
  }
}

void AtomicFile::Fail(const std::string& what) const {
  throw PlatformError(path_ + ": " + what + ": " + strerror(errno));
}
