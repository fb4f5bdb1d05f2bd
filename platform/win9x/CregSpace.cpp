/*
 * Takes and frees space by rewriting the registry file's bytes through singly linked free lists:
 * one for the key area, one in each data block. A walk keeps in linkAt the position of the field
 * that points at the current free space, so one write unlinks or replaces it, at the head or
 * further on. Taking an entry may grow the key area, which moves the data blocks; tree_ is
 * updated, but a record or block offset copied from it earlier is then stale. Taking a record may
 * append a block to both the bytes and tree_.
 */
#include "win9x/CregSpace.h"

#include <algorithm>
#include <vector>

#include "win9x/CregBytes.h"
#include "win9x/CregLayout.h"
#include "PlatformError.h"

namespace creg {
namespace {

// A new data block has room for a good number of keys, as Windows' blocks
// (20 to 60 KB) do.
constexpr uint32_t kNewBlockSize = 0x4000;

uint32_t RoundUp(uint32_t size, uint32_t unit) { return (size + unit - 1) / unit * unit; }

}  // namespace

uint32_t CregSpace::AreaSize() const { return ReadU32(bytes_, kKeyAreaStart + kKeyAreaSizeAt); }

// Takes the first listed space that can hold an entry. When none can, it grows the area and walks
// the list again from its head, since the new room may have joined a space already passed.
uint32_t CregSpace::TakeEntry() {
  for (;;) {
    uint32_t linkAt = kKeyAreaStart + kFirstFreeEntryAt;
    for (uint32_t free = ReadU32(bytes_, linkAt); free != kNone;) {
      const uint32_t at = kKeyAreaStart + free;
      const uint32_t size = ReadU32(bytes_, at + kFreeSizeAt);
      const uint32_t next = ReadU32(bytes_, at + kFreeNextAt);
      const uint32_t place = EntryPlaceIn(free, size);
      if (place != kNone) {
        // What is left after the entry stays listed if an entry fits in it;
        // the bytes skipped before it, if any, are left unlisted, as Windows
        // leaves those before a step boundary.
        const uint32_t rest = place + kEntrySize;
        const uint32_t restSize = free + size - rest;
        if (restSize >= kEntrySize) {
          WriteU32(bytes_, kKeyAreaStart + rest + kEntryFlagAt, kFreeFlag);
          WriteU32(bytes_, kKeyAreaStart + rest + kFreeSizeAt, restSize);
          WriteU32(bytes_, kKeyAreaStart + rest + kFreeNextAt, next);
          WriteU32(bytes_, linkAt, rest);
        } else {
          WriteU32(bytes_, linkAt, next);
        }
        return kKeyAreaStart + place;
      }
      linkAt = at + kFreeNextAt;
      free = next;
    }
    GrowKeyArea();
  }
}

uint32_t CregSpace::EntryPlaceIn(uint32_t start, uint32_t size) const {
  uint32_t place = start;
  // The next step boundary above place: with 4 KB steps, place 12280 gives 12288, so an entry
  // longer than 8 bytes moves there. A place already on 12288 gives 16384 and stays.
  const uint32_t boundary = (place / kKeyAreaUnit + 1) * kKeyAreaUnit;
  if (boundary >= kFirstUnitEnd && boundary < place + kEntrySize) place = boundary;
  const uint64_t end = uint64_t{place} + kEntrySize;
  if (end > uint64_t{start} + size || end > AreaSize() - kKeyAreaReservedTail) return kNone;
  return place;
}

// The new bytes go in after the last entry, so entry offsets hold and only what lies behind the
// area moves. Free-list offsets inside a data block count from the block's start and need no
// change.
void CregSpace::GrowKeyArea() {
  const uint32_t oldSize = AreaSize();
  bytes_.insert(kKeyAreaStart + oldSize, kKeyAreaUnit, '\0');
  WriteU32(bytes_, kKeyAreaStart + kKeyAreaSizeAt, oldSize + kKeyAreaUnit);
  WriteU32(bytes_, kFirstBlockAt, ReadU32(bytes_, kFirstBlockAt) + kKeyAreaUnit);

  // The free space at the old end takes the new step; else the step is new
  // free space at the end of the list.
  uint32_t linkAt = kKeyAreaStart + kFirstFreeEntryAt;
  for (uint32_t free = ReadU32(bytes_, linkAt); free != kNone;) {
    const uint32_t at = kKeyAreaStart + free;
    const uint32_t size = ReadU32(bytes_, at + kFreeSizeAt);
    if (free + size == oldSize) {
      WriteU32(bytes_, at + kFreeSizeAt, size + kKeyAreaUnit);
      // Zero marks the step as placed; a link field lies at or past kKeyAreaStart.
      linkAt = 0;
      break;
    }
    linkAt = at + kFreeNextAt;
    free = ReadU32(bytes_, linkAt);
  }
  if (linkAt != 0) {
    const uint32_t at = kKeyAreaStart + oldSize;
    WriteU32(bytes_, at + kEntryFlagAt, kFreeFlag);
    WriteU32(bytes_, at + kFreeSizeAt, kKeyAreaUnit);
    WriteU32(bytes_, at + kFreeNextAt, kNone);
    WriteU32(bytes_, linkAt, oldSize);
  }

  for (CregKey& key : tree_.keys) {
    // Record 0 marks the root as having no record and must stay 0.
    if (key.record != 0) key.record += kKeyAreaUnit;
    for (uint32_t& value : key.values) value += kKeyAreaUnit;
  }
  for (uint32_t& block : tree_.blocks) block += kKeyAreaUnit;
}

// Pushes the entry on the head of the list without joining it to free neighbours, so it has room
// for just one entry again. The list stores offsets from the area's start, hence the subtraction.
void CregSpace::FreeEntry(uint32_t entry) {
  WriteU32(bytes_, entry + kEntryFlagAt, kFreeFlag);
  WriteU32(bytes_, entry + kFreeSizeAt, kEntrySize);
  WriteU32(bytes_, entry + kFreeNextAt, ReadU32(bytes_, kKeyAreaStart + kFirstFreeEntryAt));
  WriteU32(bytes_, kKeyAreaStart + kFirstFreeEntryAt, entry - kKeyAreaStart);
}

RecordPlace CregSpace::TakeRecord(uint32_t size) {
  size = std::max(size, kSmallestRecord);
  RecordPlace place{};
  // The newest blocks first: the older ones are mostly full, and a hive that
  // grows by many keys would otherwise walk all of them for each record.
  for (size_t block = tree_.blocks.size(); block-- > 0;) {
    if (TakeRecordInBlock(static_cast<uint16_t>(block), size, place)) return place;
  }
  return AppendBlock(size);
}

bool CregSpace::TakeRecordInBlock(uint16_t block, uint32_t size, RecordPlace& place) {
  const uint32_t start = tree_.blocks[block];
  // The block's next id is only a hint: the records say which ids are free.
  if (ReadU16(bytes_, start + kBlockNextIdAt) >= kIdsPerBlock) return false;
  uint32_t linkAt = start + kBlockFirstFreeAt;
  for (uint32_t free = ReadU32(bytes_, linkAt); free != kNone;) {
    const uint32_t at = start + free;
    const uint32_t freeSize = ReadU32(bytes_, at + kRecordSizeAt);
    const uint32_t next = ReadU32(bytes_, at + kRecordNextFreeAt);
    if (freeSize >= size) {
      // Looked up before any write, so a block with all ids in use is left as it was.
      const uint16_t id = LowestFreeId(block);
      if (id >= kIdsPerBlock) return false;
      uint32_t recordSize = freeSize;
      // A leftover too small for a free record goes to the new record, which may then be larger
      // than asked. Otherwise 1000 free bytes split for 300 leave a free record of 700 at free +
      // 300.
      if (freeSize - size >= kSmallestFreeRecord) {
        recordSize = size;
        WriteFreeRecord(at + size, freeSize - size, next);
        WriteU32(bytes_, linkAt, free + size);
      } else {
        WriteU32(bytes_, linkAt, next);
      }
      WriteU32(bytes_, start + kBlockFreeTotalAt,
               ReadU32(bytes_, start + kBlockFreeTotalAt) - recordSize);
      WriteU32(bytes_, at + kRecordSizeAt, recordSize);
      WriteU16(bytes_, at + kRecordIdAt, id);
      WriteU16(bytes_, at + kRecordBlockAt, block);
      // Must follow the writes of size and id: UseId walks the block's records to find the next
      // free id.
      UseId(block, id);
      place = RecordPlace{at, block, id};
      return true;
    }
    linkAt = at + kRecordNextFreeAt;
    free = next;
  }
  return false;
}

RecordPlace CregSpace::AppendBlock(uint32_t size) {
  const size_t number = tree_.blocks.size();
  if (number >= kNoId) throw PlatformError("The registry file has no room for another data block");
  const uint32_t blockSize = std::max(RoundUp(kBlockHeaderSize + size, kBlockUnit), kNewBlockSize);
  uint32_t recordSize = size;
  uint32_t rest = blockSize - kBlockHeaderSize - size;
  if (rest < kSmallestFreeRecord) {
    recordSize += rest;
    rest = 0;
  }
  const uint32_t start = static_cast<uint32_t>(bytes_.size());
  bytes_.append(blockSize, '\0');
  bytes_.replace(start, 4, "RGDB");
  WriteU32(bytes_, start + kBlockSizeAt, blockSize);
  WriteU32(bytes_, start + kBlockFreeTotalAt, rest);
  WriteU16(bytes_, start + kBlockMarkerAt, kBlockMarkerValue);
  WriteU16(bytes_, start + kBlockNumberAt, static_cast<uint16_t>(number));
  WriteU32(bytes_, start + kBlockFirstFreeAt, rest ? kBlockHeaderSize + recordSize : kNone);
  WriteU16(bytes_, start + kBlockHighestIdAt, 0);
  WriteU16(bytes_, start + kBlockNextIdAt, 1);
  const uint32_t at = start + kBlockHeaderSize;
  WriteU32(bytes_, at + kRecordSizeAt, recordSize);
  WriteU16(bytes_, at + kRecordIdAt, 0);
  WriteU16(bytes_, at + kRecordBlockAt, static_cast<uint16_t>(number));
  if (rest) WriteFreeRecord(at + recordSize, rest, kNone);
  // tree_.blocks is indexed by block number, so the push must match the number written above.
  tree_.blocks.push_back(start);
  WriteU16(bytes_, kBlockCountAt, static_cast<uint16_t>(number + 1));
  return RecordPlace{at, static_cast<uint16_t>(number), 0};
}

void CregSpace::FreeRecord(uint16_t block, uint32_t record) {
  const uint32_t start = tree_.blocks[block];
  // Read first, as the next write wipes it. LowestFreeId walks free records too, so kNone must
  // read there as an id of kIdsPerBlock or more.
  const uint16_t id = ReadU16(bytes_, record + kRecordIdAt);
  WriteU32(bytes_, record + kRecordIdAt, kNone);
  WriteU32(bytes_, record + kRecordNextFreeAt, ReadU32(bytes_, start + kBlockFirstFreeAt));
  // Windows leaves the old name size and value count; libcreg would read
  // them as if the record were in use and fail when they no longer fit.
  WriteU32(bytes_, record + kRecordNameSizeAt, 0);
  WriteU32(bytes_, start + kBlockFirstFreeAt, record - start);
  WriteU32(bytes_, start + kBlockFreeTotalAt,
           ReadU32(bytes_, start + kBlockFreeTotalAt) + ReadU32(bytes_, record + kRecordSizeAt));
  // Keeps the next id at the lowest free one and reopens a full block: with next id 255, freeing
  // id 40 sets it to 40, and TakeRecordInBlock searches the block again.
  if (id < ReadU16(bytes_, start + kBlockNextIdAt)) WriteU16(bytes_, start + kBlockNextIdAt, id);
}

void CregSpace::WriteFreeRecord(uint32_t at, uint32_t size, uint32_t next) {
  WriteU32(bytes_, at + kRecordSizeAt, size);
  WriteU32(bytes_, at + kRecordIdAt, kNone);
  WriteU32(bytes_, at + kRecordNextFreeAt, next);
  WriteU32(bytes_, at + kRecordNameSizeAt, 0);
}

// Walks the block by record size, so the sizes must be nonzero and add up to the block's end. Ids
// 0, 1 and 3 in use give 2; with all in use the result is kIdsPerBlock.
uint16_t CregSpace::LowestFreeId(uint16_t block) const {
  const uint32_t start = tree_.blocks[block];
  const uint32_t end = start + ReadU32(bytes_, start + kBlockSizeAt);
  std::vector<bool> used(kIdsPerBlock, false);
  for (uint32_t at = start + kBlockHeaderSize; at < end; at += ReadU32(bytes_, at + kRecordSizeAt)) {
    const uint16_t id = ReadU16(bytes_, at + kRecordIdAt);
    if (id < kIdsPerBlock) used[id] = true;
  }
  return static_cast<uint16_t>(std::find(used.begin(), used.end(), false) - used.begin());
}

// The highest id only rises: taking 2 beside 0, 1 and 3 leaves it at 3 and makes the next id 4.
void CregSpace::UseId(uint16_t block, uint16_t id) {
  const uint32_t start = tree_.blocks[block];
  if (id > ReadU16(bytes_, start + kBlockHighestIdAt)) WriteU16(bytes_, start + kBlockHighestIdAt, id);
  WriteU16(bytes_, start + kBlockNextIdAt, LowestFreeId(block));
}

}  // namespace creg
