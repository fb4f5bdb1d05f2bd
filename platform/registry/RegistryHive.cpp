#include "registry/RegistryHive.h"

RegistryHive::RegistryHive(std::u16string objectPath)
    : objectPath_(std::move(objectPath)), root_(std::make_unique<RegistryKey>()) {}

bool RegistryHive::Empty() const {
  return text_.Size() == 0 && root_->SubKeyCount() == 0 && root_->ValueCount() == 0;
}

char* RegistryHive::NewText(size_t size) {
  text_ = BulkMemory(size);
  return text_.Data();
}

void RegistryHive::Clear() {
  const bool fileOrder = root_->KeepsFileOrder();
  root_ = std::make_unique<RegistryKey>();
  if (fileOrder) root_->KeepFileOrder();
  text_ = BulkMemory();
}
