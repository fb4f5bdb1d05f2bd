/*
 * Resolves paths to keys one component at a time, following symbolic links through both hives.
 * Find starts a count of links at zero, and Walk and FollowLink call each other with that same
 * count, so links met inside a link's target add to it. Open goes through the view when one is
 * set, while AnsiCodePage uses Find and so reads the registry as stored.
 */
#include "registry/Registry.h"

#include "registry/RegistryView.h"
#include "text/CaseFolding.h"
#include "PlatformError.h"

namespace {

constexpr int kMaxLinks = 16;

}  // namespace

Registry::Registry() : localMachine_(u"\\REGISTRY\\MACHINE"), currentUser_(u"") {}

Registry::~Registry() = default;

RegistryKey* Registry::Root(HKEY root) {
  switch (root) {
    case HKEY_LOCAL_MACHINE: return &localMachine_.Root();
    case HKEY_CURRENT_USER: return &currentUser_.Root();
    default: return nullptr;
  }
}

RegistryKey* Registry::Find(RegistryKey& base, std::u16string_view path,
                            LastLink lastLink) {
  int linksFollowed = 0;
  return Walk(&base, path, lastLink, linksFollowed);
}

void Registry::SetView(std::unique_ptr<RegistryView> view) { view_ = std::move(view); }

RegistryKey* Registry::Open(RegistryKey& base, std::u16string_view path,
                            LastLink lastLink) {
  return view_ ? view_->Find(base, path, lastLink) : Find(base, path, lastLink);
}

RegistryKey* Registry::Walk(RegistryKey* key, std::u16string_view path,
                            LastLink lastLink, int& linksFollowed) {
  if (!path.empty() && path.front() == u'\\') return nullptr;
  size_t start = 0;
  while (key != nullptr && start < path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > start) {
      key = key->FindSubKey(path.substr(start, end - start));
      bool last = path.find_first_not_of(u'\\', end) == std::u16string_view::npos;
      // Separators at the end do not keep a component from being the last: in "A\B\\", B is still
      // last, and under kOpen a link there is returned itself.
      if (key != nullptr && key->IsLink() && !(last && lastLink == LastLink::kOpen))
        key = FollowLink(*key, linksFollowed);
    }
    start = end + 1;
  }
  return key;
}

RegistryKey* Registry::FollowLink(const RegistryKey& link, int& linksFollowed) {
  // Counted before the target is walked, so a loop of links ends with null at the 17th instead of
  // recursing on.
  if (++linksFollowed > kMaxLinks) return nullptr;
  const RegistryValue* value = link.FindValue(u"SymbolicLinkValue");
  if (value == nullptr || value->type != REG_LINK) return nullptr;
  std::u16string target = DataUnits(value->data);
  for (RegistryHive* hive : {&localMachine_, &currentUser_}) {
    std::u16string_view root = hive->ObjectPath();
    std::u16string_view rest = target;
    if (root.empty() || rest.size() < root.size() ||
        !SameName(rest.substr(0, root.size()), root))
      continue;
    rest.remove_prefix(root.size());
    if (rest.empty()) return &hive->Root();
    // The root must match up to the end of a component: "\REGISTRY\MACHINE" is no prefix of
    // "\REGISTRY\MACHINES\A" in this sense.
    if (rest.front() != u'\\') continue;
    // The separator is dropped because Walk refuses a path that starts with one. Links within the
    // target are followed even at its end, whatever the caller wanted for its own last component.
    return Walk(&hive->Root(), rest.substr(1), LastLink::kFollow, linksFollowed);
  }
  return nullptr;
}

CodePage Registry::AnsiCodePage() {
  const char* where =
      "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Nls\\CodePage, value \"ACP\": ";
  RegistryKey* key =
      Find(LocalMachine(), u"System\\CurrentControlSet\\Control\\Nls\\CodePage");
  const RegistryValue* acp = key != nullptr ? key->FindValue(u"ACP") : nullptr;
  if (acp == nullptr) return CodePage(1252);

  std::u16string text = StringText(acp->data);
  bool isNumber = (acp->type == REG_SZ || acp->type == REG_EXPAND_SZ) &&
                  !text.empty() && text.size() <= 9;
  int number = 0;
  for (size_t i = 0; isNumber && i < text.size(); ++i) {  // at most 9 digits: no overflow
    if (text[i] < u'0' || text[i] > u'9')
      isNumber = false;
    else
      number = number * 10 + (text[i] - u'0');
  }
  if (!isNumber) throw PlatformError(std::string(where) + "not a code page number");
  try {
    return CodePage(number);
  } catch (const PlatformError& error) {
    throw PlatformError(where + std::string(error.what()));
  }
}
