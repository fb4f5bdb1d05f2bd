// Reading the files a machine is made of, which are input the user (or
// anyone who can write the machine's folder) chooses: none of them may make
// the program wait. OpenInputFile opens without blocking (a FIFO with no
// writer, a device) and keeps the file only when it is a regular one.
//
// ReadWholeFile reads a Windows 9x registry file, a record or a copy into
// memory at the size it has when opened, in one buffer that the caller
// provides (each keeps its bytes in memory of its own kind; a Wine hive is
// not read whole, see HiveFile). ReadFileStart reads the start of a small text file the machine keeps
// beside its registry (MSDOS.SYS, a desktop's menu files).
#ifndef QUOREL_PLATFORM_FILE_WHOLE_FILE_H_
#define QUOREL_PLATFORM_FILE_WHOLE_FILE_H_

#include <cstddef>
#include <functional>
#include <string>

// A descriptor of the regular file at `path`, opened for reading with
// O_CLOEXEC and `flags` (e.g. O_NOFOLLOW), which the caller closes. Throws
// PlatformError "<path>: cannot open: <why>" or "<path>: cannot open: it is
// not a regular file but a FIFO" (a folder, a device, a socket).
int OpenInputFile(const std::string& path, int flags = 0);

// Reads the file at `path` into the `size` bytes that `buffer(size)` returns.
// Throws as OpenInputFile does, or PlatformError "<path>: cannot read: <why>";
// a file that got shorter while it was read cannot be read (EIO).
void ReadWholeFile(const std::string& path, const std::function<char*(size_t size)>& buffer,
                   int flags = 0);
// The same for the file OpenInputFile opened as `fd` (`path` names it in
// errors), which it closes.
void ReadOpenFile(int fd, const std::string& path, const std::function<char*(size_t size)>& buffer);

// The bytes of the file at `path`, read as above (a removed file's copy).
std::string ReadWholeFile(const std::string& path, int flags = 0);

// The first `limit` bytes of the file at `path`, all of it when shorter.
// Such files are a few hundred bytes: a larger one is read no further than
// makes sense. Throws as OpenInputFile does, or when a read fails.
std::string ReadFileStart(const std::string& path, size_t limit);

#endif  // QUOREL_PLATFORM_FILE_WHOLE_FILE_H_
