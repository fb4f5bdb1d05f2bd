// RegistryKey is one key of an in-memory registry hive: a name, subkeys and
// typed values, stored as Windows stores them (names in UTF-16, value data as
// raw bytes with a type number). Subkeys and values are kept in enumeration
// order (see KeyName.h); names are found without regard to letter case and keep
// the spelling they were first stored with.
//
// A key owns its subkeys. Deleting a subkey destroys its whole subtree.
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
  explicit RegistryKey(std::u16string name, RegistryKey* parent = nullptr);
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  const std::u16string& Name() const { return name_; }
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

  size_t ValueCount() const { return values_.size(); }
  const RegistryValue& ValueAt(size_t index) const { return values_[index]; }
  const RegistryValue* FindValue(std::u16string_view name) const;
  // Adds the value or replaces the data of the one of that name.
  void SetValue(std::u16string_view name, uint32_t type, std::string data);
  // False when there is no value of that name.
  bool DeleteValue(std::u16string_view name);

 private:
  std::vector<std::unique_ptr<RegistryKey>>::const_iterator SubKeySlot(
      std::u16string_view name) const;
  std::vector<RegistryValue>::const_iterator ValueSlot(
      std::u16string_view name) const;

  std::u16string name_;
  RegistryKey* parent_;
  std::vector<std::unique_ptr<RegistryKey>> subKeys_;
  std::vector<RegistryValue> values_;
};

// The data of a string value: UTF-16LE bytes with a final NUL.
std::string StringData(std::u16string_view text);

#endif  // QUOREL_PLATFORM_REGISTRY_KEY_H_
