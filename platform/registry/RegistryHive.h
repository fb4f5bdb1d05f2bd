// RegistryHive is one hive of the machine's registry: the tree of keys under
// its root; where that root sits in the Windows object namespace, which is how
// symbolic links name keys ("\REGISTRY\MACHINE", "\REGISTRY\USER\<sid>");
// and the text of the hive file the keys were loaded from. Loaded keys point
// into that text (see RegistryKey), so the hive keeps it as long as the keys.
#ifndef QUOREL_PLATFORM_REGISTRY_REGISTRY_HIVE_H_
#define QUOREL_PLATFORM_REGISTRY_REGISTRY_HIVE_H_

#include <memory>
#include <string>
#include <string_view>

#include "registry/BulkMemory.h"
#include "registry/RegistryKey.h"

class RegistryHive {
 public:
  // An empty hive whose root has that object path; empty when unknown, and
  // then no link leads into the hive.
  explicit RegistryHive(std::u16string objectPath);

  RegistryKey& Root() { return *root_; }
  const std::u16string& ObjectPath() const { return objectPath_; }
  void SetObjectPath(std::u16string path) { objectPath_ = std::move(path); }

  // Whether the hive holds no keys, values or text.
  bool Empty() const;
  // A buffer of `size` bytes for the text of the file the hive is about to be
  // loaded from. The hive must be empty.
  char* NewText(size_t size);
  std::string_view Text() const { return std::string_view(text_.Data(), text_.Size()); }
  // Drops all keys and the text, keeping the root's order (see RegistryKey);
  // pointers to the old keys are no longer valid.
  void Clear();

 private:
  std::u16string objectPath_;
  BulkMemory text_;
  std::unique_ptr<RegistryKey> root_;  // last: its keys go before the text
};

#endif  // QUOREL_PLATFORM_REGISTRY_REGISTRY_HIVE_H_
