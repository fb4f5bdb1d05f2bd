/*
 * Answers queries and applies edits on two things kept in step: the file's bytes and a tree of
 * offsets into them. A lookup goes from a key's index to an offset and returns views into bytes_,
 * which a later edit may shift or invalidate. An edit takes or frees space through CregSpace,
 * patches links and sizes in the bytes and makes the same change in the tree. The tree is built
 * once, in the constructor, so an edit that changed only one of the two would leave every later
 * call working from wrong offsets.
 */
#include "win9x/CregImage.h"

#include <algorithm>
#include <cstring>

#include "win9x/CregBytes.h"
#include "win9x/CregLayout.h"
#include "win9x/CregReader.h"
#include "win9x/CregSpace.h"
#include "PlatformError.h"

using namespace creg;

namespace {

// The key entry's name hash: the sum of the name's bytes, ASCII letters in
// upper case; bytes from 0x80 on are left out, as Windows does.
uint32_t NameHash(std::string_view name) {
  uint32_t hash = 0;
  for (char c : name) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte >= 0x80) continue;
    // "Run" and "RUN" both give 0x52 + 0x55 + 0x4E = 0xF5.
    hash += (byte >= 'a' && byte <= 'z') ? byte - ('a' - 'A') : byte;
  }
  return hash;
}

}  // namespace

// Members are initialised in the order they are declared, so tree_ must stay declared after bytes_
// and fileName_, which it is built from.
CregImage::CregImage(std::string bytes, std::string fileName)
    : bytes_(std::move(bytes)), fileName_(std::move(fileName)),
      tree_(ReadCregTree(bytes_, fileName_)) {}

std::string_view CregImage::Name(KeyIndex key) const {
  // The tree gives the root a record offset of 0, so going on would read the file header as a
  // record.
  if (key == kRoot) return {};
  const uint32_t record = tree_.keys[key].record;
  return std::string_view(bytes_).substr(record + kRecordHeaderSize,
                                         ReadU16(bytes_, record + kRecordNameSizeAt));
}

CregImage::KeyIndex CregImage::FindSubKey(KeyIndex parent, std::string_view name) const {
  for (KeyIndex subkey : SubKeys(parent)) {
    if (Name(subkey) == name) return subkey;
  }
  return kNoKey;
}

// `index` must be below ValueCount(key); it is not checked. The data begins right after the name,
// with no padding.
CregValue CregImage::Value(KeyIndex key, size_t index) const {
  const uint32_t at = tree_.keys[key].values[index];
  const uint16_t nameSize = ReadU16(bytes_, at + kValueNameSizeAt);
  const std::string_view bytes(bytes_);
  return CregValue{bytes.substr(at + kValueHeaderSize, nameSize), ReadU32(bytes_, at + kValueTypeAt),
                   bytes.substr(at + kValueHeaderSize + nameSize, ReadU16(bytes_, at + kValueDataSizeAt)),
                   at};
}

void CregImage::DeleteKey(KeyIndex key) {
  if (key == kRoot) throw PlatformError(fileName_ + ": the root key cannot be removed");
  CregKey& removed = tree_.keys[key];
  CregKey& parent = tree_.keys[removed.parent];
  // Whatever led to this key must now lead to its next sibling, read here before the entry is
  // freed. In a chain A, B, C, removing B writes C's link into A's entry; removing A writes B's
  // link into the parent's first-child field.
  const uint32_t next = ReadU32(bytes_, removed.entry + kEntryNextSiblingAt);
  auto place = std::find(parent.subkeys.begin(), parent.subkeys.end(), key);
  const uint32_t linkAt = place == parent.subkeys.begin()
                              ? parent.entry + kEntryFirstChildAt
                              : tree_.keys[*(place - 1)].entry + kEntryNextSiblingAt;
  WriteU32(bytes_, linkAt, next);
  parent.subkeys.erase(place);

  CregSpace space(bytes_, tree_);
  // Walks the whole subtree with a stack of indices. A key's subkeys are pushed before its own
  // list is cleared, or they would never be freed.
  std::vector<KeyIndex> pending{key};
  while (!pending.empty()) {
    CregKey& gone = tree_.keys[pending.back()];
    pending.pop_back();
    pending.insert(pending.end(), gone.subkeys.begin(), gone.subkeys.end());
    space.FreeEntry(gone.entry);
    space.FreeRecord(gone.block, gone.record);
    // The slot stays in tree_.keys, because erasing it would shift the indices of the keys after
    // it.
    gone.removed = true;
    gone.subkeys.clear();
    gone.values.clear();
  }
}

