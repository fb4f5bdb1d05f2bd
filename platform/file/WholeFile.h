// ReadWholeFile reads a registry file into memory at the size it has when
// opened, in one buffer that the caller provides (hives reach 100 MB and
// more, and each format keeps its text in memory of its own kind).
// ReadFileStart reads the start of a small text file the machine keeps
// beside its registry (MSDOS.SYS, a desktop's menu files).
#ifndef QUOREL_PLATFORM_FILE_WHOLE_FILE_H_
#define QUOREL_PLATFORM_FILE_WHOLE_FILE_H_

#include <cstddef>
#include <functional>
#include <string>

// Reads the file at `path` into the `size` bytes that `buffer(size)` returns.
// Throws PlatformError "<path>: cannot open: <why>" or "<path>: cannot read:
// <why>"; a file that got shorter while it was read cannot be read (EIO).
void ReadWholeFile(const std::string& path, const std::function<char*(size_t size)>& buffer);

// The first `limit` bytes of the file at `path`, all of it when shorter;
// empty when it cannot be read. Such files are a few hundred bytes: a larger
// one is read no further than makes sense.
std::string ReadFileStart(const std::string& path, size_t limit);

#endif  // QUOREL_PLATFORM_FILE_WHOLE_FILE_H_
