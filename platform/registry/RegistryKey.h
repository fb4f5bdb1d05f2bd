// RegistryKey is one key of an in-memory registry hive: a name, subkeys and
// typed values, stored as Windows stores them (names in UTF-16, value data as
// raw bytes with a type number). Subkeys and values are kept in enumeration
// order: by name as Wine has it (see text/CaseFolding.h), or, in a hive that
// keeps file order, in the order they were loaded or added, as Windows 9x
// enumerates its registry files. Either way names are found without regard
// to letter case and keep the spelling they were first stored with.
//
// A key owns its subkeys. Deleting a subkey destroys its whole subtree. The
// keys of a tree live in the KeyArena of its root. A key loaded from a file
// may make its subkeys only when they are first asked for (see
// SubKeySource): one found by name alone, the others when they are listed,
// counted or changed; until then it has none that changed.
//
// A key loaded from a hive file stays close to the file, so that a large hive
// stays small in memory and a key nobody changed is written back byte for
// byte: it knows its blocks, the ranges of the file that hold it, and its
// values are read from the blocks by the format's ValueSource only when they
// are first asked for; blocks that cannot be read throw PlatformError then. A
// plain ASCII name is kept as the file spells it, one byte a character. A key also knows whether its values or its list of subkeys changed
// since it was loaded; a key made in memory counts as changed. The root of a
// tree records every change made to the tree since it was loaded, in order,
// with what a removal took away (see RegistryChange).
//
// A symbolic link is a key marked as a link in its hive file whose value
// "SymbolicLinkValue" (REG_LINK) names the key it stands for; Registry::Find
// follows it.
#ifndef QUOREL_PLATFORM_REGISTRY_REGISTRY_KEY_H_
#define QUOREL_PLATFORM_REGISTRY_REGISTRY_KEY_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registry/FileRange.h"
#include "registry/KeyArena.h"
#include "registry/KeyList.h"
#include "registry/RegistryChange.h"
#include "registry/RegistryValue.h"

class SubKeySource;
class ValueSource;

class RegistryKey {
 public:
  // A root key: no name and no parent, with the arena of its tree.
  RegistryKey();
  ~RegistryKey();
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  std::u16string Name() const;
  RegistryKey* Parent() const { return parent_; }
  // Whether `key` is this key or lies in its subtree.
  bool Contains(const RegistryKey* key) const;

  size_t SubKeyCount() const { return SubKeys().Size(); }
  RegistryKey& SubKeyAt(size_t index) const { return *SubKeys()[index]; }
  RegistryKey* FindSubKey(std::u16string_view name) const;
  // Returns the existing subkey of that name, or a new empty one: where its
  // name sorts, or in file order at `position` (last when past the end).
  RegistryKey& AddSubKey(std::u16string_view name, size_t position = kLastPosition);
  // Deletes the subkey and its subtree; false when there is none.
  bool DeleteSubKey(std::u16string_view name);

  size_t ValueCount() const { return Values().size(); }
  const RegistryValue& ValueAt(size_t index) const { return Values()[index]; }
  const RegistryValue* FindValue(std::u16string_view name) const;
  // Adds the value or replaces the data of the one of that name. A new one
  // goes where its name sorts, or in file order at `position` (last when
  // past the end).
  void SetValue(std::u16string_view name, uint32_t type, std::string data,
                size_t position = kLastPosition);
  // False when there is no value of that name.
  bool DeleteValue(std::u16string_view name);

  bool IsLink() const { return (flags_ & kLink) != 0; }

  // Whether subkeys and values enumerate in the order they were loaded or
  // added rather than by name. Set on a root before it has subkeys; every
  // key below takes it from its parent.
  bool KeepsFileOrder() const { return (flags_ & kFileOrder) != 0; }
  void KeepFileOrder() { flags_ |= kFileOrder; }

  // What saving a hive file needs to know.
  // The name as the ASCII text a hive file spells it with, or empty when the
  // key holds its name in UTF-16 (then Name() has it).
  std::string_view AsciiName() const;
  // Whether the values or the list of subkeys changed since the key was loaded.
  bool ChangedSinceLoading() const { return (flags_ & kChanged) != 0; }
  // Whether this key or one below it changed since loading or MarkSaved().
  bool HasUnsavedChanges() const;
  void MarkSaved();
  // The changes made to the tree whose root this is, in the order they were
  // made; loading makes none. Only for a root.
  const std::vector<RegistryChange>& TreeChanges() const;
  // What the key holds now, with its whole subtree.
  KeyContent Content() const;
  // The ranges of the key's blocks in its hive file, in file order (normally
  // one; none for a key the file names only in the paths of its subkeys).
  size_t BlockCount() const;
  FileRange BlockAt(size_t index) const;
  // While none of the key's subkeys is made yet (see DeferSubKeys): the
  // range of the file that holds its blocks and those of its whole subtree,
  // all unchanged.
  std::optional<FileRange> UnreadSubtree() const;
  // Whether the subkeys are deferred, some perhaps made already.
  bool SubKeysDeferred() const { return subKeySource_ != nullptr; }
  // While they are: calls `unread` with each range of the file, after the
  // key's own block, that holds the subtrees of subkeys not made yet, and
  // `made` with each subkey made, in file order; makes none.
  template <class Unread, class Made>
  void ForEachDeferredPart(Unread unread, Made made) const;

