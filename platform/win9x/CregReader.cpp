/*
 * Checks a registry file's bytes and builds the tree of offsets that CregImage works from.
 * Reader's steps depend on the order in Read: the key area's size fixes where the data blocks
 * begin, the blocks fill records_, and each key entry except the root's then claims its record
 * from that table. Free space and key entries both add to stretches_, which is tested for overlaps
 * once the two are complete. The first problem found throws through Fail, so a tree comes back
 * only when every step has passed.
 */
#include "win9x/CregReader.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "win9x/CregBytes.h"
#include "win9x/CregLayout.h"
#include "PlatformError.h"

namespace creg {
namespace {

// The longest result is "0x", 16 digits and the NUL, 19 bytes in all.
std::string Hex(uint64_t number) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(number));
  return text;
}

// A used record found in a data block, until a key entry claims it.
struct Record {
  uint32_t offset = 0;
  // File offsets of the value entries, in record order.
  std::vector<uint32_t> values;
  bool claimed = false;
};

// A stretch of the key area (offsets from its start) and what it holds.
struct Stretch {
  uint32_t start;
  uint32_t size;
  const char* what;
};

// Good for one Read, which moves tree_ out. It only refers to the caller's bytes and file name, so
// both must outlive it.
class Reader {
 public:
  Reader(std::string_view bytes, const std::string& fileName)
      : bytes_(bytes), fileName_(fileName) {}

  CregTree Read() {
    ReadFileHeader();
    ReadKeyAreaHeader();
    ReadBlocks();
    ReadFreeEntries();
    ReadKeys();
    CheckKeyAreaOverlaps();
    return std::move(tree_);
  }

 private:
  void ReadFileHeader() {
    if (bytes_.size() < kFileHeaderSize)
      Fail("file header", 0, "the file is cut short (" + std::to_string(bytes_.size()) + " bytes)");
    if (bytes_.substr(0, 4) != "CREG")
      Fail("file header", 0, "no CREG signature: not a Windows 9x/Me registry file");
    if (ReadU32(bytes_, kFileVersionAt) != kFileVersion)
      Fail("file header", kFileVersionAt,
           "version " + Hex(ReadU32(bytes_, kFileVersionAt)) + " is not 1.0");
  }

  void ReadKeyAreaHeader() {
    if (bytes_.size() < uint64_t{kKeyAreaStart} + kKeyAreaHeaderSize)
      Fail("key area header", kKeyAreaStart, "the file is cut short");
    if (bytes_.substr(kKeyAreaStart, 4) != "RGKN")
      Fail("key area header", kKeyAreaStart, "no RGKN signature");
    areaSize_ = U32(kKeyAreaStart + kKeyAreaSizeAt);
    // The least is 32 + 28 = 60 bytes: the header and the root's entry.
    if (areaSize_ < kKeyAreaHeaderSize + kEntrySize)
      Fail("key area header", kKeyAreaStart, "size " + Hex(areaSize_) + " is too small");
    // Added in 64 bits because a 32-bit sum could wrap and pass: 0x20 + 0xFFFFFFF0 would come out
    // as 0x10.
    if (uint64_t{kKeyAreaStart} + areaSize_ > bytes_.size())
      Fail("key area header", kKeyAreaStart,
           "size " + Hex(areaSize_) + " runs past the end of the file (cut short?)");
    const uint32_t firstBlock = U32(kFirstBlockAt);
    if (firstBlock != kKeyAreaStart + areaSize_)
      Fail("file header", kFirstBlockAt,
           "first data block at " + Hex(firstBlock) + ", but the key area ends at " +
               Hex(kKeyAreaStart + areaSize_));
  }

