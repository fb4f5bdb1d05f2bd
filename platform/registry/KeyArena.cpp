#include "registry/KeyArena.h"

#include <algorithm>

namespace {

// Blocks grow from 64 KB, so that a small tree takes little memory, to 2 MB,
// one huge page each.
constexpr size_t kFirstBlock = size_t{64} << 10;
constexpr size_t kLargestBlock = size_t{2} << 20;

}  // namespace

void* KeyArena::Allocate(size_t size) {
  size = (size + kAlignment - 1) & ~(kAlignment - 1);
  if (size > static_cast<size_t>(end_ - next_)) {
    size_t blockSize = blocks_.empty() ? kFirstBlock
                                       : std::min(blocks_.back().Size() * 2, kLargestBlock);
    // A list too large for a block gets one of its own; the current block
    // stays the one to take from.
    if (size > blockSize / 2) return blocks_.emplace_back(size).Data();
    BulkMemory& block = blocks_.emplace_back(blockSize);
    next_ = block.Data();
    end_ = next_ + blockSize;
    // Until it is handed out, AddressSanitizer reports any use of it.
    ASAN_POISON_MEMORY_REGION(next_, blockSize);
  }
  void* memory = next_;
  next_ += size;
  ASAN_UNPOISON_MEMORY_REGION(memory, size);
  return memory;
}
