/*
 * Empties a hive by replacing its root key, which owns the arena and the changes, so only the
 * file-order flag is carried over.
 */
#include "registry/RegistryHive.h"

RegistryHive::RegistryHive(std::u16string objectPath)
    : objectPath_(std::move(objectPath)), root_(std::make_unique<RegistryKey>()) {}

bool RegistryHive::Empty() const {
  return root_->SubKeyCount() == 0 && root_->ValueCount() == 0;
}

void RegistryHive::Clear() {
  const bool fileOrder = root_->KeepsFileOrder();
  root_ = std::make_unique<RegistryKey>();
  if (fileOrder) root_->KeepFileOrder();
}
