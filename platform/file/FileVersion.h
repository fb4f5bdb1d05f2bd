// FileVersion is what identifies one version of a file on disk (device,
// inode, size, modification time): an installation compares it to learn
// whether a registry file changed since it was loaded or saved.
#ifndef QUOREL_PLATFORM_FILE_FILE_VERSION_H_
#define QUOREL_PLATFORM_FILE_FILE_VERSION_H_

#include <sys/stat.h>

#include <string>

struct FileVersion {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  // All zero for a file that cannot be looked at.
  static FileVersion Of(const std::string& path) {
    struct stat status {};
    FileVersion version;
    if (stat(path.c_str(), &status) == 0)
      version = {status.st_dev, status.st_ino, status.st_size, status.st_mtim};
    return version;
  }
  bool operator==(const FileVersion& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

#endif  // QUOREL_PLATFORM_FILE_FILE_VERSION_H_
