/*
 * Keeps the two hive roots and resolves a path by handing its components, one after another, to
 * FindSubKey.
 */
#include "Registry.h"

Registry::Registry() : localMachine_(u""), currentUser_(u"") {}

RegistryKey* Registry::Root(HKEY root) {
  switch (root) {
    case HKEY_LOCAL_MACHINE: return &localMachine_;
    case HKEY_CURRENT_USER: return &currentUser_;
    default: return nullptr;
  }
}

RegistryKey* Registry::Find(RegistryKey& base, std::u16string_view path) {
  if (!path.empty() && path.front() == u'\\') return nullptr;
  RegistryKey* key = &base;
  size_t start = 0;
  while (key != nullptr && start < path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    // Two separators in a row give end == start and are skipped; an empty path yields the base
    // itself.
    if (end > start) key = key->FindSubKey(path.substr(start, end - start));
    start = end + 1;
  }
  return key;
}
