// RegistryKey is one key of an in-memory registry hive: a name, subkeys and
// typed values, stored as Windows stores them (names in UTF-16, value data as
// raw bytes with a type number). Subkeys and values are kept in enumeration
// order (see KeyName.h); names are found without regard to letter case and keep
// the spelling they were first stored with.
//
// A key owns its subkeys. Deleting a subkey destroys its whole subtree.
//
// A key loaded from a hive file (see HiveParser) stays close to the file's
// text, so that a large hive stays small in memory and a key nobody changed is
// written back byte for byte: it knows its blocks in the text (which its
// RegistryHive keeps), a plain ASCII name is read straight from the text, and
// its values are read from the text only when they are first asked for. A key
// also knows whether its values or its list of subkeys changed since it was
// loaded; a key made in memory counts as changed.
//
// A symbolic link is a key marked "#link" in its hive file whose value
// "SymbolicLinkValue" (REG_LINK) names the key it stands for; Registry::Find
// follows it.
#ifndef QUOREL_PLATFORM_REGISTRY_KEY_H_
#define QUOREL_PLATFORM_REGISTRY_KEY_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Value types, numbered as Windows numbers them.
enum RegistryType : uint32_t {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_EXPAND_SZ = 2,
  REG_BINARY = 3,
  REG_DWORD = 4,
  REG_LINK = 6,
  REG_MULTI_SZ = 7,
};

struct RegistryValue {
  std::u16string name;  // empty for the default value
  uint32_t type = REG_NONE;
  std::string data;     // raw bytes; strings are UTF-16LE with their final NUL
};

class RegistryKey {
 public:
  // A root key: no name and no parent.
  RegistryKey();
  ~RegistryKey();
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  std::u16string Name() const;
  RegistryKey* Parent() const { return parent_; }
  // Whether `key` is this key or lies in its subtree.
  bool Contains(const RegistryKey* key) const;

  size_t SubKeyCount() const { return subKeys_.size(); }
  RegistryKey& SubKeyAt(size_t index) const { return *subKeys_[index]; }
  RegistryKey* FindSubKey(std::u16string_view name) const;
  // Returns the existing subkey of that name, or a new empty one.
  RegistryKey& AddSubKey(std::u16string_view name);
  // Deletes the subkey and its subtree; false when there is none.
  bool DeleteSubKey(std::u16string_view name);

  size_t ValueCount() const { return Values().size(); }
  const RegistryValue& ValueAt(size_t index) const { return Values()[index]; }
  const RegistryValue* FindValue(std::u16string_view name) const;
  // Adds the value or replaces the data of the one of that name.
  void SetValue(std::u16string_view name, uint32_t type, std::string data);
  // False when there is no value of that name.
  bool DeleteValue(std::u16string_view name);

  bool IsLink() const { return (flags_ & kLink) != 0; }

  // What saving a hive file needs to know.
  // The name as ASCII text read from a hive file, or empty when the key holds
  // its name in UTF-16 (then Name() has it).
  std::string_view AsciiName() const;
  // Whether the values or the list of subkeys changed since the key was loaded.
  bool Changed() const { return (flags_ & kChanged) != 0; }
  // Whether this key or one below it changed since loading or MarkSaved().
  bool HasUnsavedChanges() const;
  void MarkSaved();
  // The texts of the key's blocks in its hive file, in file order (normally
  // one; none for a key the file names only in the paths of its subkeys).
  size_t BlockCount() const;
  std::string_view BlockAt(size_t index) const;

 private:
  friend class HiveParser;

  enum Flag : uint32_t {
    kLink = 1,
    kChanged = 2,
    kUnsaved = 4,
  };

  RegistryKey(RegistryKey* parent, std::string_view asciiName);
  RegistryKey(RegistryKey* parent, std::u16string_view name);

  // For HiveParser: keys as the file has them, which are no changes.
  RegistryKey& AddLoadedSubKey(std::string_view asciiName);
  RegistryKey& AddLoadedSubKey(std::u16string_view name);
  void AddBlock(std::string_view text);
  void MarkLink() { flags_ |= kLink; }

  template <class NameText>
  int CompareWith(NameText name) const;
  template <class NameText>
  std::vector<std::unique_ptr<RegistryKey>>::const_iterator SubKeySlot(
      NameText name) const;
  template <class NameText>
  RegistryKey& FindOrAdd(NameText name, bool loading);
  void MarkChanged() { flags_ |= kChanged | kUnsaved; }

  // The values, read from the hive file's text on first use.
  std::vector<RegistryValue>& Values() const;

  RegistryKey* parent_ = nullptr;
  // The name: `nameLength_` units of ASCII text in the hive file, or UTF-16
  // units of its own.
  const char* asciiName_ = nullptr;
  std::unique_ptr<char16_t[]> wideName_;
  uint32_t nameLength_ = 0;
  uint32_t flags_ = 0;
  std::vector<std::unique_ptr<RegistryKey>> subKeys_;
  // Null until the values are first asked for.
  mutable std::unique_ptr<std::vector<RegistryValue>> values_;
  std::string_view block_;
  std::unique_ptr<std::vector<std::string_view>> laterBlocks_;
};

// The data of a string value: UTF-16LE bytes with a final NUL.
std::string StringData(std::u16string_view text);
// The UTF-16 code units of UTF-16LE data; an odd last byte is left out.
std::u16string DataUnits(std::string_view data);
// The text of a string value's data: its code units up to the first NUL.
std::u16string StringText(std::string_view data);

#endif  // QUOREL_PLATFORM_REGISTRY_KEY_H_
