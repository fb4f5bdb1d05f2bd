// The content of a registry in a form to compare before and after a change:
// every key by its full path in the spelling stored, with its values by name
// and whether it is a link.
#ifndef QUOREL_FUZZ_REGISTRY_STATE_H_
#define QUOREL_FUZZ_REGISTRY_STATE_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "registry/Registry.h"

using KeyValues = std::map<std::u16string, std::pair<uint32_t, std::string>>;

struct KeyState {
  KeyValues values;
  bool isLink = false;
  bool operator==(const KeyState&) const = default;
};

// Paths are the root's name, then each key's name after a "\".
using RegistryState = std::map<std::u16string, KeyState>;

RegistryState StateOf(const RegistryKey& root, const std::u16string& rootName);
// Both hives, the roots named "HKLM" and "HKCU".
RegistryState StateOf(Registry& registry);

// Where `a` and `b` first differ, for a finding's message; empty when equal.
std::string FirstDifference(const RegistryState& a, const RegistryState& b);

#endif  // QUOREL_FUZZ_REGISTRY_STATE_H_
