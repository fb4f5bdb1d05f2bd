// KeyList is the list of a key's subkeys: an array of pointers in the tree's
// KeyArena that doubles when it is full. It takes 16 bytes in each key, where
// a std::vector with an allocator takes 32: for a hive of half a million keys
// that is 8 MB less to allocate and walk through.
#ifndef QUOREL_PLATFORM_REGISTRY_KEY_LIST_H_
#define QUOREL_PLATFORM_REGISTRY_KEY_LIST_H_

#include <cstddef>
#include <cstdint>

#include "registry/KeyArena.h"

class RegistryKey;

class KeyList {
 public:
  size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  RegistryKey* operator[](size_t index) const { return keys_[index]; }
  RegistryKey* Back() const { return keys_[size_ - 1]; }
  RegistryKey* const* begin() const { return keys_; }
  RegistryKey* const* end() const { return keys_ + size_; }

  // Puts `key` at `index`, moving those from there on one place up.
  void Insert(size_t index, RegistryKey* key, KeyArena& arena);
  void Replace(size_t index, RegistryKey* key) { keys_[index] = key; }
  void Erase(size_t index);

 private:
  RegistryKey** keys_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
};

#endif  // QUOREL_PLATFORM_REGISTRY_KEY_LIST_H_