  void ReadBlocks() {
    // Windows' records average about 250 bytes; fewer rehashes for large hives.
    records_.reserve(bytes_.size() / 256);
    const uint16_t count = ReadU16(bytes_, kBlockCountAt);
    uint64_t at = kKeyAreaStart + areaSize_;
    for (uint16_t number = 0; number < count; ++number) {
      const std::string place = "data block " + std::to_string(number);
      if (at + kBlockHeaderSize > bytes_.size())
        Fail(place, at, "the file ends inside it (cut short?)");
      if (bytes_.substr(at, 4) != "RGDB") Fail(place, at, "no RGDB signature");
      const uint32_t size = U32(at + kBlockSizeAt);
      if (size < kBlockHeaderSize) Fail(place, at, "size " + Hex(size) + " is too small");
      if (at + size > bytes_.size())
        Fail(place, at, "size " + Hex(size) + " runs past the end of the file (cut short?)");
      // Key entries name blocks by number, so the number has to match the block's place, which is
      // also its index in tree_.blocks.
      if (ReadU16(bytes_, at + kBlockNumberAt) != number)
        Fail(place, at, "numbered " + std::to_string(ReadU16(bytes_, at + kBlockNumberAt)));
      tree_.blocks.push_back(static_cast<uint32_t>(at));
      ReadRecords(number, static_cast<uint32_t>(at), size);
      at += size;
    }
    // The blocks must end exactly where the file does; bytes left over are refused, not ignored.
    if (at != bytes_.size())
      Fail("end of the data blocks", at,
           std::to_string(bytes_.size() - at) + " bytes follow the " + std::to_string(count) +
               " blocks the file header counts");
  }

  void ReadRecords(uint16_t number, uint32_t block, uint32_t blockSize) {
    const uint64_t end = uint64_t{block} + blockSize;
    std::unordered_map<uint32_t, bool> freeRecords;  // offset in block -> listed
    for (uint64_t at = block + kBlockHeaderSize; at < end;) {
      if (at + kSmallestRecord > end) Fail("record", at, "too small for its header");
      const uint32_t size = U32(at + kRecordSizeAt);
      // This also keeps the walk moving: a size of 0 would leave `at` where it is for ever.
      if (size < kSmallestRecord) Fail("record", at, "size " + std::to_string(size) + " is too small");
      if (at + size > end) Fail("record", at, "size " + Hex(size) + " runs past the end of its block");
      const uint16_t id = ReadU16(bytes_, at + kRecordIdAt);
      if (id == kNoId) {
        freeRecords[static_cast<uint32_t>(at - block)] = false;
      } else {
        ReadUsedRecord(number, static_cast<uint32_t>(at), size, id);
      }
      at += size;
    }
    uint32_t next = U32(block + kBlockFirstFreeAt);
    // Each free record may be linked once, so a list that loops is refused and the walk ends. Only
    // offsets found in the map are followed, which means the next link is read from a record
    // already known to fit. A free record that the list never reaches is accepted.
    while (next != kNone) {
      auto found = freeRecords.find(next);
      if (found == freeRecords.end() || found->second)
        Fail("free list of data block " + std::to_string(number), block,
             "links " + Hex(next) + ", which is no free record or is linked twice");
      found->second = true;
      next = U32(block + next + kRecordNextFreeAt);
    }
  }

