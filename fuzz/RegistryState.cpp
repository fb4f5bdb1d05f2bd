/*
 * Flattens a registry tree into a sorted map of key paths, so that two states can be compared with
 * == and the first mismatch put into words. The states hold copies of names and data, so they
 * outlast later changes to the registry.
 */
#include "RegistryState.h"

#include "text/Utf8.h"

namespace {

void AddState(const RegistryKey& key, const std::u16string& path, RegistryState& state) {
  // Makes the entry even when the key has no values, so empty keys are compared too.
  KeyState& keyState = state[path];
  keyState.isLink = key.IsLink();
  for (size_t i = 0; i < key.ValueCount(); ++i) {
    const RegistryValue& value = key.ValueAt(i);
    keyState.values[value.name] = {value.type, value.data};
  }
  for (size_t i = 0; i < key.SubKeyCount(); ++i)
    AddState(key.SubKeyAt(i), path + u'\\' + key.SubKeyAt(i).Name(), state);
}

}  // namespace

RegistryState StateOf(const RegistryKey& root, const std::u16string& rootName) {
  RegistryState state;
  AddState(root, rootName, state);
  return state;
}

RegistryState StateOf(Registry& registry) {
  RegistryState state = StateOf(registry.LocalMachine(), u"HKLM");
  // merge leaves out paths already present; the two root names keep the hives' paths apart.
  state.merge(StateOf(registry.CurrentUser(), u"HKCU"));
  return state;
}

std::string FirstDifference(const RegistryState& a, const RegistryState& b) {
  for (const auto& [path, key] : a) {
    auto other = b.find(path);
    if (other == b.end()) return "key " + ToUtf8(path) + " only in the first";
    if (other->second.isLink != key.isLink) return "key " + ToUtf8(path) + " is a link in one";
    for (const auto& [name, value] : key.values) {
      auto otherValue = other->second.values.find(name);
      if (otherValue == other->second.values.end())
        return "value " + ToUtf8(path) + " : " + ToUtf8(name) + " only in the first";
      if (otherValue->second != value)
        return "value " + ToUtf8(path) + " : " + ToUtf8(name) + " differs";
    }
    // Every value of `a` was found in `b` by now, so a different count means that `b` has more.
    if (other->second.values.size() != key.values.size())
      return "key " + ToUtf8(path) + " has more values in the second";
  }
  for (const auto& [path, key] : b)
    if (!a.contains(path)) return "key " + ToUtf8(path) + " only in the second";
  return {};
}
