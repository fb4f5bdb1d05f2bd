// Wow64RegistryView is the registry of a 64-bit Wine prefix as a 32-bit
// program in it sees it: Wine's WOW64 registry redirection.
// - A key with a subkey named Wow6432Node (in any letter case; the key itself
//   not so named) stands for that subkey, at every level and in every hive: a
//   path that goes on from the key to any name but Wow6432Node goes on inside
//   its Wow6432Node, and a path that ends on the key opens its Wow6432Node.
//   So HKLM "Software\Quorel" is "Software\Wow6432Node\Quorel", and an
//   explicit "Software\Wow6432Node\Quorel" is the same key.
// - HKLM "Software\Classes\Wow6432Node" is shared with 64-bit programs: a name
//   it lacks is found in "Software\Classes" itself, and a path that ends on it
//   (through the link "Software\Wow6432Node\Classes") opens "Software\Classes".
// - A symbolic link leads to its target, named literally (not redirected), and
//   the name after the link is looked up in the target itself.
#ifndef QUOREL_PLATFORM_WINE_WOW64_REGISTRY_VIEW_H_
#define QUOREL_PLATFORM_WINE_WOW64_REGISTRY_VIEW_H_

#include "registry/RegistryView.h"

class Wow64RegistryView : public RegistryView {
 public:
  // `registry` must outlive the view.
  explicit Wow64RegistryView(Registry& registry) : registry_(registry) {}

  RegistryKey* Find(RegistryKey& base, std::u16string_view path,
                    Registry::LastLink lastLink) override;

 private:
  // The Wow6432Node subkey that `key` stands for, or null.
  static RegistryKey* Wow6432Node(const RegistryKey& key);
  // Whether `key` is HKLM "Software\Classes\Wow6432Node".
  bool IsShared(const RegistryKey& key);
  // The key a path that ends on `key` opens.
  RegistryKey* Opened(RegistryKey& key);

  Registry& registry_;
};

#endif  // QUOREL_PLATFORM_WINE_WOW64_REGISTRY_VIEW_H_