  void ReadUsedRecord(uint16_t number, uint32_t at, uint32_t size, uint16_t id) {
    if (ReadU16(bytes_, at + kRecordBlockAt) != number)
      Fail("record", at, "says it is in block " +
                             std::to_string(ReadU16(bytes_, at + kRecordBlockAt)) +
                             ", but it is in block " + std::to_string(number));
    const uint32_t used = U32(at + kRecordUsedSizeAt);
    if (used > size)
      Fail("record", at, "used size " + std::to_string(used) + " exceeds its size " +
                             std::to_string(size));
    Record record{at, {}, false};
    const uint64_t end = uint64_t{at} + used;
    uint64_t pos = at + kRecordHeaderSize + ReadU16(bytes_, at + kRecordNameSizeAt);
    // A used size below the 20-byte header is refused here too, since pos already starts past the
    // header.
    if (pos > end) Fail("record", at, "its name runs past its used size");
    const uint16_t valueCount = ReadU16(bytes_, at + kRecordValueCountAt);
    for (uint16_t i = 0; i < valueCount; ++i) {
      // The value's header must fit before its two sizes can be read, so the order of these tests
      // matters.
      if (pos + kValueHeaderSize > end ||
          pos + kValueHeaderSize + ReadU16(bytes_, pos + kValueNameSizeAt) +
                  ReadU16(bytes_, pos + kValueDataSizeAt) > end)
        Fail("value " + std::to_string(i) + " of the record", at, "runs past its used size");
      record.values.push_back(static_cast<uint32_t>(pos));
      pos += kValueHeaderSize + ReadU16(bytes_, pos + kValueNameSizeAt) +
             ReadU16(bytes_, pos + kValueDataSizeAt);
    }
    // A 4-byte name and one value with a 3-byte name and 5 bytes of data need a used size of
    // exactly 20 + 4 + 12 + 3 + 5 = 44. AddValue puts a last value at the used size, so a gap
    // before it would hide that value from a reader stepping from one value to the next.
    if (pos != end)
      Fail("record", at, "used size " + std::to_string(used) + " does not match its " +
                             std::to_string(pos - at) + " bytes of name and values");
    if (!records_.emplace(RecordKey(number, id), std::move(record)).second)
      Fail("record", at, "id " + std::to_string(id) + " is used twice in block " +
                             std::to_string(number));
  }

  void ReadFreeEntries() {
    std::unordered_set<uint32_t> seen;
    for (uint32_t next = U32(kKeyAreaStart + kFirstFreeEntryAt); next != kNone;) {
      const uint64_t at = uint64_t{kKeyAreaStart} + next;
      // Links count from the key area's start, so one below 32 would point into the area's header.
      // The 12 bytes of the free block's header must fit before they are read.
      if (next < kKeyAreaHeaderSize || uint64_t{next} + kFreeHeaderSize > areaSize_)
        Fail("free list of the key area", at, "out of the key area");
      // Without this a list that leads back to itself would never end.
      if (!seen.insert(next).second) Fail("free list of the key area", at, "loops");
      if (U32(at) != kFreeFlag) Fail("free space in the key area", at, "not marked free");
      const uint32_t size = U32(at + kFreeSizeAt);
      if (size < kFreeHeaderSize || uint64_t{next} + size > areaSize_)
        Fail("free space in the key area", at, "size " + Hex(size) + " is out of range");
      stretches_.push_back({next, size, "free space"});
      next = U32(at + kFreeNextAt);
    }
  }

  void ReadKeys() {
    // One flag for each byte of the area, as an entry may start at any offset; CheckEntry tests
    // the range before it uses the offset as an index.
    entrySeen_.assign(areaSize_, false);
    const uint32_t root = U32(kKeyAreaStart + kRootEntryAt);
    CheckEntry(root);
    const uint32_t rootAt = kKeyAreaStart + root;
    // The root is stored with record offset 0, which the rest of the code must never read as a
    // record.
    if (ReadU16(bytes_, rootAt + kEntryIdAt) != kNoId)
      Fail("root key entry", rootAt, "names a record");
    tree_.keys.push_back(CregKey{rootAt, 0, 0, kNoKey, {}, {}, false});
    // tree_.keys is both result and work list: children are appended while the loop runs, so it
    // goes by index and copies the parent's entry offset, as a reference would not survive the
    // growth. A root with subkeys A and B, where A holds C, gives root 0, A 1, B 2, C 3. It ends
    // because CheckEntry refuses an entry reached before.
    for (size_t parent = 0; parent < tree_.keys.size(); ++parent) {
      const uint32_t parentEntry = tree_.keys[parent].entry;
      for (uint32_t child = U32(parentEntry + kEntryFirstChildAt); child != kNone;) {
        CheckEntry(child);
        const uint32_t at = kKeyAreaStart + child;
        if (U32(at + kEntryParentAt) != parentEntry - kKeyAreaStart)
          Fail("key entry", at, "its parent link " + Hex(U32(at + kEntryParentAt)) +
                                    " does not lead back to " + Hex(parentEntry - kKeyAreaStart));
        // The size before the push is the index the child is about to get, so these two lines
        // cannot be swapped.
        tree_.keys[parent].subkeys.push_back(tree_.keys.size());
        tree_.keys.push_back(KeyOf(at, parent));
        child = U32(at + kEntryNextSiblingAt);
      }
    }
  }

