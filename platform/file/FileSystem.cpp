#include "file/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

FileSystem& FileSystem::Host() {
  static FileSystem host;
  return host;
}

int FileSystem::CreateUnique(std::string& pathTemplate) {
  return mkostemp(pathTemplate.data(), O_CLOEXEC);
}

ssize_t FileSystem::Write(int fd, const char* bytes, size_t size) {
  return write(fd, bytes, size);
}

ssize_t FileSystem::CopyRange(int from, off_t& offset, int to, size_t size) {
  return copy_file_range(from, &offset, to, nullptr, size, 0);
}

int FileSystem::Flush(int fd) { return fsync(fd); }

int FileSystem::Rename(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str());
}

int FileSystem::OpenFolder(const std::string& path) {
  return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int FileSystem::MakeFolder(const std::string& path, mode_t mode) {
  return mkdir(path.c_str(), mode);
}

int FileSystem::Link(const std::string& from, const std::string& to) {
  return linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW);
}

int FileSystem::FlushFileSystem(int fd) { return syncfs(fd); }
