// KeyIndex is what loading a Wine registry file keeps of its keys when the
// file's blocks are in the order Wine writes them (each key before its
// subkeys, the subkeys of a key by name): one entry per key, in file order,
// with its name as the file spells it, the range of its block, whether it is
// a link, and where its subtree ends. In that order the keys below a key are
// the entries that follow it up to its subtree's end, and their blocks one
// range of the file. The parser adds the entries as it finds the key lines;
// no key is made then. A key's subkeys are made from their entries when the
// engine first asks for them (see SubKeySource); the keys nobody asks for are
// never made.
//
// Entry 0 is the root. An entry for a key that the file names only in the
// paths of its subkeys has no block. Entries and names lie in BulkArrays; the
// names of a file take less than 4 GB.
#ifndef QUOREL_PLATFORM_WINE_KEY_INDEX_H_
#define QUOREL_PLATFORM_WINE_KEY_INDEX_H_

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "registry/BulkArray.h"
#include "registry/FileRange.h"
#include "registry/RegistryKey.h"
#include "registry/SubKeySource.h"
#include "registry/ValueSource.h"

class KeyIndex : public SubKeySource {
 public:
  // For a file of `fileSize` bytes. The keys read their values with
  // `values`, which must live as long as the keys made from the index.
  KeyIndex(uint64_t fileSize, const ValueSource& values);

  // What the parser adds, in file order. Ends the subtrees of the keys that
  // are open deeper than `depth` levels below the root.
  void CloseBelow(size_t depth);
  // Opens a key below the deepest open one (or the root), named by the text
  // of a path component: plain ASCII, or escaped when not `plain`.
  void Open(std::string_view nameText, bool plain);
  // Of the deepest open key, or the root when none is.
  void SetBlock(FileRange block);
  void MarkLink();
  // Ends every subtree and hands the root's block and subkeys to `root`.
  void LoadRoot(RegistryKey& root);
  // Makes every key of the index below `root`, which has none yet, and
  // returns the keys of the open entries, outermost first.
  std::vector<RegistryKey*> MakeKeys(RegistryKey& root) const;
  // Forgets every entry but the root's, and gives their memory back.
  void Clear();

  void AddSubKeys(RegistryKey& key, uint32_t entry) const override;
  std::optional<uint32_t> FindSubKey(uint32_t entry, std::u16string_view name) const override;
  RegistryKey& AddSubKey(RegistryKey& key, uint32_t subEntry) const override;
  FileRange Subtree(uint32_t entry) const override;

 private:
  // 24 bytes: the blocks follow each other, so a block starts where the one
  // before ends.
  struct Entry {
    uint64_t blockEnd = 0;  // 0 when the key has no block
    uint32_t nameAt = 0;    // in names_
    uint32_t nameLength = 0;
    uint32_t subtreeEnd = 0;  // the first entry after the key's subtree
    bool plain = true;
    bool link = false;
  };

  Entry& Current() { return entries_[open_.empty() ? 0 : open_.back()]; }
  FileRange Block(uint32_t entry) const;
  // Gives `key` the block and link mark of `entry`.
  void Describe(RegistryKey& key, uint32_t entry) const;
  // Adds the key of `entry` below `parent`.
  RegistryKey& AddKey(RegistryKey& parent, uint32_t entry) const;

  const ValueSource& values_;
  BulkArray<Entry> entries_;
  BulkArray<char> names_;
  static constexpr uint64_t kNone = UINT64_MAX;
  uint64_t firstBlockStart_ = kNone;
  std::vector<uint32_t> open_;  // the open keys below the root, outermost first
};

#endif  // QUOREL_PLATFORM_WINE_KEY_INDEX_H_
