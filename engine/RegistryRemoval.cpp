// Registry removal: keys, values, and key paths with their emptied parents.
#include "engine/CleanUpObj.h"

namespace {

// Only a key that holds the key open at the time is refused.
constexpr const char* kRegistryRefused = "the registry refused it";

}  // namespace

std::string TRegClean::RootName() const {
  switch (FRegistry->RootKey()) {
    case HKEY_CURRENT_USER: return "HKEY_CURRENT_USER\\";
    case HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE\\";
    default: return "HKEY_UNKNOWN\\";
  }
}

void TRegClean::RemoveKey(const std::string& name) {
  // A name from registry data that starts with "\" would be resolved from the
  // root and could name a whole top-level key.
  if (name.empty() || name.front() == '\\' || !FRegistry->KeyExists(name)) return;
  ReportItem item{.kind = "key", .path = RootName() + FRegistry->CurrentPath() + name};
  RegistryKey* base = FRegistry->CurrentKey() != nullptr ? FRegistry->CurrentKey()
                                                         : machine_.registry.Root(FRegistry->RootKey());
  // As DeleteKey finds it: a link named last is the key removed.
  if (base != nullptr)
    item.key = machine_.registry.Open(*base, machine_.codePage.ToUtf16(name),
                                      Registry::LastLink::kOpen);
  ReportRemoval(std::move(item), {"    ", "Key to remove: ", "Removing key: ", "Key not removed: "},
                [&] { return FRegistry->DeleteKey(name) ? "" : kRegistryRefused; });
}

void TRegClean::RemoveValue(const std::string& name) {
  if (!FRegistry->ValueExists(name)) return;
  ReportItem item{.kind = "value", .path = RootName() + FRegistry->CurrentPath() + name};
  item.key = FRegistry->CurrentKey();
  if (item.key != nullptr) item.value = item.key->FindValue(machine_.codePage.ToUtf16(name));
  ReportRemoval(std::move(item), {"    value ", "Value to remove: ", "Removing value: ", "Value not removed: "},
                [&] { return FRegistry->DeleteValue(name) ? "" : kRegistryRefused; });
}

void TRegClean::RemoveKeyPath(std::string path) {
  if (path.empty() || path.front() == '\\' || !FRegistry->KeyExists(path)) return;
  const std::string base = FRegistry->CurrentPath();
  if (machine_.codePage.EndsWithBackslash(path)) path.pop_back();
  RemoveKey(path);
  TStringList valueNames;
  for (;;) {
    size_t slash = machine_.codePage.LastDelimiter("\\", path);
    if (slash == std::string::npos) break;
    path.erase(slash);
    FRegistry->CloseKey();
    if (!FRegistry->OpenKey(base) || !FRegistry->OpenKey(path) ||
        FRegistry->HasSubKeys())
      break;
    FRegistry->GetValueNames(valueNames);
    if (!valueNames.empty()) break;
    FRegistry->CloseKey();
    if (!FRegistry->OpenKey(base)) break;
    RemoveKey(path);
  }
}
