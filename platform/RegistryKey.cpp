/*
 * Keeps a key's subkeys and its values in two vectors sorted by CompareNames, so that a lookup is
 * a binary search. SubKeySlot and ValueSlot find a position, and the find, add, set and delete
 * methods then test with SameName whether the entry there is the wanted one or only marks where it
 * would go. An entry stored out of order would make these searches miss names.
 */
#include "RegistryKey.h"

#include <algorithm>

#include "KeyName.h"

RegistryKey::RegistryKey(std::u16string name, RegistryKey* parent)
    : name_(std::move(name)), parent_(parent) {}

// Climbs from the given key through its parents, so the cost is that key's depth and not the size
// of this subtree; null gives false.
bool RegistryKey::Contains(const RegistryKey* key) const {
  for (; key != nullptr; key = key->parent_)
    if (key == this) return true;
  return false;
}

std::vector<std::unique_ptr<RegistryKey>>::const_iterator RegistryKey::SubKeySlot(
    std::u16string_view name) const {
  return std::lower_bound(subKeys_.begin(), subKeys_.end(), name,
                          [](const std::unique_ptr<RegistryKey>& key,
                             std::u16string_view wanted) {
                            return CompareNames(key->name_, wanted) < 0;
                          });
}

RegistryKey* RegistryKey::FindSubKey(std::u16string_view name) const {
  auto slot = SubKeySlot(name);
  return slot != subKeys_.end() && SameName((*slot)->name_, name) ? slot->get()
                                                                   : nullptr;
}

RegistryKey& RegistryKey::AddSubKey(std::u16string_view name) {
  auto slot = SubKeySlot(name);
  if (slot != subKeys_.end() && SameName((*slot)->name_, name)) return **slot;
  auto key = std::make_unique<RegistryKey>(std::u16string(name), this);
  // Inserting at the slot keeps the order. The vector moves only pointers, so references to other
  // subkeys stay valid.
  return **subKeys_.insert(slot, std::move(key));
}

bool RegistryKey::DeleteSubKey(std::u16string_view name) {
  auto slot = SubKeySlot(name);
  if (slot == subKeys_.end() || !SameName((*slot)->name_, name)) return false;
  subKeys_.erase(slot);
  return true;
}

std::vector<RegistryValue>::const_iterator RegistryKey::ValueSlot(
    std::u16string_view name) const {
  return std::lower_bound(values_.begin(), values_.end(), name,
                          [](const RegistryValue& value, std::u16string_view wanted) {
                            return CompareNames(value.name, wanted) < 0;
                          });
}

const RegistryValue* RegistryKey::FindValue(std::u16string_view name) const {
  auto slot = ValueSlot(name);
  return slot != values_.end() && SameName(slot->name, name) ? &*slot : nullptr;
}

void RegistryKey::SetValue(std::u16string_view name, uint32_t type,
                           std::string data) {
  auto slot = ValueSlot(name);
  if (slot != values_.end() && SameName(slot->name, name)) {
    // The slot is a const iterator, so its index is used to reach the writable value.
    auto& value = values_[slot - values_.begin()];
    value.type = type;
    value.data = std::move(data);
    return;
  }
  // Values lie in the vector itself, so a pointer FindValue returned earlier must not be used
  // after this.
  values_.insert(slot, RegistryValue{std::u16string(name), type, std::move(data)});
}

bool RegistryKey::DeleteValue(std::u16string_view name) {
  auto slot = ValueSlot(name);
  if (slot == values_.end() || !SameName(slot->name, name)) return false;
  values_.erase(slot);
  return true;
}

std::string StringData(std::u16string_view text) {
  std::string data;
  data.reserve((text.size() + 1) * 2);
  for (char16_t unit : text) {
    data.push_back(static_cast<char>(unit & 0xFF));
    // Low byte first: U+20AC is stored as AC 20.
    data.push_back(static_cast<char>(unit >> 8));
  }
  data.append(2, '\0');
  return data;
}
