// FileSystem is the host's file system as a save (or a record) uses it: each step that a
// full or failing disk can make fail. Whatever saves a file takes one, so
// that a test can make any step fail where the code under test meets it, as
// leveldb's Env lets it; Host() is the real one.
#ifndef QUOREL_PLATFORM_FILE_FILE_SYSTEM_H_
#define QUOREL_PLATFORM_FILE_FILE_SYSTEM_H_

#include <sys/types.h>

#include <cstddef>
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
};

#endif  // QUOREL_PLATFORM_FILE_FILE_SYSTEM_H_
