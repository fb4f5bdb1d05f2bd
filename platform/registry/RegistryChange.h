// RegistryChange is one change made to a hive since it was loaded, as the
// hive records it, in order (see RegistryHive::Changes): a key or value
// removed, with all it held as it was, or a key added or a value set. A
// registry file format that edits its file in place replays them, and the
// record of a real run keeps what was removed.
#ifndef QUOREL_PLATFORM_REGISTRY_REGISTRY_CHANGE_H_
#define QUOREL_PLATFORM_REGISTRY_REGISTRY_CHANGE_H_

#include <cstddef>
#include <string>
#include <vector>

#include "registry/RegistryValue.h"

// A key as it was: its name as stored, whether it is a symbolic link, and its
// values and subkeys in enumeration order.
struct KeyContent {
  std::u16string name;
  bool isLink = false;
  std::vector<RegistryValue> values;
  std::vector<KeyContent> subKeys;

  bool operator==(const KeyContent&) const = default;
};

// A position among siblings that says "last".
inline constexpr size_t kLastPosition = static_cast<size_t>(-1);

struct RegistryChange {
  enum class Kind {
    kKeyRemoved,    // `key` is the key removed, with its subtree
    kValueRemoved,  // `value` is the value removed from the key at `path`
    kKeyAdded,      // the key at `path` is new
    kValueSet,      // `value` was added to, or changed in, the key at `path`
  };

  Kind kind;
  // The names of the keys from the hive's root down to the key removed or
  // added, or to the key whose value changed; empty for the root itself.
  std::vector<std::u16string> path;
  KeyContent key;
  RegistryValue value;
  // Where among its siblings (its parent's subkeys, or its key's values, in
  // enumeration order) the key or value was before its removal, or is after
  // it was added or set.
  size_t position = 0;
};

#endif  // QUOREL_PLATFORM_REGISTRY_REGISTRY_CHANGE_H_
