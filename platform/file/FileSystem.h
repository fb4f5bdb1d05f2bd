// FileSystem is the host's file system as a save, a record or an undo uses
// it: each step that a full or failing disk, or a user's folder, can make
// fail. Whatever changes files takes one, so that a test can make any step
// fail where the code under test meets it, as leveldb's Env lets it; Host()
// is the real one.
#ifndef QUOREL_PLATFORM_FILE_FILE_SYSTEM_H_
#define QUOREL_PLATFORM_FILE_FILE_SYSTEM_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  static FileSystem& Host();

  // Each does what its POSIX namesake does, and fails as it does: -1 with
  // errno set.
  // mkostemp(O_CLOEXEC): a new file named by `pathTemplate`, whose trailing
  // "XXXXXX" it replaces.
  virtual int CreateUnique(std::string& pathTemplate);
  virtual ssize_t Write(int fd, const char* bytes, size_t size);
  // copy_file_range: `size` bytes at `offset` of the file open as `from`
  // written to `to`, inside the kernel; advances `offset`.
  virtual ssize_t CopyRange(int from, off_t& offset, int to, size_t size);
  // sync_file_range(SYNC_FILE_RANGE_WRITE): starts writing the `size` bytes
  // at `offset` out to disk and does not wait, so that the Flush that must
  // follow has less left to wait for. What it fails to write, Flush reports.
  virtual int StartFlush(int fd, off_t offset, off_t size);
  // fsync
  virtual int Flush(int fd);
  virtual int Rename(const std::string& from, const std::string& to);
  // open(O_RDONLY | O_DIRECTORY | O_CLOEXEC), to flush the folder.
  virtual int OpenFolder(const std::string& path);
  // mkdir
  virtual int MakeFolder(const std::string& path, mode_t mode);
  // linkat(AT_SYMLINK_FOLLOW): `to` names the file `from` names, which may be
  // an open file's /proc/self/fd entry. Fails with EXDEV across file systems.
  virtual int Link(const std::string& from, const std::string& to);
  // syncfs: everything written to the file system that holds `fd` goes to
  // disk, which for many files costs one flush instead of one each.
  virtual int FlushFileSystem(int fd);

  // open(`flags` | O_CLOEXEC)
  virtual int Open(const std::string& path, int flags);
  // fstat, lstat
  virtual int Status(int fd, struct stat& status);
  virtual int LinkStatus(const std::string& path, struct stat& status);
  // renameat2(RENAME_NOREPLACE): fails with EEXIST where `to` is taken.
  virtual int RenameNew(const std::string& from, const std::string& to);
  // unlink
  virtual int Remove(const std::string& path);
  // ftruncate
  virtual int Truncate(int fd, off_t size);
  // symlink: a new link at `path` that holds `target`.
  virtual int MakeLink(const std::string& target, const std::string& path);
  // fchmod, fchown, and futimens of the modification time (nanoseconds since
  // 1970; the access time stays): on an open entry, never by a path.
  virtual int SetMode(int fd, mode_t mode);
  virtual int SetOwner(int fd, uid_t owner, gid_t group);
  virtual int SetModified(int fd, int64_t modified);
  // lchown and utimensat(AT_SYMLINK_NOFOLLOW): for a link, which cannot be
  // opened, on the link itself.
  virtual int SetLinkOwner(const std::string& path, uid_t owner, gid_t group);
  virtual int SetLinkModified(const std::string& path, int64_t modified);
};

// Opens the regular file (not followed when a link) or the folder at `path`
// through `files` and flushes it to the disk: 0, or -1 with errno set.
int FlushEntry(FileSystem& files, const std::string& path, bool isFolder);

#endif  // QUOREL_PLATFORM_FILE_FILE_SYSTEM_H_
