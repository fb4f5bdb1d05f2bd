#include "CleanUpObj.h"

TRegClean::TRegClean(Machine& machine)
    : machine_(machine),
      FProject(-1),
      FProductName("Quorel"),
      FActive(false),
      FRegistry(std::make_unique<TRegistry>(machine.registry, machine.codePage)),
      FTestOnly(true),
      FFound(false),
      FSectionOpen(false),
      FFileSection(false),
      FRemoveDataFiles(true),
      FMemo(nullptr),
      FPathBuf{} {}

void TRegClean::Prepare(ReportSink* memo, bool testOnly, bool removeDataFiles) {
  FActive = false;
  FTestOnly = testOnly;
  FMatchName.clear();
  FPortName.clear();
  FInstancePath.clear();
  FEnumRoot.clear();
  FProductName = "Quorel";
  FProject = -1;
  FRegistry = std::make_unique<TRegistry>(machine_.registry, machine_.codePage);
  FFound = false;
  FSectionOpen = false;
  FRemoveDataFiles = removeDataFiles;
  FMemo = memo;
  if (FMemo != nullptr) FMemo->Clear();
  Report("Uninstalling " + FProductName);
  if (FTestOnly)
    Report("Test only. No registry entries or files will be deleted.");
  else if (!FRemoveDataFiles)
    Report("Data files will not be removed.");
}

void TRegClean::Report(const std::string& line) {
  if (FMemo != nullptr) FMemo->Append(line);
}

// ---------------------------------------------------------------------------
// Report sections

void TRegClean::BeginKeySection() {
  if (FSectionOpen) {
    if (!FFileSection) return;
    EndSection();
  }
  FSectionOpen = true;
  FFileSection = false;
  FFound = false;
  Report(FTestOnly ? "Keys to remove:" : "Removing keys:");
}

void TRegClean::BeginAnyFileSection(const std::string& header) {
  if (FSectionOpen) {
    if (FFileSection) return;
    EndSection();
  }
  FSectionOpen = true;
  FFileSection = true;
  FFound = false;
  Report(header);
}

void TRegClean::BeginFileSection() {
  BeginAnyFileSection(FTestOnly ? "Files to delete:" : "Deleting files:");
}

void TRegClean::BeginDataFileSection() {
  if (!FRemoveDataFiles)
    BeginAnyFileSection("Files remaning:");
  else
    BeginFileSection();
}

void TRegClean::EndSection() {
  if (!FFound) Report("    None found");
  FFound = false;
  FSectionOpen = false;
}

// ---------------------------------------------------------------------------
// Registry removal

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
  std::string prefix = FSectionOpen ? "    "
                       : FTestOnly  ? "Key to remove: "
                                    : "Removing key: ";
  Report(prefix + RootName() + FRegistry->CurrentPath() + name);
  FFound = FSectionOpen;
  if (!FTestOnly) FRegistry->DeleteKey(name);
}

void TRegClean::RemoveValue(const std::string& name) {
  if (!FRegistry->ValueExists(name)) return;
  std::string prefix = FSectionOpen ? "    value "
                       : FTestOnly  ? "Value to remove: "
                                    : "Removing value: ";
  Report(prefix + RootName() + FRegistry->CurrentPath() + name);
  FFound = FSectionOpen;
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
