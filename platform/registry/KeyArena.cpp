#include "registry/KeyArena.h"

#include <algorithm>
#include <cstdint>

namespace {

// Blocks grow from 64 KB, so that a small tree takes little memory, to 2 MB,
// one huge page each.
constexpr size_t kFirstBlock = size_t{64} << 10;
constexpr size_t kLargestBlock = size_t{2} << 20;

}  // namespace

void* KeyArena::Allocate(size_t size, size_t alignment) {
  uintptr_t next = reinterpret_cast<uintptr_t>(next_);
  uintptr_t aligned = (next + alignment - 1) & ~(uintptr_t{alignment} - 1);
  if (next_ == nullptr || aligned + size > reinterpret_cast<uintptr_t>(end_)) {
    size_t blockSize = blocks_.empty() ? kFirstBlock
                                       : std::min(blocks_.back().Size() * 2, kLargestBlock);
    // A list too large for a block gets one of its own; the current block
    // stays the one to take from.
    if (size + alignment > blockSize / 2) return blocks_.emplace_back(size).Data();
    blocks_.emplace_back(blockSize);
    next_ = blocks_.back().Data();
    end_ = next_ + blockSize;
    aligned = reinterpret_cast<uintptr_t>(next_);
  }
  next_ = reinterpret_cast<char*>(aligned + size);
  return reinterpret_cast<void*>(aligned);
}
