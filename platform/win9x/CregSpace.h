// CregSpace hands out and takes back the space of a registry file in place,
// as Windows does: key entries from the key area's free list, records from
// the data blocks' free lists, with each list, block header and file header
// field kept consistent. Nothing that stays in use moves, except that growing
// the key area (by one 4 KB step when its free list has no room) shifts the
// data blocks behind it; the tree's offsets follow.
//
// The key area's rules are kept: no entry crosses a 4 KB step past the first
// 8 KB, and the last 32 bytes of the area stay free (Debian's libcreg cannot
// read entries there). Each data block hands out at most 255 ids.
#ifndef QUOREL_PLATFORM_WIN9X_CREG_SPACE_H_
#define QUOREL_PLATFORM_WIN9X_CREG_SPACE_H_

#include <cstdint>
#include <string>

#include "win9x/CregTree.h"

namespace creg {

// Where a new record went: its file offset, its block and its id there.
struct RecordPlace {
  uint32_t offset;
  uint16_t block;
  uint16_t id;
};

class CregSpace {
 public:
  CregSpace(std::string& bytes, CregTree& tree) : bytes_(bytes), tree_(tree) {}

  // The file offset of a new key entry, whose bytes the caller writes.
  uint32_t TakeEntry();
  // Puts the key entry at file offset `entry` on the free list.
  void FreeEntry(uint32_t entry);

  // A new record of at least `size` bytes, with its size, id and block
  // written; the rest of its header and content are the caller's.
  RecordPlace TakeRecord(uint32_t size);
  // Puts the used record at file offset `record` of block `block` on its
  // block's free list.
  void FreeRecord(uint16_t block, uint32_t record);

 private:
  uint32_t AreaSize() const;
  // The entry offset (from the area's start) that the free space at
  // `start`, of `size` bytes, can give, or kNone.
  uint32_t EntryPlaceIn(uint32_t start, uint32_t size) const;
  void GrowKeyArea();
  bool TakeRecordInBlock(uint16_t block, uint32_t size, RecordPlace& place);
  RecordPlace AppendBlock(uint32_t size);
  // Writes a free record's header at file offset `at`.
  void WriteFreeRecord(uint32_t at, uint32_t size, uint32_t next);
  // The lowest id no record of the block uses.
  uint16_t LowestFreeId(uint16_t block) const;
  void UseId(uint16_t block, uint16_t id);

  std::string& bytes_;
  CregTree& tree_;
};

}  // namespace creg

#endif  // QUOREL_PLATFORM_WIN9X_CREG_SPACE_H_
