// RegistryView is how the program that runs on a machine sees its registry
// when that is not the registry as stored: which key a path names below a
// base key. A Registry may hold one (Registry::SetView); TRegistry opens,
// tests and deletes keys through it. Values, and the subkeys a key lists, are
// always the key's own.
#ifndef QUOREL_PLATFORM_REGISTRY_REGISTRY_VIEW_H_
#define QUOREL_PLATFORM_REGISTRY_REGISTRY_VIEW_H_

#include <string_view>

#include "registry/Registry.h"

class RegistryView {
 public:
  virtual ~RegistryView() = default;

  // The key that `path` names below `base` (a root, or a key this view found
  // before), or null; separators, links and `lastLink` as in Registry::Find.
  virtual RegistryKey* Find(RegistryKey& base, std::u16string_view path,
                            Registry::LastLink lastLink) = 0;
};

#endif  // QUOREL_PLATFORM_REGISTRY_REGISTRY_VIEW_H_
