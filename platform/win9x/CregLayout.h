// The byte layout of a Windows 95/98/Me registry file ("CREG"), as offsets
// and fixed values. All integers are little-endian.
//
// The file is a 32-byte header, the key tree (RGKN area, at kKeyAreaStart),
// then data blocks (RGDB) back to back up to the end of the file. Offsets
// inside the key area count from its start; offsets of data records count
// from their block's start.
#ifndef QUOREL_PLATFORM_WIN9X_CREG_LAYOUT_H_
#define QUOREL_PLATFORM_WIN9X_CREG_LAYOUT_H_

#include <cstdint>

namespace creg {

// A link or number that says "none".
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint16_t kNoId = 0xFFFF;

// File header.
constexpr uint32_t kFileHeaderSize = 32;
constexpr uint32_t kFileVersion = 0x00010000;
constexpr uint32_t kFileVersionAt = 4;
constexpr uint32_t kFirstBlockAt = 8;    // file offset of the first data block
constexpr uint32_t kBlockCountAt = 16;   // u16

// Key area: header.
constexpr uint32_t kKeyAreaStart = kFileHeaderSize;
constexpr uint32_t kKeyAreaHeaderSize = 32;
constexpr uint32_t kKeyAreaSizeAt = 4;   // the whole area, header included
constexpr uint32_t kRootEntryAt = 8;
constexpr uint32_t kFirstFreeEntryAt = 12;
// The area grows in steps of this size, and no key entry crosses a multiple
// of it past the first two steps.
constexpr uint32_t kKeyAreaUnit = 0x1000;
constexpr uint32_t kFirstUnitEnd = 0x2000;
// The end of the area that Debian's libcreg cannot read entries in.
constexpr uint32_t kKeyAreaReservedTail = 32;

// Key entry, one per key (and one for the root, which has no record).
constexpr uint32_t kEntrySize = 28;
constexpr uint32_t kEntryFlagAt = 0;      // kEntryInUse or kFreeFlag
constexpr uint32_t kEntryHashAt = 4;
constexpr uint32_t kEntryStaleAt = 8;
constexpr uint32_t kEntryParentAt = 12;
constexpr uint32_t kEntryFirstChildAt = 16;
constexpr uint32_t kEntryNextSiblingAt = 20;
constexpr uint32_t kEntryIdAt = 24;       // u16: the record's id in its block
constexpr uint32_t kEntryBlockAt = 26;    // u16: the block's number
constexpr uint32_t kEntryInUse = 0;
// Free space in the key area: flag, size, next free block.
constexpr uint32_t kFreeFlag = 0x80000000;
constexpr uint32_t kFreeSizeAt = 4;
constexpr uint32_t kFreeNextAt = 8;
constexpr uint32_t kFreeHeaderSize = 12;

// Data block header.
constexpr uint32_t kBlockHeaderSize = 32;
constexpr uint32_t kBlockSizeAt = 4;
constexpr uint32_t kBlockFreeTotalAt = 8;
constexpr uint32_t kBlockNumberAt = 14;      // u16
constexpr uint32_t kBlockFirstFreeAt = 16;
constexpr uint32_t kBlockHighestIdAt = 20;   // u16
constexpr uint32_t kBlockNextIdAt = 22;      // u16: lowest id not in use
constexpr uint32_t kBlockUnit = 0x1000;
constexpr uint16_t kBlockMarkerValue = 8;    // u16 at +12 of every block seen
constexpr uint32_t kBlockMarkerAt = 12;
// Ids handed out per block: the files seen use at most 0..254.
constexpr uint16_t kIdsPerBlock = 255;

// Data record: a key's name and values, or free space.
constexpr uint32_t kRecordSizeAt = 0;
constexpr uint32_t kRecordIdAt = 4;          // u16, kNoId when free
constexpr uint32_t kRecordBlockAt = 6;       // u16
constexpr uint32_t kRecordUsedSizeAt = 8;    // in a free record: next free
constexpr uint32_t kRecordNextFreeAt = 8;
constexpr uint32_t kRecordNameSizeAt = 12;   // u16
constexpr uint32_t kRecordValueCountAt = 14; // u16
constexpr uint32_t kRecordZeroAt = 16;
constexpr uint32_t kRecordHeaderSize = 20;
// Libcreg refuses smaller records; the smallest free one seen has 24 bytes.
constexpr uint32_t kSmallestRecord = 20;
constexpr uint32_t kSmallestFreeRecord = 24;

// Value entry inside a record: header, then name, then data.
constexpr uint32_t kValueTypeAt = 0;
constexpr uint32_t kValueLeftoverAt = 4;      // readers ignore it
constexpr uint32_t kValueNameSizeAt = 8;     // u16
constexpr uint32_t kValueDataSizeAt = 10;    // u16
constexpr uint32_t kValueHeaderSize = 12;

constexpr uint32_t kMaxNameOrDataSize = 0xFFFF;

}  // namespace creg

#endif  // QUOREL_PLATFORM_WIN9X_CREG_LAYOUT_H_
