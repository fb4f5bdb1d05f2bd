// Registry is the machine's registry in memory: the two hives the utility
// works on, HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, and the rules by which a
// path names a key in them.
#ifndef QUOREL_PLATFORM_REGISTRY_H_
#define QUOREL_PLATFORM_REGISTRY_H_

#include <cstdint>
#include <string_view>

#include "RegistryKey.h"

// The predefined root keys, numbered as Windows numbers them.
using HKEY = uint32_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;
inline constexpr HKEY HKEY_USERS = 0x80000003;

class Registry {
 public:
  Registry();

  RegistryKey& LocalMachine() { return localMachine_; }
  RegistryKey& CurrentUser() { return currentUser_; }
  // The root key of a hive, or null for a root this machine does not have.
  RegistryKey* Root(HKEY root);

  // The key that `path` names below `base`, or null. Components are separated
  // by "\"; repeated separators count as one, but the path must not start with
  // one.
  RegistryKey* Find(RegistryKey& base, std::u16string_view path);

 private:
  RegistryKey localMachine_;
  RegistryKey currentUser_;
};

#endif  // QUOREL_PLATFORM_REGISTRY_H_
