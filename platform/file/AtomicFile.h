// AtomicFile replaces the content of a file so that a reader, or the disk
// after a crash, sees either the old file or the new one, never a mix: the
// new bytes go to a temporary file in the same folder, which is flushed to
// disk and renamed over the old file; then the folder is flushed, so that
// the rename is on disk too. The new file gets the old one's mode. A path
// that is a symbolic link has its target replaced, and stays a link.
//
// A large file is written out to disk as it is written, a few MB behind,
// rather than all at the flush: the disk works while the rest is copied.
//
// Each step goes through a FileSystem, the host's unless another is given.
// Errors are thrown as PlatformError "<path>: <what>: <reason>". Until
// Commit() has renamed the new file into place the old file is untouched,
// and a failed or abandoned AtomicFile removes its temporary file.
#ifndef QUOREL_PLATFORM_FILE_ATOMIC_FILE_H_
#define QUOREL_PLATFORM_FILE_ATOMIC_FILE_H_

#include <string>
#include <string_view>

#include "file/FileSystem.h"

class AtomicFile {
 public:
  explicit AtomicFile(const std::string& path, FileSystem& files = FileSystem::Host());
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  void Write(std::string_view bytes);
  // Writes the `size` bytes at `offset` of the file open as `from`: copied by
  // the kernel, without passing through this process's memory (on a file
  // system that shares extents, without copying at all), or read and written
  // where the kernel cannot copy them.
  void Copy(int from, off_t offset, size_t size);
  // Puts the new content in place of the old.
  void Commit();

  // Removes the temporary files that AtomicFiles of `path` left behind when
  // their process was killed before Commit(): regular files, not links,
  // named exactly as an AtomicFile names them. Only while no AtomicFile of
  // `path` is at work, in any process.
  static void RemoveLeftovers(const std::string& path, FileSystem& files = FileSystem::Host());

 private:
  void WriteOut(std::string_view bytes);
  // Notes `size` more bytes written, and starts writing them out to disk
  // every kWriteBehind bytes.
  void Wrote(size_t size);
  [[noreturn]] void Fail(const std::string& what) const;

  FileSystem& files_;
  std::string path_;
  std::string tempPath_;
  int fd_ = -1;
  std::string buffer_;
  off_t written_ = 0;       // bytes in the new file
  off_t writingFrom_ = 0;   // what lies before was started on its way to disk
  bool renamed_ = false;
};

#endif  // QUOREL_PLATFORM_FILE_ATOMIC_FILE_H_
