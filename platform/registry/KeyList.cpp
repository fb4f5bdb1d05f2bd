/*
 * Shifts the pointers of the list in place and, when it is full, moves them to an array twice as
 * large.
 */
#include "registry/KeyList.h"

#include <cstring>
#include <new>

void KeyList::Insert(size_t index, RegistryKey* key, KeyArena& arena) {
  if (size_ == capacity_) {
    if (capacity_ > UINT32_MAX / 2) throw std::bad_alloc();
    uint32_t capacity = capacity_ == 0 ? 1 : capacity_ * 2;
    auto** keys = static_cast<RegistryKey**>(arena.Allocate(capacity * sizeof(RegistryKey*)));
    if (size_ > 0) memcpy(keys, keys_, size_ * sizeof(RegistryKey*));
    arena.Release(keys_, capacity_ * sizeof(RegistryKey*));
    keys_ = keys;
    capacity_ = capacity;
  }
  // With size 3 and index 1, two pointers move up one place; source and target overlap, so memcpy
  // would not do.
  memmove(keys_ + index + 1, keys_ + index, (size_ - index) * sizeof(RegistryKey*));
  keys_[index] = key;
  ++size_;
}

void KeyList::Erase(size_t index) {
  memmove(keys_ + index, keys_ + index + 1, (size_ - index - 1) * sizeof(RegistryKey*));
  --size_;
}
