// HiveFile is a Wine registry file held open for as long as the keys loaded
// from it live: they name their blocks by range (see RegistryKey), and the
// values of a block, or its text for a save, are read from the file again when
// they are wanted, so that the file's text is never held in memory whole.
//
// The file it reads from stays the one that was loaded: a program that
// replaces it (Wine renames a new file over it, so do we) leaves this one as it
// was. A file changed in place since it was opened (another size, another
// time of its last write or, while it still has a name, of its last change)
// is refused with PlatformError "<file>: changed on disk since it was loaded",
// rather than mixing its new text with what was loaded of the old one.
#ifndef QUOREL_PLATFORM_WINE_HIVE_FILE_H_
#define QUOREL_PLATFORM_WINE_HIVE_FILE_H_

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "registry/FileRange.h"

class HiveFile {
 public:
  // Opens the regular file at `path` (see OpenInputFile).
  explicit HiveFile(const std::string& path);
  // Takes `fd`, open for reading; `name` names it in errors.
  HiveFile(int fd, std::string name);
  ~HiveFile();
  HiveFile(const HiveFile&) = delete;
  HiveFile& operator=(const HiveFile&) = delete;

  const std::string& Name() const { return name_; }
  int Descriptor() const { return fd_; }
  // The size it had when it was opened.
  uint64_t Size() const { return static_cast<uint64_t>(opened_.st_size); }

  // Reads up to `size` bytes at `offset` into `bytes`, fewer only at the end
  // of the file (as it was opened). Throws PlatformError.
  size_t ReadSome(uint64_t offset, char* bytes, size_t size) const;
  // The bytes of `range`, after checking that the file did not change.
  std::string Read(FileRange range) const;
  // The 1-based number of the line that holds the byte at `offset`.
  size_t LineAt(uint64_t offset) const;

  // Throws when the file changed in place since it was opened.
  void CheckUnchanged() const;
  // Takes the file as it is now as the one loaded: after our own save renamed
  // a new file over it, which changes its link count and so its change time.
  void AcceptOwnReplacement();

 private:
  [[noreturn]] void Fail(const std::string& what) const;

  int fd_;
  std::string name_;
  struct stat opened_ {};
};

#endif  // QUOREL_PLATFORM_WINE_HIVE_FILE_H_
