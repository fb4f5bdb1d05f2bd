// TRegistry is the registry accessor the engine works through, standing in for
// the class library's accessor of that name. It has a root key, at most one
// open (current) key, and CurrentPath, the text that describes the current key.
//
// Paths are ANSI text in the machine's code page. A path that starts with "\"
// is absolute: it is resolved from the root and the "\" is dropped. Any other
// path is relative: resolved from the current key when one is open, else from
// the root. An empty path names the base key itself; a trailing "\" is
// accepted. Keys are found as the machine's program sees them (see
// Registry::Open). Opening never creates a key. A failed open changes nothing.
//
// Errors are thrown as PlatformError.
#ifndef QUOREL_PLATFORM_REGISTRY_TREGISTRY_H_
#define QUOREL_PLATFORM_REGISTRY_TREGISTRY_H_

#include <string>
#include <vector>

#include "text/CodePage.h"
#include "registry/Registry.h"

using TStringList = std::vector<std::string>;

class TRegistry {
 public:
  // Starts with root HKEY_CURRENT_USER and no key open.
  TRegistry(Registry& registry, const CodePage& codePage);

  HKEY RootKey() const { return rootKey_; }
  // Selecting another root closes the current key; the same root changes nothing.
  void SetRootKey(HKEY root);
  const std::string& CurrentPath() const { return currentPath_; }
  // The key that is open, or null.
  RegistryKey* CurrentKey() const { return currentKey_; }

  void CloseKey();
  // On success the opened key becomes current. CurrentPath becomes the old
  // CurrentPath + "\" + path for a relative path opened while a key was open,
  // else the path itself less a leading "\".
  bool OpenKey(const std::string& path);
  bool KeyExists(const std::string& path);

  bool ValueExists(const std::string& name) const;
  // The data of a REG_SZ or REG_EXPAND_SZ value up to its first NUL; empty for
  // a missing value or one without data. Throws "Invalid data type for '%s'"
  // (the name in UTF-8) for a value with data of any other type.
  std::string ReadString(const std::string& name) const;
  // Names in enumeration order; the list is cleared first, and stays empty
  // when no key is open.
  void GetKeyNames(TStringList& list) const;
  void GetValueNames(TStringList& list) const;
  bool HasSubKeys() const;

  // Deletes the key with its whole subtree; the current key stays as it was.
  // Refuses (false) a root, and a key whose subtree holds the current key. A
  // symbolic link named by the path is deleted itself, not the key it links
  // to; links inside the subtree are never followed.
  bool DeleteKey(const std::string& path);
  bool DeleteValue(const std::string& name);

 private:
  // The key a path names by the rules above, or null.
  RegistryKey* Resolve(const std::string& path,
                       Registry::LastLink lastLink = Registry::LastLink::kFollow);

  Registry& registry_;
  CodePage codePage_;
  HKEY rootKey_ = HKEY_CURRENT_USER;
  RegistryKey* currentKey_ = nullptr;
  std::string currentPath_;
};

#endif  // QUOREL_PLATFORM_REGISTRY_TREGISTRY_H_