  // Checks that the entry `offset` (from the key area's start) lies in the
  // area, is in use and is reached for the first time.
  void CheckEntry(uint32_t offset) {
    const uint64_t at = uint64_t{kKeyAreaStart} + offset;
    if (offset < kKeyAreaHeaderSize || uint64_t{offset} + kEntrySize > areaSize_)
      Fail("key entry", at, "out of the key area");
    if (entrySeen_[offset])
      Fail("key entry", at, "reached twice: the key tree loops or shares a subkey");
    entrySeen_[offset] = true;
    if (U32(at + kEntryFlagAt) != kEntryInUse) Fail("key entry", at, "marked free");
    stretches_.push_back({offset, kEntrySize, "key entry"});
  }

  CregKey KeyOf(uint32_t at, size_t parent) {
    const uint16_t id = ReadU16(bytes_, at + kEntryIdAt);
    const uint16_t block = ReadU16(bytes_, at + kEntryBlockAt);
    if (id == kNoId) Fail("key entry", at, "names no record");
    auto found = records_.find(RecordKey(block, id));
    if (found == records_.end())
      Fail("key entry", at, "names record " + std::to_string(id) + " of block " +
                                std::to_string(block) + ", which does not exist");
    // Two keys sharing a record would both change when one is edited, and freeing one would take
    // the other's name and values.
    if (found->second.claimed) Fail("key entry", at, "names the record of another key");
    found->second.claimed = true;
    // The values are moved out, leaving the table's copy spent; the claimed flag keeps a second
    // key from getting that.
    return CregKey{at, found->second.offset, block, parent, {}, std::move(found->second.values),
                   false};
  }

  void CheckKeyAreaOverlaps() {
    std::sort(stretches_.begin(), stretches_.end(),
              [](const Stretch& a, const Stretch& b) { return a.start < b.start; });
    Stretch before{0, kKeyAreaHeaderSize, "the key area header"};
    // Once sorted by start, each stretch needs comparing only with the one before it. An entry at
    // 0x40 ends at 0x5C, so free space at 0x50 is refused and at 0x5C accepted. Gaps are allowed.
    // This catches entries that overlap in part, which entrySeen_ misses because it marks only
    // where they start.
    for (const Stretch& stretch : stretches_) {
      if (stretch.start < uint64_t{before.start} + before.size)
        Fail(stretch.what, kKeyAreaStart + stretch.start,
             std::string("overlaps ") + before.what + " at " + Hex(kKeyAreaStart + before.start));
      before = stretch;
    }
  }

  // Each number fills its own 16 bits, so no two pairs collide: block 2, id 5 gives 0x00020005.
  static uint32_t RecordKey(uint16_t block, uint16_t id) {
    return static_cast<uint32_t>(block) << 16 | id;
  }

  uint32_t U32(uint64_t at) const { return ReadU32(bytes_, at); }

  // Callers rely on this not returning: the code after a failed check reads bytes that the check
  // was there to vouch for.
  [[noreturn]] void Fail(const std::string& what, uint64_t at, const std::string& problem) const {
    throw PlatformError(fileName_ + ": " + what + " at " + Hex(at) + ": " + problem);
  }

  std::string_view bytes_;
  const std::string& fileName_;
  uint32_t areaSize_ = 0;
  std::unordered_map<uint32_t, Record> records_;  // by block number and id
  std::vector<Stretch> stretches_;
  std::vector<bool> entrySeen_;
  CregTree tree_;
};

}  // namespace

// The Reader lives only for this call, so the references it holds need last no longer.
CregTree ReadCregTree(std::string_view bytes, const std::string& fileName) {
  return Reader(bytes, fileName).Read();
}

}  // namespace creg
