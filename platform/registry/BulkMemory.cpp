#include "registry/BulkMemory.h"

#include <sys/mman.h>

#include <sanitizer/asan_interface.h>

#include <cstdint>
#include <new>
#include <utility>

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kHugePage = size_t{2} << 20;

size_t RoundUp(size_t size, size_t unit) { return (size + unit - 1) / unit * unit; }

}  // namespace

BulkMemory::BulkMemory(size_t size) : size_(size) {
  if (size == 0) return;
  // Huge pages need 2 MB-aligned memory: map 2 MB more, then give back what
  // lies before and after the aligned part. The kernel backs each whole 2 MB
  // of it with a huge page, and the rest, and a block of less than 2 MB,
  // with ordinary pages, so that no memory goes unused.
  bool huge = size >= kHugePage;
  size_t alignment = huge ? kHugePage : kPage;
  mappedSize_ = RoundUp(size, kPage);
  size_t slack = alignment - kPage;
  void* area = mmap(nullptr, mappedSize_ + slack, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) throw std::bad_alloc();
  uintptr_t start = reinterpret_cast<uintptr_t>(area);
  uintptr_t aligned = RoundUp(start, alignment);
  if (aligned > start) munmap(area, aligned - start);
  if (start + slack > aligned)
    munmap(reinterpret_cast<void*>(aligned + mappedSize_), start + slack - aligned);
  data_ = reinterpret_cast<char*>(aligned);
  // Advice: without it the memory takes ordinary pages.
  if (huge) madvise(data_, mappedSize_, MADV_HUGEPAGE);
  // What lies after `size` bytes is no part of the block: AddressSanitizer
  // reports any use of it, as it would after memory from new[].
  ASAN_POISON_MEMORY_REGION(data_ + size, mappedSize_ - size);
}

BulkMemory::~BulkMemory() { Release(); }

BulkMemory::BulkMemory(BulkMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mappedSize_(std::exchange(other.mappedSize_, 0)) {}

BulkMemory& BulkMemory::operator=(BulkMemory&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mappedSize_ = std::exchange(other.mappedSize_, 0);
  }
  return *this;
}

void BulkMemory::Release() {
  if (data_ != nullptr) {
    // Memory mapped here later must not inherit marks made in this memory.
    ASAN_UNPOISON_MEMORY_REGION(data_, mappedSize_);
    munmap(data_, mappedSize_);
  }
  data_ = nullptr;
  size_ = 0;
  mappedSize_ = 0;
}