void CregImage::DeleteValue(KeyIndex key, size_t index) {
  CregKey& owner = tree_.keys[key];
  const uint32_t at = owner.values[index];
  // Must be worked out before the move below overwrites the value's header. A 3-byte name with 4
  // bytes of data gives 12 + 3 + 4 = 19, which is also what the offsets of the later values lose.
  const uint32_t length = kValueHeaderSize + ReadU16(bytes_, at + kValueNameSizeAt) +
                          ReadU16(bytes_, at + kValueDataSizeAt);
  const uint32_t used = ReadU32(bytes_, owner.record + kRecordUsedSizeAt);
  const uint32_t usedEnd = owner.record + used;
  // The bytes left behind at the end stay as they were: slack, as Windows
  // leaves it.
  std::memmove(&bytes_[at], &bytes_[at + length], usedEnd - at - length);
  // Only the used size shrinks; the record's own size stays, so AddValue can use the room again.
  WriteU32(bytes_, owner.record + kRecordUsedSizeAt, used - length);
  WriteU16(bytes_, owner.record + kRecordValueCountAt,
           static_cast<uint16_t>(ReadU16(bytes_, owner.record + kRecordValueCountAt) - 1));
  owner.values.erase(owner.values.begin() + static_cast<std::ptrdiff_t>(index));
  for (size_t i = index; i < owner.values.size(); ++i) owner.values[i] -= length;
}

// `name` must not be a view into this hive's bytes, since taking space can move them before the
// name is copied.
CregImage::KeyIndex CregImage::AddKey(KeyIndex parent, std::string_view name, size_t position) {
  if (name.empty() || name.size() > kMaxNameOrDataSize || name.find('\\') != name.npos)
    throw PlatformError(fileName_ + ": \"" + std::string(name.substr(0, 80)) +
                        "\" cannot name a key");
  CregSpace space(bytes_, tree_);
  // The entry first: growing the key area moves the records.
  const uint32_t entry = space.TakeEntry();
  const uint32_t nameSize = static_cast<uint32_t>(name.size());
  const RecordPlace record = space.TakeRecord(kRecordHeaderSize + nameSize);
  WriteU32(bytes_, record.offset + kRecordUsedSizeAt, kRecordHeaderSize + nameSize);
  WriteU16(bytes_, record.offset + kRecordNameSizeAt, static_cast<uint16_t>(nameSize));
  WriteU16(bytes_, record.offset + kRecordValueCountAt, 0);
  WriteU32(bytes_, record.offset + kRecordZeroAt, 0);
  // Replaces as many bytes as it writes, so the string keeps its length and later offsets still
  // hold.
  bytes_.replace(record.offset + kRecordHeaderSize, nameSize, name);

  CregKey& parentKey = tree_.keys[parent];
  WriteU32(bytes_, entry + kEntryFlagAt, kEntryInUse);
  WriteU32(bytes_, entry + kEntryHashAt, NameHash(name));
  WriteU32(bytes_, entry + kEntryStaleAt, kNone);
  // The tree keeps file offsets but links count from the key area's start: a parent at 0x60 is
  // stored as 0x40.
  WriteU32(bytes_, entry + kEntryParentAt, parentKey.entry - kKeyAreaStart);
  WriteU32(bytes_, entry + kEntryFirstChildAt, kNone);
  WriteU32(bytes_, entry + kEntryNextSiblingAt, kNone);
  WriteU16(bytes_, entry + kEntryIdAt, record.id);
  WriteU16(bytes_, entry + kEntryBlockAt, record.block);
  // Linked into the chain between the siblings before and after it.
  const size_t place = std::min(position, parentKey.subkeys.size());
  const uint32_t linkAt = place == 0 ? parentKey.entry + kEntryFirstChildAt
                                     : tree_.keys[parentKey.subkeys[place - 1]].entry + kEntryNextSiblingAt;
  if (place < parentKey.subkeys.size())
    WriteU32(bytes_, entry + kEntryNextSiblingAt, tree_.keys[parentKey.subkeys[place]].entry - kKeyAreaStart);
  WriteU32(bytes_, linkAt, entry - kKeyAreaStart);

  const KeyIndex added = tree_.keys.size();
  parentKey.subkeys.insert(parentKey.subkeys.begin() + static_cast<std::ptrdiff_t>(place), added);
  // May reallocate tree_.keys and leave parentKey dangling, so the parent's list is updated before
  // it.
  tree_.keys.push_back(CregKey{entry, record.offset, record.block, parent, {}, {}, false});
  return added;
}

