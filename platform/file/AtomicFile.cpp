#include "file/AtomicFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "PlatformError.h"

namespace {

constexpr size_t kBufferSize = 1 << 20;

int stepsUntilFailure = 0;

// Whether the next file system step is the one tests asked to fail.
bool StepFails() {
  if (stepsUntilFailure == 0 || --stepsUntilFailure > 0) return false;
  errno = EIO;
  return true;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

void FailNthFileStep(int n) { stepsUntilFailure = n; }

AtomicFile::AtomicFile(const std::string& path) : path_(path) {
  if (char* real = realpath(path.c_str(), nullptr)) {
    path_ = real;
    free(real);
  }
  mode_t mode = 0644;
  struct stat old;
  bool replacing = stat(path_.c_str(), &old) == 0;
  if (replacing) mode = old.st_mode & 07777;

  size_t slash = path_.rfind('/');
  std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  tempPath_ = FolderOf(path_) + "/." + name + ".XXXXXX";
  fd_ = StepFails() ? -1 : mkostemp(tempPath_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    tempPath_.clear();
    Fail("cannot create a new file beside it");
  }
  // Run as root on a user's prefix, the new file must stay the user's, or
  // Wine could no longer read it.
  if (replacing && geteuid() == 0 && fchown(fd_, old.st_uid, old.st_gid) != 0)
    Fail("cannot give the new file its owner");
  if (fchmod(fd_, mode) != 0) Fail("cannot set the mode of the new file");
  buffer_.reserve(kBufferSize);
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) close(fd_);
  if (!renamed_ && !tempPath_.empty()) unlink(tempPath_.c_str());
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

void AtomicFile::WriteOut(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = StepFails() ? -1 : write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write the new file");
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

void AtomicFile::Commit() {
  WriteOut(buffer_);
  buffer_.clear();
  if (StepFails() || fsync(fd_) != 0) Fail("cannot flush the new file to disk");
  int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) Fail("cannot close the new file");
  if (StepFails() || rename(tempPath_.c_str(), path_.c_str()) != 0)
    Fail("cannot put the new file in place");
  renamed_ = true;
  int folder = StepFails() ? -1 : open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool flushed = folder >= 0 && fsync(folder) == 0;
  int error = errno;
  if (folder >= 0) close(folder);
  errno = error;
  if (!flushed) Fail("the new file is in place, but its folder cannot be flushed to disk");
}

void AtomicFile::Fail(const std::string& what) const {
  throw PlatformError(path_ + ": " + what + ": " + strerror(errno));
}
