// Registry removal: keys, values, and key paths with their emptied parents.
#include "engine/CleanUpObj.h"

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
  ReportItem("    ", "Key to remove: ", "Removing key: ",
             RootName() + FRegistry->CurrentPath() + name);
  if (!FTestOnly) FRegistry->DeleteKey(name);
}

void TRegClean::RemoveValue(const std::string& name) {
  if (!FRegistry->ValueExists(name)) return;
  ReportItem("    value ", "Value to remove: ", "Removing value: ",
             RootName() + FRegistry->CurrentPath() + name);
  if (!FTestOnly) FRegistry->DeleteValue(name);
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
