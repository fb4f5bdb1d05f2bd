#include "file/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "PlatformError.h"

void ReadWholeFile(const std::string& path, const std::function<char*(size_t size)>& buffer) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) {
    const int error = errno;
    if (fd >= 0) close(fd);
    throw PlatformError(path + ": cannot open: " + std::strerror(error));
  }
  const size_t size = static_cast<size_t>(status.st_size);
  char* bytes;
  try {
    bytes = buffer(size);
  } catch (...) {
    close(fd);
    throw;
  }
  for (size_t done = 0; done < size;) {
    const ssize_t count = read(fd, bytes + done, size - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      const int error = count == 0 ? EIO : errno;  // the file got shorter while read
      close(fd);
      throw PlatformError(path + ": cannot read: " + std::strerror(error));
    }
    done += static_cast<size_t>(count);
  }
  close(fd);
}

std::string ReadFileStart(const std::string& path, size_t limit) {
  std::ifstream file(path, std::ios::binary);
  std::string text(limit, '\0');
  file.read(text.data(), static_cast<std::streamsize>(limit));
  text.resize(static_cast<size_t>(file.gcount()));
  return text;
}
