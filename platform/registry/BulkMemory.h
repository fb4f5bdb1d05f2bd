// BulkMemory is one block of memory for much data that is written once and
// then read many times, such as the keys of a large hive (see KeyArena). The
// kernel backs it with huge pages where it can: one page fault and one TLB
// entry for 2 MB instead of 512 of each, which counts most in a virtual
// machine, where each fault and each TLB miss costs many times what it costs
// on bare hardware. Where huge pages are not to be had, it is ordinary
// memory. Pages are mapped as they are first used, so that the end of a
// block that stays unused takes no memory.
//
// The memory starts out zeroed. Throws std::bad_alloc when there is none.
#ifndef QUOREL_PLATFORM_REGISTRY_BULK_MEMORY_H_
#define QUOREL_PLATFORM_REGISTRY_BULK_MEMORY_H_

#include <cstddef>

class BulkMemory {
 public:
  BulkMemory() = default;
  explicit BulkMemory(size_t size);
  ~BulkMemory();
  BulkMemory(BulkMemory&& other) noexcept;
  BulkMemory& operator=(BulkMemory&& other) noexcept;

  char* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  void Release();

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t mappedSize_ = 0;
};

#endif  // QUOREL_PLATFORM_REGISTRY_BULK_MEMORY_H_
