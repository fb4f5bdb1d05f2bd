// KeyArena is the memory of one tree of keys: the keys themselves, their
// lists of subkeys and their names, taken one after the other from large
// blocks of BulkMemory. Loading a hive makes hundreds of thousands of small
// objects; from the arena each costs a few instructions, they lie close
// together in the order the file has them, and the blocks come in huge pages,
// where one TLB entry covers 2 MB.
//
// Memory is given back only when the arena goes: what a deleted key or a list
// that grew leaves behind stays unused until then, which a registry whose
// changes are a few keys removed or added can afford. Under AddressSanitizer
// such memory, and what was never handed out, is marked unusable, so that a
// use of a deleted key is reported as it would be with memory of its own.
#ifndef QUOREL_PLATFORM_REGISTRY_KEY_ARENA_H_
#define QUOREL_PLATFORM_REGISTRY_KEY_ARENA_H_

#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <vector>

#include "registry/BulkMemory.h"

class KeyArena {
 public:
  KeyArena() = default;
  KeyArena(const KeyArena&) = delete;
  KeyArena& operator=(const KeyArena&) = delete;

  // Memory aligned for any object of the tree: on 8 bytes. Throws
  // std::bad_alloc.
  void* Allocate(size_t size);
  // Marks memory the tree no longer uses: AddressSanitizer reports any use of
  // it. The memory itself goes with the arena.
  void Release(const void* memory, size_t size) { ASAN_POISON_MEMORY_REGION(memory, size); }

  static constexpr size_t kAlignment = 8;

 private:
  std::vector<BulkMemory> blocks_;
  char* next_ = nullptr;
  char* end_ = nullptr;
};

#endif  // QUOREL_PLATFORM_REGISTRY_KEY_ARENA_H_
