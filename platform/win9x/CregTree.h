// CregTree is the index of a registry file's bytes that the reader builds:
// where each key's entry, record and values are, and how the keys hang
// together. It holds no names or data; those stay in the bytes.
#ifndef QUOREL_PLATFORM_WIN9X_CREG_TREE_H_
#define QUOREL_PLATFORM_WIN9X_CREG_TREE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace creg {

constexpr size_t kNoKey = static_cast<size_t>(-1);

struct CregKey {
  uint32_t entry = 0;           // file offset of its key entry
  uint32_t record = 0;          // file offset of its data record; 0 for the root
  uint16_t block = 0;           // number of the record's data block
  size_t parent = kNoKey;       // index in CregTree::keys
  std::vector<size_t> subkeys;  // indexes in CregTree::keys, in chain order
  std::vector<uint32_t> values; // file offsets of its value entries, in order
  bool removed = false;
};

struct CregTree {
  // The root first; a removed key keeps its place, so indexes stay valid.
  std::vector<CregKey> keys;
  // File offset of each data block, by block number.
  std::vector<uint32_t> blocks;
};

}  // namespace creg

#endif  // QUOREL_PLATFORM_WIN9X_CREG_TREE_H_
