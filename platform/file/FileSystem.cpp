/*
 * Passes each operation to one Linux call and returns that call's result, with no retry and no
 * message, so the caller deals with EINTR, short counts and errno. The methods keep no state:
 * descriptors come from CreateUnique, Open and OpenFolder, and the caller closes them. FlushEntry
 * opens and flushes through the virtual methods rather than the calls, so a FileSystem that
 * overrides them is used there too.
 */
#include "file/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

namespace {

// The access time left as it is, the modification time set.
struct ModifiedOnly {
  // Splits nanoseconds since 1970 into whole seconds and the rest: 1500000000 becomes 1 second and
  // 500000000 nanoseconds. The 0 beside UTIME_OMIT is ignored.
  explicit ModifiedOnly(int64_t modified)
      : times{{0, UTIME_OMIT},
              {static_cast<time_t>(modified / 1000000000), static_cast<long>(modified % 1000000000)}} {}
  timespec times[2];
};

}  // namespace

FileSystem& FileSystem::Host() {
  static FileSystem host;
  return host;
}

int FileSystem::CreateUnique(std::string& pathTemplate) {
  // mkostemp writes the chosen name into the string's own bytes, so the length stays the same.
  return mkostemp(pathTemplate.data(), O_CLOEXEC);
}

ssize_t FileSystem::Write(int fd, const char* bytes, size_t size) {
  return write(fd, bytes, size);
}

ssize_t FileSystem::CopyRange(int from, off_t& offset, int to, size_t size) {
  // The null offset makes `to` be written at its own file position, which moves on, while that of
  // `from` stays. Fewer than `size` bytes may be copied; the result says how many.
  return copy_file_range(from, &offset, to, nullptr, size, 0);
}

int FileSystem::StartFlush(int fd, off_t offset, off_t size) {
  return sync_file_range(fd, offset, size, SYNC_FILE_RANGE_WRITE);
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

int FileSystem::Open(const std::string& path, int flags) {
  return open(path.c_str(), flags | O_CLOEXEC);
}

int FileSystem::Status(int fd, struct stat& status) { return fstat(fd, &status); }

int FileSystem::LinkStatus(const std::string& path, struct stat& status) {
  return lstat(path.c_str(), &status);
}

int FileSystem::RenameNew(const std::string& from, const std::string& to) {
  return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}

int FileSystem::Remove(const std::string& path) { return unlink(path.c_str()); }

int FileSystem::Truncate(int fd, off_t size) { return ftruncate(fd, size); }

int FileSystem::MakeLink(const std::string& target, const std::string& path) {
  return symlink(target.c_str(), path.c_str());
}

int FileSystem::SetMode(int fd, mode_t mode) { return fchmod(fd, mode); }

int FileSystem::SetOwner(int fd, uid_t owner, gid_t group) { return fchown(fd, owner, group); }

int FileSystem::SetModified(int fd, int64_t modified) {
  return futimens(fd, ModifiedOnly(modified).times);
}

int FileSystem::SetLinkOwner(const std::string& path, uid_t owner, gid_t group) {
  return lchown(path.c_str(), owner, group);
}

int FileSystem::SetLinkModified(const std::string& path, int64_t modified) {
  return utimensat(AT_FDCWD, path.c_str(), ModifiedOnly(modified).times, AT_SYMLINK_NOFOLLOW);
}

int FlushEntry(FileSystem& files, const std::string& path, bool isFolder) {
  // O_NOFOLLOW makes a link fail with ELOOP instead of flushing its target.
  const int fd = isFolder ? files.OpenFolder(path) : files.Open(path, O_RDONLY | O_NOFOLLOW);
  if (fd < 0) return -1;
  const int flushed = files.Flush(fd);
  // close may overwrite errno, so the value Flush left is put back for the caller.
  const int error = errno;
  close(fd);
  errno = error;
  return flushed;
}
