#include "wine/KeyIndex.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>

#include "text/CaseFolding.h"
#include "wine/HiveText.h"

namespace {

// Wine writes a key in about 200 bytes, with a name of a few dozen; a file of
// smaller keys makes the arrays grow.
constexpr uint64_t kBytesPerKey = 128;
constexpr uint64_t kBytesPerName = 4;

// The name that the escaped text of a path component stands for (see
// HiveText.h); the parser checked the text when it loaded the file.
std::u16string Unescaped(std::string_view text) {
  std::u16string name;
  for (size_t pos = 0; pos < text.size();) {
    const char c = text[pos++];
    name.push_back(c == '\\' ? ReadEscape(text, pos) : CodeUnit(c));
  }
  return name;
}

}  // namespace

KeyIndex::KeyIndex(uint64_t fileSize, const ValueSource& values)
    : values_(values),
      entries_(static_cast<size_t>(fileSize / kBytesPerKey) + 1),
      names_(static_cast<size_t>(fileSize / kBytesPerName) + 1) {
  entries_.Append(1);
}

void KeyIndex::CloseBelow(size_t depth) {
  while (open_.size() > depth) {
    entries_[open_.back()].subtreeEnd = static_cast<uint32_t>(entries_.Size());
    open_.pop_back();
  }
}

void KeyIndex::Open(std::string_view nameText, bool plain) {
  if (entries_.Size() >= UINT32_MAX || names_.Size() + nameText.size() > UINT32_MAX)
    throw std::bad_alloc();
  open_.push_back(static_cast<uint32_t>(entries_.Size()));
  Entry& entry = *entries_.Append(1);
  entry.nameAt = static_cast<uint32_t>(names_.Size());
  entry.nameLength = static_cast<uint32_t>(nameText.size());
  entry.plain = plain;
  names_.Append(nameText.data(), nameText.size());
}

void KeyIndex::SetBlock(FileRange block) {
  if (firstBlockStart_ == kNone) firstBlockStart_ = block.offset;
  Current().blockEnd = block.End();
}

FileRange KeyIndex::Block(uint32_t entry) const {
  uint64_t start = firstBlockStart_;
  for (uint32_t before = entry; before-- > 0;) {
    if (entries_[before].blockEnd != 0) {
      start = entries_[before].blockEnd;
      break;
    }
  }
  return {start, entries_[entry].blockEnd - start};
}

void KeyIndex::MarkLink() { Current().link = true; }

void KeyIndex::LoadRoot(RegistryKey& root) {
  CloseBelow(0);
  entries_[0].subtreeEnd = static_cast<uint32_t>(entries_.Size());
  Describe(root, 0);
  if (entries_.Size() > 1) root.DeferSubKeys(*this, 0);
}

std::vector<RegistryKey*> KeyIndex::MakeKeys(RegistryKey& root) const {
  Describe(root, 0);
  // The keys on the way to an entry, each with its entry.
  std::vector<std::pair<uint32_t, RegistryKey*>> way{{0, &root}};
  // Whether the subtree of the last key on the way ends before `entry`; the
  // root's and an open entry's have no end yet.
  auto endsBefore = [&](uint32_t entry) {
    const uint32_t end = entries_[way.back().first].subtreeEnd;
    return way.size() > 1 && end != 0 && end <= entry;
  };
  for (uint32_t entry = 1; entry < entries_.Size(); ++entry) {
    while (endsBefore(entry)) way.pop_back();
    way.emplace_back(entry, &AddKey(*way.back().second, entry));
  }
  while (endsBefore(static_cast<uint32_t>(entries_.Size()))) way.pop_back();
  std::vector<RegistryKey*> open;
  for (size_t i = 1; i < way.size(); ++i) open.push_back(way[i].second);
  return open;
}

void KeyIndex::Clear() {
  entries_ = BulkArray<Entry>(1);
  entries_.Append(1);
  names_ = BulkArray<char>(1);
  open_.clear();
  firstBlockStart_ = kNone;
}

void KeyIndex::Describe(RegistryKey& key, uint32_t entry) const {
  const Entry& described = entries_[entry];
  if (described.blockEnd != 0) key.AddBlock(Block(entry), values_);
  if (described.link) key.MarkLink();
}

RegistryKey& KeyIndex::AddKey(RegistryKey& parent, uint32_t entry) const {
  const Entry& added = entries_[entry];
  const std::string_view text(&names_[added.nameAt], added.nameLength);
  RegistryKey& key = added.plain ? parent.AddLoadedSubKey(text)
                                 : parent.AddLoadedSubKey(std::u16string_view(Unescaped(text)));
  Describe(key, entry);
  return key;
}

void KeyIndex::AddSubKeys(RegistryKey& key, uint32_t entry) const {
  for (uint32_t sub = entry + 1; sub < entries_[entry].subtreeEnd; sub = entries_[sub].subtreeEnd)
    AddSubKey(key, sub);
}

std::optional<uint32_t> KeyIndex::FindSubKey(uint32_t entry, std::u16string_view name) const {
  // The subkeys' entries are in name order, as Wine writes them.
  for (uint32_t sub = entry + 1; sub < entries_[entry].subtreeEnd; sub = entries_[sub].subtreeEnd) {
    const Entry& each = entries_[sub];
    const std::string_view text(&names_[each.nameAt], each.nameLength);
    const int order = each.plain ? CompareNameUnits(text, name)
                                 : CompareNameUnits(std::u16string_view(Unescaped(text)), name);
    if (order == 0) return sub;
    if (order > 0) break;
  }
  return std::nullopt;
}

RegistryKey& KeyIndex::AddSubKey(RegistryKey& key, uint32_t subEntry) const {
  // Also a key without subkeys, so that it knows its entry.
  RegistryKey& subKey = AddKey(key, subEntry);
  subKey.DeferSubKeys(*this, subEntry);
  return subKey;
}

FileRange KeyIndex::Subtree(uint32_t entry) const {
  // A key without a block comes right before the first key below it, which
  // has one; the last key of a subtree has one.
  uint32_t first = entry;
  while (entries_[first].blockEnd == 0) ++first;
  const uint64_t start = Block(first).offset;
  return {start, entries_[entries_[entry].subtreeEnd - 1].blockEnd - start};
}
