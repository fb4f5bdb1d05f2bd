/*
 * Each override is one step: it asks Fails() first, and on the chosen step returns -1 without
 * reaching the real file system, so nothing of that step is done.
 */
#include "support/FailingFileSystem.h"

#include <cerrno>

bool FailingFileSystem::Fails() {
  // From 3, two steps pass as the count falls to 2 and 1; the third brings it to 0 and fails. At 0
  // the first test lets later steps pass, so one setting fails one step.
  if (stepsLeft_ == 0 || --stepsLeft_ > 0) return false;
  errno = EIO;
  failed_ = true;
  return true;
}

int FailingFileSystem::CreateUnique(std::string& pathTemplate) {
  return Fails() ? -1 : FileSystem::CreateUnique(pathTemplate);
}

ssize_t FailingFileSystem::Write(int fd, const char* bytes, size_t size) {
  return Fails() ? -1 : FileSystem::Write(fd, bytes, size);
}

ssize_t FailingFileSystem::CopyRange(int from, off_t& offset, int to, size_t size) {
  return Fails() ? -1 : FileSystem::CopyRange(from, offset, to, size);
}

int FailingFileSystem::Flush(int fd) { return Fails() ? -1 : FileSystem::Flush(fd); }

int FailingFileSystem::Rename(const std::string& from, const std::string& to) {
  return Fails() ? -1 : FileSystem::Rename(from, to);
}

int FailingFileSystem::OpenFolder(const std::string& path) {
  return Fails() ? -1 : FileSystem::OpenFolder(path);
}

int FailingFileSystem::MakeFolder(const std::string& path, mode_t mode) {
  return Fails() ? -1 : FileSystem::MakeFolder(path, mode);
}

int FailingFileSystem::FlushFileSystem(int fd) {
  return Fails() ? -1 : FileSystem::FlushFileSystem(fd);
}
