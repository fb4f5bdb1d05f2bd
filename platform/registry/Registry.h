// Registry is the machine's registry in memory: the two hives the utility
// works on, HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, and the rules by which a
// path names a key in them.
#ifndef QUOREL_PLATFORM_REGISTRY_REGISTRY_H_
#define QUOREL_PLATFORM_REGISTRY_REGISTRY_H_

#include <cstdint>
#include <memory>
#include <string_view>

#include "text/CodePage.h"
#include "registry/RegistryHive.h"
#include "registry/RegistryKey.h"

// The predefined root keys, numbered as Windows numbers them.
using HKEY = uint32_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;
inline constexpr HKEY HKEY_USERS = 0x80000003;

class RegistryView;

class Registry {
 public:
  // HKEY_LOCAL_MACHINE sits at "\REGISTRY\MACHINE"; where HKEY_CURRENT_USER
  // sits is for the file it is loaded from to say (RegistryHive::SetObjectPath).
  Registry();
  ~Registry();

  RegistryHive& LocalMachineHive() { return localMachine_; }
  RegistryHive& CurrentUserHive() { return currentUser_; }
  RegistryKey& LocalMachine() { return localMachine_.Root(); }
  RegistryKey& CurrentUser() { return currentUser_.Root(); }
  // The root key of a hive, or null for a root this machine does not have.
  RegistryKey* Root(HKEY root);

  // What a symbolic link as the last component of a path names: the key it
  // links to, or the link key itself (which is what deleting it needs).
  enum class LastLink { kFollow, kOpen };

  // The key that `path` names below `base`, or null. Components are separated
  // by "\"; repeated separators count as one, but the path must not start with
  // one. A symbolic link on the way is followed to the key it names, in either
  // hive, as Windows does. A link whose key does not exist, or a chain of more
  // than 16 links (a loop), makes the path absent.
  RegistryKey* Find(RegistryKey& base, std::u16string_view path,
                    LastLink lastLink = LastLink::kFollow);

  // How the machine's program sees the registry; without a view it sees it
  // as stored.
  void SetView(std::unique_ptr<RegistryView> view);
  // The key that `path` names below `base` as the machine's program sees it:
  // through the view, else as Find.
  RegistryKey* Open(RegistryKey& base, std::u16string_view path,
                    LastLink lastLink = LastLink::kFollow);

  // The key that a symbolic link names, its target taken literally; null when
  // it names none. `linksFollowed` counts the links of one walk; past 16 (a
  // loop) a link names none.
  RegistryKey* FollowLink(const RegistryKey& link, int& linksFollowed);

  // The machine's ANSI code page: "ACP" of HKEY_LOCAL_MACHINE
  // "System\CurrentControlSet\Control\Nls\CodePage", 1252 when absent. Throws
  // PlatformError when it is no supported code page.
  CodePage AnsiCodePage();

 private:
  RegistryKey* Walk(RegistryKey* key, std::u16string_view path,
                    LastLink lastLink, int& linksFollowed);

  RegistryHive localMachine_;
  RegistryHive currentUser_;
  std::unique_ptr<RegistryView> view_;
};

#endif  // QUOREL_PLATFORM_REGISTRY_REGISTRY_H_
