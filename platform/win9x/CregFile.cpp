#include "win9x/CregFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "file/AtomicFile.h"
#include "PlatformError.h"

namespace {

// The whole file, read at its size in one buffer (hives reach tens of MB).
std::string ReadWhole(const std::string& path) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status;
  if (file < 0 || fstat(file, &status) != 0) {
    const int error = errno;
    if (file >= 0) close(file);
    throw PlatformError(path + ": cannot open: " + std::strerror(error));
  }
  std::string bytes(static_cast<size_t>(status.st_size), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = read(file, bytes.data() + done, bytes.size() - done);
    if (count > 0) {
      done += static_cast<size_t>(count);
    } else if (count == 0 || errno != EINTR) {
      const int error = count == 0 ? EIO : errno;  // EIO: it got shorter while read
      close(file);
      throw PlatformError(path + ": cannot read: " + std::strerror(error));
    }
  }
  close(file);
  return bytes;
}

}  // namespace

CregHive LoadCregFile(const std::string& path) { return CregHive(ReadWhole(path), path); }

void SaveCregFile(const CregHive& hive, const std::string& path) {
  AtomicFile file(path);
  file.Write(hive.Bytes());
  file.Commit();
}
