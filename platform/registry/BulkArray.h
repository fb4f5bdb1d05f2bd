// BulkArray is an array of plain values (copied as bytes) that grows at its
// end, in BulkMemory: for the hundreds of thousands of small records that
// loading a large hive makes, which in pages of 4 KB would cost a page fault
// each. Room it was given but did not use takes no memory; when it is full it
// moves to a block twice as large.
#ifndef QUOREL_PLATFORM_REGISTRY_BULK_ARRAY_H_
#define QUOREL_PLATFORM_REGISTRY_BULK_ARRAY_H_

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "registry/BulkMemory.h"

template <class T>
class BulkArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  // Room for `capacity` values before it first grows.
  explicit BulkArray(size_t capacity) { MoveTo(std::max<size_t>(capacity, 1)); }

  size_t Size() const { return size_; }
  T& operator[](size_t index) { return data_[index]; }
  const T& operator[](size_t index) const { return data_[index]; }

  // Adds `count` values at the end, as `T{}`, and returns the first. Throws
  // std::bad_alloc.
  T* Append(size_t count) {
    T* added = Grown(count);
    std::fill(added, added + count, T{});
    return added;
  }
  // Adds a copy of `count` values at the end.
  void Append(const T* values, size_t count) { std::copy(values, values + count, Grown(count)); }

 private:
  // Makes `count` more values part of the array and returns the first.
  T* Grown(size_t count) {
    if (count > capacity_ - size_) MoveTo(std::max(capacity_ * 2, size_ + count));
    size_ += count;
    return data_ + size_ - count;
  }
  void MoveTo(size_t capacity) {
    BulkMemory memory(capacity * sizeof(T));
    T* data = reinterpret_cast<T*>(memory.Data());
    std::copy(data_, data_ + size_, data);
    memory_ = std::move(memory);
    data_ = data;
    capacity_ = capacity;
  }

  BulkMemory memory_;
  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

#endif  // QUOREL_PLATFORM_REGISTRY_BULK_ARRAY_H_
