// Files the reader must refuse: each kind of damage to USER.DAT, and the
// message that names the file, the place and the problem.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "win9x/CregBytes.h"
#include "win9x/CregImage.h"
#include "win9x/CregLayout.h"
#include "support/CregTestFiles.h"
#include "PlatformError.h"
#include "support/TestFiles.h"

namespace {

using namespace creg;

// Takes 64 bits so that a sum past 32 bits would still print whole. Digits are lower case without
// padding, so zero gives 0x0; the longest result, 18 characters and the NUL, fits the 24 bytes.
std::string Hex(uint64_t number) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(number));
  return text;
}

// The file offset of data block `number`.
uint32_t Block(const std::string& bytes, int number) {
  // The walk starts at the offset in the file header and adds up block sizes, so block 0 needs no
  // step and block 2 adds the sizes of blocks 0 and 1. Nothing here checks bounds: the headers of
  // the earlier blocks must still be intact in `bytes`.
  uint32_t at = ReadU32(bytes, kFirstBlockAt);
  for (int i = 0; i < number; ++i) at += ReadU32(bytes, at + kBlockSizeAt);
  return at;
}

// Reads the count from the file header, so the answer stays the same after bytes are cut from or
// added to the end of the file.
int LastBlock(const std::string& bytes) { return ReadU16(bytes, kBlockCountAt) - 1; }

// Damages `bytes` (USER.DAT, indexed by `hive`) and returns the message that
// must follow "<file>: ".
using Damage = std::function<std::string(std::string& bytes, const CregImage& hive)>;

// The name becomes the last part of the test's name, so it must be unique and made of letters and
// digits.
struct BadFile {
  const char* name;
  Damage damage;
};

class CregBadFileTest : public testing::TestWithParam<BadFile> {};

// The intact file is parsed first, so that a damage can look up keys and records in `hive` while
// it edits a separate copy of the bytes. Offsets found in `hive` therefore hold for the copy too,
// as the damages overwrite bytes in place or change the file's end.
TEST_P(CregBadFileTest, IsRefusedWithThePlaceAndTheProblem) {
  const std::string path = Win9xDataPath("USER.DAT");
  const CregImage hive(ReadFile(path), path);
  std::string bytes = hive.Bytes();
  // This call does the damage as well as building the message, so it has to run before the image
  // is made from `bytes`.
  const std::string expected = "damaged.dat: " + GetParam().damage(bytes, hive);
  try {
    // Parsing happens in the constructor, which must throw; no key has to be asked for first.
    CregImage damaged(bytes, "damaged.dat");
    FAIL() << "a damaged file was read";
  } catch (const PlatformError& error) {
    // The whole text is compared, so a change of wording, of the reported offset or between hex
    // and decimal breaks the case.
    EXPECT_EQ(std::string(error.what()), expected);
  }
}

const char kLayout[] = ".DEFAULT\\keyboard layout";  // two subkeys, no values
const char kPreload[] = ".DEFAULT\\keyboard layout\\preload";  // one subkey
const char kInternational[] = ".DEFAULT\\Control Panel\\International";  // one value, one subkey

// The file offset of the key's entry in the key area. The lookup uses at(), so a misspelled path
// ends the test instead of giving offset 0.
uint32_t EntryOf(const CregImage& hive, const char* path) { return KeyPlaces(hive).at(path).entry; }
uint32_t RecordOf(const CregImage& hive, const char* path) { return KeyPlaces(hive).at(path).record; }
// Links between entries count from the start of the key area, not of the file. With the area at
// 0x20, an entry at file offset 0x420 is linked as 0x400.
uint32_t Relative(uint32_t entry) { return entry - kKeyAreaStart; }
// The result is relative to the key area, as stored; add kKeyAreaStart before reading or writing
// there.
uint32_t FreeHead(const std::string& bytes) { return ReadU32(bytes, kKeyAreaStart + kFirstFreeEntryAt); }

