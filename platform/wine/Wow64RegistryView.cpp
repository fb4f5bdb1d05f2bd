/*
 * Walks a key path one name at a time, moving into a key's Wow6432Node before looking up the next
 * name, and applies the same redirection to the key where the path ends. Links and the node shared
 * below Classes are the exceptions, and both steer the walk through the state kept in Find.
 */
#include "wine/Wow64RegistryView.h"

#include "text/CaseFolding.h"

namespace {

constexpr std::u16string_view kWow6432Node = u"Wow6432Node";

bool Named(const RegistryKey* key, std::u16string_view name) {
  return key != nullptr && SameName(key->Name(), name);
}

}  // namespace

RegistryKey* Wow64RegistryView::Wow6432Node(const RegistryKey& key) {
  // Without this a Wow6432Node nested in another would be entered as well.
  if (key.Parent() != nullptr && Named(&key, kWow6432Node)) return nullptr;
  return key.FindSubKey(kWow6432Node);
}

bool Wow64RegistryView::IsShared(const RegistryKey& key) {
  const RegistryKey* classes = key.Parent();
  const RegistryKey* software = classes != nullptr ? classes->Parent() : nullptr;
  return software != nullptr && software->Parent() == &registry_.LocalMachine() &&
         Named(&key, kWow6432Node) && Named(classes, u"Classes") &&
         Named(software, u"Software");
}

RegistryKey* Wow64RegistryView::Opened(RegistryKey& key) {
  RegistryKey* node = Wow6432Node(key);
  // For Classes the node is the shared one, so Classes itself is opened.
  return node != nullptr && !IsShared(*node) ? node : &key;
}

RegistryKey* Wow64RegistryView::Find(RegistryKey& base, std::u16string_view path,
                                     Registry::LastLink lastLink) {
  if (!path.empty() && path.front() == u'\\') return nullptr;
  RegistryKey* key = &base;
  bool afterLink = false;
  int linksFollowed = 0;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    std::u16string_view name = path.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    // Trailing backslashes do not count as a further name: in "A\B\\" B is last.
    bool last = path.find_first_not_of(u'\\', end) == std::u16string_view::npos;

    // A link's target is taken literally, so the name after it skips this step.
    if (!afterLink && !SameName(name, kWow6432Node)) {
      if (RegistryKey* node = Wow6432Node(*key)) key = node;
    }
    RegistryKey* found = key->FindSubKey(name);
    if (found == nullptr && IsShared(*key)) found = key->Parent()->FindSubKey(name);
    if (found == nullptr) return nullptr;
    afterLink = found->IsLink();
    if (afterLink) {
      if (last && lastLink == Registry::LastLink::kOpen) return found;
      found = registry_.FollowLink(*found, linksFollowed);
      if (found == nullptr) return nullptr;
      // "Software\Classes" may arrive here through a link to the shared node; its parent is what
      // opens.
      if (last && IsShared(*found)) found = found->Parent();
    }
    key = found;
  }
  return Opened(*key);
}
