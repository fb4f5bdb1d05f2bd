// RegistryHive is one hive of the machine's registry: the tree of keys under
// its root, and where that root sits in the Windows object namespace, which
// is how symbolic links name keys ("\REGISTRY\MACHINE", "\REGISTRY\USER\<sid>").
// Keys loaded from a file name ranges of the file's bytes, which the format
// that loaded them keeps, in memory or open, as long as the keys (see
// RegistryKey).
#ifndef QUOREL_PLATFORM_REGISTRY_REGISTRY_HIVE_H_
#define QUOREL_PLATFORM_REGISTRY_REGISTRY_HIVE_H_

#include <memory>
#include <string>
#include <vector>

#include "registry/RegistryChange.h"
#include "registry/RegistryKey.h"

class RegistryHive {
 public:
  // An empty hive whose root has that object path; empty when unknown, and
  // then no link leads into the hive.
  explicit RegistryHive(std::u16string objectPath);

  RegistryKey& Root() { return *root_; }
  const RegistryKey& Root() const { return *root_; }
  const std::u16string& ObjectPath() const { return objectPath_; }
  void SetObjectPath(std::u16string path) { objectPath_ = std::move(path); }

  // Whether the hive holds no keys or values.
  bool Empty() const;
  // Every change made since the hive was loaded, in order.
  const std::vector<RegistryChange>& Changes() const { return root_->TreeChanges(); }
  // Drops all keys and the changes, keeping the root's order (see
  // RegistryKey); pointers to the old keys are no longer valid.
  void Clear();

 private:
  std::u16string objectPath_;
  std::unique_ptr<RegistryKey> root_;
};

#endif  // QUOREL_PLATFORM_REGISTRY_REGISTRY_HIVE_H_