// Each row should break one rule and leave the checks that run earlier satisfied, because the
// reader stops at the first problem and the message is compared in full.
INSTANTIATE_TEST_SUITE_P(
    UserDat, CregBadFileTest,
    testing::Values(
        // The file header and the shape of the file.
        BadFile{"NoSignature", [](std::string& bytes, const CregImage&) {
                  bytes[0] = 'X';
                  return std::string("file header at 0x0: no CREG signature: not a Windows 9x/Me registry file");
                }},
        BadFile{"OtherVersion", [](std::string& bytes, const CregImage&) {
                  WriteU32(bytes, kFileVersionAt, 0x20000);
                  return std::string("file header at 0x4: version 0x20000 is not 1.0");
                }},
        BadFile{"CutInTheHeader", [](std::string& bytes, const CregImage&) {
                  // 20 bytes still hold the signature and the version but end before the key area
                  // at 0x20, so only the length can be the complaint.
                  bytes.resize(20);
                  return std::string("file header at 0x0: the file is cut short (20 bytes)");
                }},
        BadFile{"CutInTheKeyArea", [](std::string& bytes, const CregImage&) {
                  // The cut leaves the key area's header in place, so its size can still be read,
                  // both by the reader and for the message below.
                  bytes.resize(0x1000);
                  return "key area header at 0x20: size " +
                         Hex(ReadU32(bytes, kKeyAreaStart + kKeyAreaSizeAt)) +
                         " runs past the end of the file (cut short?)";
                }},
        BadFile{"CutInTheLastBlock", [](std::string& bytes, const CregImage&) {
                  const uint32_t last = Block(bytes, LastBlock(bytes));
                  // Only the tail of the last block goes. Its header stays, and the size in it now
                  // reaches 100 bytes past the end of the file.
                  bytes.resize(bytes.size() - 100);
                  return "data block " + std::to_string(LastBlock(bytes)) + " at " + Hex(last) +
                         ": size " + Hex(ReadU32(bytes, last + kBlockSizeAt)) +
                         " runs past the end of the file (cut short?)";
                }},
        BadFile{"CutBeforeTheLastBlock", [](std::string& bytes, const CregImage&) {
                  const uint32_t last = Block(bytes, LastBlock(bytes));
                  const std::string number = std::to_string(LastBlock(bytes));
                  // Eight bytes of the last block remain, too few for its header, which gives
                  // another message than a block whose size is readable but too large.
                  bytes.resize(last + 8);
                  return "data block " + number + " at " + Hex(last) +
                         ": the file ends inside it (cut short?)";
                }},
        BadFile{"BytesAfterTheLastBlock", [](std::string& bytes, const CregImage&) {
                  // Taken before the append: the old end of the file is where the last block ends,
                  // and that is the place the message names.
                  const size_t size = bytes.size();
                  bytes.append(16, '\0');
                  return "end of the data blocks at " + Hex(size) + ": 16 bytes follow the " +
                         std::to_string(LastBlock(bytes) + 1) + " blocks the file header counts";
                }},
        BadFile{"FirstBlockElsewhere", [](std::string& bytes, const CregImage&) {
                  const uint32_t first = ReadU32(bytes, kFirstBlockAt);
                  // The message gives the moved offset and the old one, which is also where the
                  // key area ends; the two must agree.
                  WriteU32(bytes, kFirstBlockAt, first + 0x1000);
                  return "file header at 0x8: first data block at " + Hex(first + 0x1000) +
                         ", but the key area ends at " + Hex(first);
                }},
        // Key area and data block headers.
        BadFile{"NoKeyAreaSignature", [](std::string& bytes, const CregImage&) {
                  // The second letter is changed, so a check of the first byte alone would not
                  // notice.
                  bytes[kKeyAreaStart + 1] = 'X';
                  return std::string("key area header at 0x20: no RGKN signature");
                }},
        BadFile{"BlockWithoutSignature", [](std::string& bytes, const CregImage&) {
                  // Finding block 1 needs only the file header and the size of block 0, so the
                  // same call still finds it after this damage.
                  bytes[Block(bytes, 1)] = 'X';
                  return "data block 1 at " + Hex(Block(bytes, 1)) + ": no RGDB signature";
                }},
        BadFile{"BlockNumberedWrongly", [](std::string& bytes, const CregImage&) {
                  // A block's stored number must equal its position in the file, here 1.
                  WriteU16(bytes, Block(bytes, 1) + kBlockNumberAt, 7);
                  return "data block 1 at " + Hex(Block(bytes, 1)) + ": numbered 7";
                }},
        // Records.
        BadFile{"RecordTooSmall", [](std::string& bytes, const CregImage&) {
                  const uint32_t record = Block(bytes, 0) + kBlockHeaderSize;
                  // The size is the record's first field. Eight bytes cannot even hold the
                  // record's own header.
                  WriteU32(bytes, record, 8);
                  return "record at " + Hex(record) + ": size 8 is too small";
                }},
        BadFile{"RecordPastItsBlock", [](std::string& bytes, const CregImage&) {
                  const uint32_t record = Block(bytes, 0) + kBlockHeaderSize;
                  // The record starts after the block's header, so giving it the size of the whole
                  // block makes it end exactly one block header too far.
                  const uint32_t size = ReadU32(bytes, Block(bytes, 0) + kBlockSizeAt);
                  WriteU32(bytes, record, size);
                  return "record at " + Hex(record) + ": size " + Hex(size) +
                         " runs past the end of its block";
                }},
        BadFile{"UsedSizeAboveTheSize", [](std::string& bytes, const CregImage& hive) {
                  const uint32_t record = RecordOf(hive, kInternational);
                  const uint32_t size = ReadU32(bytes, record);
                  // Four bytes more than the record has: a size of 100 would get a used size of
                  // 104. Both numbers are decimal in the message.
                  WriteU32(bytes, record + kRecordUsedSizeAt, size + 4);
                  return "record at " + Hex(record) + ": used size " + std::to_string(size + 4) +
                         " exceeds its size " + std::to_string(size);
                }},
        BadFile{"NamePastTheUsedSize", [](std::string& bytes, const CregImage& hive) {
                  const uint32_t record = RecordOf(hive, kLayout);
                  // This key has no values, so its used size covers the header and the 15 letters
                  // of its name, far less than a name of 200 needs.
                  WriteU16(bytes, record + kRecordNameSizeAt, 200);
                  return "record at " + Hex(record) + ": its name runs past its used size";
                }},
        BadFile{"ValuePastTheUsedSize", [](std::string& bytes, const CregImage& hive) {
                  // The value's offset is one in the file, so it can be written through directly.
                  // The message names the record and the value's index instead.
                  const uint32_t value = hive.Value(FindKey(hive, kInternational), 0).offset;
                  WriteU16(bytes, value + kValueDataSizeAt, 1000);
                  return "value 0 of the record at " + Hex(RecordOf(hive, kInternational)) +
                         ": runs past its used size";
                }},
        BadFile{"UsedSizeBeyondTheValues", [](std::string& bytes, const CregImage& hive) {
                  const uint32_t record = RecordOf(hive, kInternational);
                  // With no values counted, only the header and the 13 letters of "International"
                  // are accounted for. The used size, left as it was, is now too large: it must
                  // match exactly, not merely be enough.
                  WriteU16(bytes, record + kRecordValueCountAt, 0);
                  return "record at " + Hex(record) + ": used size " +
                         std::to_string(ReadU32(bytes, record + kRecordUsedSizeAt)) +
                         " does not match its " + std::to_string(kRecordHeaderSize + 13) +
                         " bytes of name and values";
                }},
        BadFile{"IdTwiceInABlock", [](std::string& bytes, const CregImage& hive) {
                  // The parent's record comes first in the block.
                  const uint32_t first = RecordOf(hive, kLayout);
                  const uint32_t second = RecordOf(hive, kPreload);
                  const uint16_t id = ReadU16(bytes, first + kRecordIdAt);
                  // Ids must be unique within a block. The later record gets the earlier one's id,
                  // so the later one is reported.
                  WriteU16(bytes, second + kRecordIdAt, id);
                  return "record at " + Hex(second) + ": id " + std::to_string(id) +
                         " is used twice in block 0";
                }},
        BadFile{"FreeRecordListLinksAUsedRecord", [](std::string& bytes, const CregImage& hive) {
                  const uint32_t block = Block(bytes, 0);
                  // Links in a block's free list count from the start of the block, so the
                  // record's file offset is converted. The message gives the block in file offsets
                  // and the link as stored.
                  const uint32_t record = RecordOf(hive, kLayout) - block;
                  WriteU32(bytes, block + kBlockFirstFreeAt, record);
                  return "free list of data block 0 at " + Hex(block) + ": links " + Hex(record) +
                         ", which is no free record or is linked twice";
                }},
        // The key tree.
        BadFile{"EntryOutOfTheArea", [](std::string& bytes, const CregImage& hive) {
                  // The bad link sits in the parent, but the message names the place it leads to.
                  // With the area at 0x20 that is 0x80000010, added in 64 bits.
                  WriteU32(bytes, EntryOf(hive, kLayout) + kEntryFirstChildAt, 0x7FFFFFF0);
                  return "key entry at " + Hex(kKeyAreaStart + 0x7FFFFFF0ull) + ": out of the key area";
                }},
        BadFile{"EntryMarkedFree", [](std::string& bytes, const CregImage& hive) {
                  // The entry is still linked from its parent, so the walk through the tree meets
                  // a free mark where a key should be.
                  WriteU32(bytes, EntryOf(hive, kPreload), kFreeFlag);
                  return "key entry at " + Hex(EntryOf(hive, kPreload)) + ": marked free";
                }},
        BadFile{"ParentLinkElsewhere", [](std::string& bytes, const CregImage& hive) {
                  // The message shows the link as stored, and the real parent relative to the key
                  // area, so that the two can be compared.
                  WriteU32(bytes, EntryOf(hive, kPreload) + kEntryParentAt, 0x1234);
                  return "key entry at " + Hex(EntryOf(hive, kPreload)) + ": its parent link 0x1234" +
                         " does not lead back to " + Hex(Relative(EntryOf(hive, kLayout)));
                }},
        BadFile{"SubkeyChainLoops", [](std::string& bytes, const CregImage& hive) {
                  const uint32_t entry = EntryOf(hive, kPreload);
                  // The entry becomes its own next sibling. Its parent link stays right, so only
                  // the count of visits can reveal the loop.
                  WriteU32(bytes, entry + kEntryNextSiblingAt, Relative(entry));
                  return "key entry at " + Hex(entry) +
                         ": reached twice: the key tree loops or shares a subkey";
                }},
        BadFile{"SubkeySharedWithAnotherKey", [](std::string& bytes, const CregImage& hive) {
                  const uint32_t leaf = EntryOf(hive, ".DEFAULT\\keyboard layout\\preload\\1");
                  // The leaf gets its own grandparent as a child. That key's parent link does not
                  // lead to the leaf either, so this case also fixes the order: a second visit is
                  // reported before a wrong parent link.
                  WriteU32(bytes, leaf + kEntryFirstChildAt, Relative(EntryOf(hive, kLayout)));
                  return "key entry at " + Hex(EntryOf(hive, kLayout)) +
                         ": reached twice: the key tree loops or shares a subkey";
                }},
        BadFile{"KeyWithoutRecord", [](std::string& bytes, const CregImage& hive) {
                  WriteU16(bytes, EntryOf(hive, kPreload) + kEntryIdAt, kNoId);
                  return "key entry at " + Hex(EntryOf(hive, kPreload)) + ": names no record";
                }},
        BadFile{"RecordMissing", [](std::string& bytes, const CregImage& hive) {
                  // Only the id changes; the entry still names block 0, where no record has the id
                  // 300.
                  WriteU16(bytes, EntryOf(hive, kPreload) + kEntryIdAt, 300);
                  return "key entry at " + Hex(EntryOf(hive, kPreload)) +
                         ": names record 300 of block 0, which does not exist";
                }},
        BadFile{"RecordOfAnotherKey", [](std::string& bytes, const CregImage& hive) {
                  const uint32_t parent = EntryOf(hive, kLayout);
                  const uint32_t child = EntryOf(hive, kPreload);
                  // The four bytes hold the id and the block number, which together name a record.
                  // The child now points to its parent's record, which exists but belongs to
                  // another key.
                  bytes.replace(child + kEntryIdAt, 4, bytes.substr(parent + kEntryIdAt, 4));
                  return "key entry at " + Hex(child) + ": names the record of another key";
                }},
        BadFile{"RootNamesARecord", [](std::string& bytes, const CregImage& hive) {
                  // The root is found under the empty path and must name no record. Zero is an
                  // ordinary id, not the mark for none.
                  WriteU16(bytes, EntryOf(hive, "") + kEntryIdAt, 0);
                  return "root key entry at " + Hex(EntryOf(hive, "")) +
                         ": names a record";
                }},
        // Free space in the key area.
        BadFile{"FreeSpaceNotMarkedFree", [](std::string& bytes, const CregImage&) {
                  const uint32_t head = kKeyAreaStart + FreeHead(bytes);
                  WriteU32(bytes, head, 0);
                  return "free space in the key area at " + Hex(head) + ": not marked free";
                }},
        BadFile{"FreeListLoops", [](std::string& bytes, const CregImage&) {
                  const uint32_t head = kKeyAreaStart + FreeHead(bytes);
                  // The first free block links to itself, with the relative offset that links use.
                  WriteU32(bytes, head + kFreeNextAt, FreeHead(bytes));
                  return "free list of the key area at " + Hex(head) + ": loops";
                }},
        BadFile{"FreeSpaceOverFreeSpace", [](std::string& bytes, const CregImage&) {
                  // A second block listed inside the first one.
                  const uint32_t head = kKeyAreaStart + FreeHead(bytes);
                  const uint32_t inner = head + kFreeHeaderSize;
                  // Saved before the head's link is overwritten, so that the inner block can carry
                  // on the old list and the overlap stays the only fault.
                  const uint32_t next = ReadU32(bytes, head + kFreeNextAt);
                  WriteU32(bytes, inner, kFreeFlag);
                  WriteU32(bytes, inner + kFreeSizeAt, kEntrySize);
                  WriteU32(bytes, inner + kFreeNextAt, next);
                  WriteU32(bytes, head + kFreeNextAt, Relative(inner));
                  return "free space at " + Hex(inner) + ": overlaps free space at " + Hex(head);
                }},
        BadFile{"KeyEntryInFreeSpace", [](std::string& bytes, const CregImage& hive) {
                  // The leaf "1", its parent's only subkey, moved into the
                  // free space at the end of the key area.
                  uint32_t tail = FreeHead(bytes);
                  // Follows the list to its last block, the one whose link is kNone. `tail` stays
                  // relative to the key area.
                  while (ReadU32(bytes, kKeyAreaStart + tail + kFreeNextAt) != kNone)
                    tail = ReadU32(bytes, kKeyAreaStart + tail + kFreeNextAt);
                  const uint32_t leaf = EntryOf(hive, ".DEFAULT\\keyboard layout\\preload\\1");
                  const uint32_t moved = kKeyAreaStart + tail + 56;
                  // The whole entry is copied, with its parent link and the record it names, so it
                  // is valid in itself. As an only subkey it has no sibling whose link needs
                  // changing.
                  bytes.replace(moved, kEntrySize, bytes.substr(leaf, kEntrySize));
                  WriteU32(bytes, EntryOf(hive, kPreload) + kEntryFirstChildAt, Relative(moved));
                  return "key entry at " + Hex(moved) + ": overlaps free space at " +
                         Hex(kKeyAreaStart + tail);
                }}),
    [](const testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

}  // namespace
