// SubKeySource makes the subkeys of a key loaded from a hive file when they
// are first asked for, from an index of the file's keys that the format built
// while loading (see RegistryKey::DeferSubKeys). A run visits a few hundred
// keys of a hive of hundreds of thousands, so the others are never made. A
// path looked up makes only the keys on its way: a subkey found by its name
// is made alone, before its siblings (a key has tens of thousands of them
// below Services or Software).
//
// A key whose subkeys were not made yet holds nothing that changed: its blocks
// and those of its whole subtree are one range of the file, which a save
// copies as it is.
#ifndef QUOREL_PLATFORM_REGISTRY_SUB_KEY_SOURCE_H_
#define QUOREL_PLATFORM_REGISTRY_SUB_KEY_SOURCE_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "registry/FileRange.h"

class RegistryKey;

class SubKeySource {
 public:
  virtual ~SubKeySource() = default;

  // Adds to `key`, whose entry in the index is `entry`, its subkeys in
  // enumeration order (AddLoadedSubKey), each with its blocks, its link mark
  // and its own subkeys deferred. Throws PlatformError when the file cannot
  // be read.
  virtual void AddSubKeys(RegistryKey& key, uint32_t entry) const = 0;
  // The entry of the subkey of `entry` named `name`, without regard to
  // letter case; none when there is none.
  virtual std::optional<uint32_t> FindSubKey(uint32_t entry, std::u16string_view name) const = 0;
  // Adds to `key` the subkey whose entry is `subEntry`, as AddSubKeys adds it.
  virtual RegistryKey& AddSubKey(RegistryKey& key, uint32_t subEntry) const = 0;
  // The range of the file that holds the blocks of the entry and of every key
  // below it.
  virtual FileRange Subtree(uint32_t entry) const = 0;
};

#endif  // QUOREL_PLATFORM_REGISTRY_SUB_KEY_SOURCE_H_