  // What loading a hive file does: keys as the file has them, which are no
  // changes. A block's values are read by `source` when first asked for.
  // `slot`, when given, is where the subkey loaded before under this key went,
  // and is set to where this one is: the blocks of a file mostly follow each
  // other in order, also where a file's blocks are out of order.
  RegistryKey& AddLoadedSubKey(std::string_view asciiName, size_t* slot = nullptr);
  RegistryKey& AddLoadedSubKey(std::u16string_view name, size_t* slot = nullptr);
  void AddBlock(FileRange block, const ValueSource& source);
  void MarkLink() { flags_ |= kLink; }
  // The key's subkeys are made by `source` from its `entry` when first asked
  // for. Only for a key that has none yet.
  void DeferSubKeys(const SubKeySource& source, uint32_t entry);

 private:
  enum Flag : uint32_t {
    kLink = 1,
    kChanged = 2,
    kUnsaved = 4,
    kWideName = 8,
    kFileOrder = 16,
    kHasBlock = 32,
  };

  // What few keys have: the arena and the changes (the root's), the ranges of
  // blocks after the first, the values once they are asked for. Apart, so
  // that the many keys that have none of them stay small.
  struct Extra {
    std::unique_ptr<KeyArena> arena;
    std::vector<RegistryChange> changes;
    std::vector<FileRange> laterBlocks;
    std::optional<std::vector<RegistryValue>> values;
  };

  RegistryKey(RegistryKey* parent, std::string_view asciiName);
  RegistryKey(RegistryKey* parent, std::u16string_view name);

  template <class NameText>
  int CompareWith(NameText name) const;
  // Where a subkey of that name is or would go.
  template <class NameText>
  size_t SubKeySlot(NameText name, const size_t* hint = nullptr) const;
  // The same among the subkeys made so far, in name order; makes none.
  template <class NameText>
  size_t SlotAmongMade(NameText name) const;
  template <class NameText>
  RegistryKey& FindOrAdd(NameText name, bool loading, size_t* slot = nullptr,
                         size_t position = kLastPosition);
  void MarkChanged() { flags_ |= kChanged | kUnsaved; }
  // Adds a change at this key to the root's record.
  void Record(RegistryChange change) const;
  // Destroys `key` with its subtree and gives their memory back to `arena`.
  static void Destroy(RegistryKey* key, KeyArena& arena);

  // The subkeys, made on first use when they were deferred.
  KeyList& SubKeys() const {
    if (subKeySource_ != nullptr) MakeSubKeys();
    return subKeys_;
  }
  // Makes the deferred subkeys that are not made yet; those found by name
  // before stay, in their places.
  void MakeSubKeys() const;
  // While the subkeys are deferred: the one of that name, made alone.
  RegistryKey* FindDeferredSubKey(std::u16string_view name) const;
  // While the subkeys are deferred: the range of the subtree of `entry`.
  FileRange DeferredSubtree(uint32_t entry) const;

  // The values, read from the hive file's text on first use.
  std::vector<RegistryValue>& Values() const;

  Extra& TheExtra() const;
  const RegistryKey& Root() const;
  KeyArena& Arena() const;

  RegistryKey* parent_ = nullptr;
  // The name, in the arena: `nameLength_` units of ASCII text or, with
  // kWideName, of UTF-16.
  union {
    const char* ascii;
    const char16_t* wide;
  } name_{nullptr};
  uint32_t nameLength_ = 0;
  uint32_t flags_ = 0;
  mutable KeyList subKeys_;
  // While the subkeys are deferred, some of them perhaps made already: what
  // makes them. The entry is the key's own in the index it was made from.
  mutable const SubKeySource* subKeySource_ = nullptr;
  uint32_t entry_ = 0;
  const ValueSource* valueSource_ = nullptr;
  FileRange block_;  // with kHasBlock
  mutable std::unique_ptr<Extra> extra_;
};

template <class Unread, class Made>
void RegistryKey::ForEachDeferredPart(Unread unread, Made made) const {
  const FileRange whole = DeferredSubtree(entry_);
  uint64_t at = BlockCount() > 0 ? BlockAt(BlockCount() - 1).End() : whole.offset;
  for (const RegistryKey* key : subKeys_) {
    const FileRange subtree = DeferredSubtree(key->entry_);
    if (subtree.offset > at) unread(FileRange{at, subtree.offset - at});
    made(*key);
    at = subtree.End();
  }
  if (whole.End() > at) unread(FileRange{at, whole.End() - at});
}

#endif  // QUOREL_PLATFORM_REGISTRY_REGISTRY_KEY_H_
