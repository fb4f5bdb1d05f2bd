// AtomicFile replaces the content of a file so that a reader, or the disk
// after a crash, sees either the old file or the new one, never a mix: the
// new bytes go to a temporary file in the same folder, which is flushed to
// disk and renamed over the old file; then the folder is flushed, so that
// the rename is on disk too. The new file gets the old one's mode. A path
// that is a symbolic link has its target replaced, and stays a link.
//
// Errors are thrown as PlatformError "<path>: <what>: <reason>". Until
// Commit() has renamed the new file into place the old file is untouched,
// and a failed or abandoned AtomicFile removes its temporary file.
#ifndef QUOREL_PLATFORM_FILE_ATOMIC_FILE_H_
#define QUOREL_PLATFORM_FILE_ATOMIC_FILE_H_

#include <string>
#include <string_view>

class AtomicFile {
 public:
  explicit AtomicFile(const std::string& path);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  void Write(std::string_view bytes);
  // Puts the new content in place of the old.
  void Commit();

 private:
  void WriteOut(std::string_view bytes);
  [[noreturn]] void Fail(const std::string& what) const;

  std::string path_;
  std::string tempPath_;
  int fd_ = -1;
  std::string buffer_;
  bool renamed_ = false;
};

// For tests of what a failing disk leaves behind: makes the n-th file system
// step of AtomicFile from now on fail with EIO (the steps: creating the
// temporary file, each write, flushing it, renaming it, flushing the folder).
// 0 makes none fail.
void FailNthFileStep(int n);

#endif  // QUOREL_PLATFORM_FILE_ATOMIC_FILE_H_
