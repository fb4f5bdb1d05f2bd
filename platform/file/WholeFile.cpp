/*
 * Reads files through one chain: OpenInputFile opens and checks the descriptor, ReadOpenFile takes
 * the size from it, asks the caller for that much memory and fills it, and ReadFully joins short
 * reads. ReadFileStart uses the same open and read steps with a fixed limit instead. The reading
 * functions close the descriptor on success and on error alike, through Fail where they throw a
 * PlatformError.
 */
#include "file/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "PlatformError.h"

namespace {

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "of an unknown kind";
}

// The caller builds `message` before this runs, so an errno text in it is taken before close can
// change errno.
[[noreturn]] void Fail(int fd, const std::string& message) {
  if (fd >= 0) close(fd);
  throw PlatformError(message);
}

// Reads up to `size` bytes, fewer only at the end of the file.
ssize_t ReadFully(int fd, char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t count = read(fd, bytes + done, size - done);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return -1;
    if (count == 0) break;
    done += static_cast<size_t>(count);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

int OpenInputFile(const std::string& path, int flags) {
  // O_NONBLOCK: opening a FIFO without a writer, or some devices, would wait.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | flags);
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) Fail(fd, path + ": cannot open: " + std::strerror(errno));
  if (!S_ISREG(status.st_mode))
    Fail(fd, path + ": cannot open: it is not a regular file but " + KindOf(status.st_mode));
  // A regular file never waits; the flag goes so that reads behave as usual.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

void ReadWholeFile(const std::string& path, const std::function<char*(size_t size)>& buffer, int flags) {
  ReadOpenFile(OpenInputFile(path, flags), path, buffer);
}

void ReadOpenFile(int fd, const std::string& path, const std::function<char*(size_t size)>& buffer) {
  struct stat status {};
  fstat(fd, &status);
  const size_t size = static_cast<size_t>(status.st_size);
  char* bytes;
  // `buffer` is the caller's code and may throw, for instance when memory runs out, so the
  // descriptor is closed before the exception goes on.
  try {
    bytes = buffer(size);
  } catch (...) {
    close(fd);
    throw;
  }
  // Bytes added to the file after its size was taken are not read.
  const ssize_t got = ReadFully(fd, bytes, size);
  if (got < 0 || static_cast<size_t>(got) < size)  // shorter: the file shrank while read
    Fail(fd, path + ": cannot read: " + std::strerror(got < 0 ? errno : EIO));
  close(fd);
}

std::string ReadWholeFile(const std::string& path, int flags) {
  std::string bytes;
  ReadWholeFile(path, [&](size_t size) {
    bytes.resize(size);
    return bytes.data();
  }, flags);
  return bytes;
}

std::string ReadFileStart(const std::string& path, size_t limit) {
  const int fd = OpenInputFile(path);
  std::string text(limit, '\0');
  const ssize_t got = ReadFully(fd, text.data(), limit);
  if (got < 0) Fail(fd, path + ": cannot read: " + std::strerror(errno));
  close(fd);
  // With a limit of 4096 and a file of 300 bytes, 4096 zeros were set aside and 300 bytes read, so
  // the text is cut to 300.
  text.resize(static_cast<size_t>(got));
  return text;
}
