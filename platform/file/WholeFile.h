// ReadWholeFile reads a registry file into memory at the size it has when
// opened, in one buffer that the caller provides (hives reach 100 MB and
// more, and each format keeps its text in memory of its own kind).
#ifndef QUOREL_PLATFORM_FILE_WHOLE_FILE_H_
#define QUOREL_PLATFORM_FILE_WHOLE_FILE_H_

#include <cstddef>
#include <functional>
#include <string>

// Reads the file at `path` into the `size` bytes that `buffer(size)` returns.
// Throws PlatformError "<path>: cannot open: <why>" or "<path>: cannot read:
// <why>"; a file that got shorter while it was read cannot be read (EIO).
void ReadWholeFile(const std::string& path, const std::function<char*(size_t size)>& buffer);

#endif  // QUOREL_PLATFORM_FILE_WHOLE_FILE_H_