void CregImage::AddValue(KeyIndex key, std::string_view name, uint32_t type, std::string_view data,
                         size_t position) {
  if (key == kRoot) throw PlatformError(fileName_ + ": the root key holds no values");
  if (name.size() > kMaxNameOrDataSize || data.size() > kMaxNameOrDataSize)
    throw PlatformError(fileName_ + ": value \"" + std::string(name.substr(0, 80)) +
                        "\" is too long for a Windows 9x registry");
  CregKey& owner = tree_.keys[key];
  // The record keeps its value count in a u16.
  if (owner.values.size() >= kMaxNameOrDataSize)
    throw PlatformError(fileName_ + ": key \"" + std::string(Name(key)) + "\" has no room for more values");
  const uint32_t length = static_cast<uint32_t>(kValueHeaderSize + name.size() + data.size());
  const uint32_t used = ReadU32(bytes_, owner.record + kRecordUsedSizeAt);
  if (ReadU32(bytes_, owner.record + kRecordSizeAt) - used < length) {
    // Moved whole to a record with room, under a new id; the old one is freed.
    CregSpace space(bytes_, tree_);
    const RecordPlace moved = space.TakeRecord(used + length);
    // The copy starts at the used size, so the new record keeps the size, id and block number in
    // its first 8 bytes.
    std::memcpy(&bytes_[moved.offset + kRecordUsedSizeAt], &bytes_[owner.record + kRecordUsedSizeAt],
                used - kRecordUsedSizeAt);
    space.FreeRecord(owner.block, owner.record);
    WriteU16(bytes_, owner.entry + kEntryIdAt, moved.id);
    WriteU16(bytes_, owner.entry + kEntryBlockAt, moved.block);
    // Each value keeps its distance from the record's start: one at 0x5030 in a record moved from
    // 0x5000 to 0x7000 ends up at 0x7030. This needs the old owner.record, so it comes before the
    // assignment below.
    for (uint32_t& value : owner.values) value = value - owner.record + moved.offset;
    owner.record = moved.offset;
    owner.block = moved.block;
  }
  // Where the value at `position` begins; those from there on move along.
  const size_t place = std::min(position, owner.values.size());
  const uint32_t at = place < owner.values.size() ? owner.values[place] : owner.record + used;
  std::memmove(&bytes_[at + length], &bytes_[at], owner.record + used - at);
  // The value that stood at `place` moves too, as the new one takes over its offset.
  for (size_t i = place; i < owner.values.size(); ++i) owner.values[i] += length;
  WriteU32(bytes_, at + kValueTypeAt, type);
  WriteU32(bytes_, at + kValueLeftoverAt, 0);
  WriteU16(bytes_, at + kValueNameSizeAt, static_cast<uint16_t>(name.size()));
  WriteU16(bytes_, at + kValueDataSizeAt, static_cast<uint16_t>(data.size()));
  bytes_.replace(at + kValueHeaderSize, name.size(), name);
  bytes_.replace(at + kValueHeaderSize + name.size(), data.size(), data);
  WriteU32(bytes_, owner.record + kRecordUsedSizeAt, used + length);
  // The + 1 counts the new value, which joins owner.values only on the next line.
  WriteU16(bytes_, owner.record + kRecordValueCountAt, static_cast<uint16_t>(owner.values.size() + 1));
  owner.values.insert(owner.values.begin() + static_cast<std::ptrdiff_t>(place), at);
}
