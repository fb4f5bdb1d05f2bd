// FileRange is a run of bytes of a loaded hive file: where it starts and how
// long it is. Keys loaded from a file name the parts of it that hold them by
// their ranges, so that the file's bytes need not stay in memory.
#ifndef QUOREL_PLATFORM_REGISTRY_FILE_RANGE_H_
#define QUOREL_PLATFORM_REGISTRY_FILE_RANGE_H_

#include <cstdint>

struct FileRange {
  uint64_t offset = 0;
  uint64_t size = 0;

  uint64_t End() const { return offset + size; }
  bool operator==(const FileRange&) const = default;
};

#endif  // QUOREL_PLATFORM_REGISTRY_FILE_RANGE_H_
