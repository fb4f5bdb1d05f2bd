// ChangedRanges tells where two raw disks of the same size differ: the disk
// as read from an image, and the same disk after the mtools changed it. Only
// what either file holds is read (holes read as zeros and match each other),
// so a sparse view of a large, mostly empty disk compares in the time it
// takes to read its data once.
#ifndef QUOREL_PLATFORM_IMAGE_CHANGED_RANGES_H_
#define QUOREL_PLATFORM_IMAGE_CHANGED_RANGES_H_

#include <sys/types.h>

#include <string>
#include <vector>

struct ByteRange {
  off_t offset = 0;
  off_t length = 0;
  bool operator==(const ByteRange&) const = default;
};

// The blocks of `blockSize` bytes (a power of two) where `before` and
// `after` differ, neighbours joined, in order; a file's last block may be
// shorter. Throws PlatformError when either cannot be read, or their sizes
// differ.
std::vector<ByteRange> ChangedRanges(const std::string& before, const std::string& after,
                                     off_t blockSize = 4096);

#endif  // QUOREL_PLATFORM_IMAGE_CHANGED_RANGES_H_
