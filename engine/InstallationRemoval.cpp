// Installation removal: an installed copy's folder, Start Menu folder and
// Uninstall entry.
#include "engine/CleanUpObj.h"

namespace {

// A folder holding any of these is a developer's source folder: never touched.
constexpr const char* kSourcePatterns[] = {"*.cpp", "*.h",   "*.hpp",
                                           "*.dfm", "*.bpr", "*.bpg"};

}  // namespace

void TRegClean::RemoveInstallation(const std::string& productName,
                                   const std::string& startMenuFolder) {
  RemoveFolder(FAppPath);

  if (!startMenuFolder.empty()) {
    machine_.drive.GetWindowsDirectory(FPathBuf, kPathLimit);
    std::string dir = FPathBuf;
    if (!machine_.codePage.EndsWithBackslash(dir)) dir += "\\";
    const std::string programs = dir + "Start Menu\\Programs\\";
    // A name that leads to Programs itself, or out of it, names no folder of
    // the copy's own: it counts as empty.
    const std::optional<WindowsPath> folder = ResolvedPath(programs + startMenuFolder);
    const std::optional<WindowsPath> programsFolder = ResolvedPath(programs);
    if (folder && programsFolder && folder->IsInside(*programsFolder))
      RemoveFolder(programs + startMenuFolder);
  }

  const HKEY root = FRegistry->RootKey();
  FRegistry->CloseKey();
  FRegistry->SetRootKey(HKEY_LOCAL_MACHINE);
  if (FRegistry->OpenKey("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\")) {
    RemoveKeyPath(productName);
    FRegistry->CloseKey();
  }
  FRegistry->SetRootKey(root);
}

void TRegClean::RemoveFolder(std::string path) {
  Drive& drive = machine_.drive;
  if (path.empty() || !drive.FolderExists(path)) return;
  if (path.back() != '\\') path += "\\";
  Report("Looking for Folder " + path);

  for (const char* pattern : kSourcePatterns) {
    TSearchRec record;
    bool found = drive.FindFirst(path + pattern, faAnyFile, record) == 0;
    drive.FindClose(record);
    if (found) {
      Report("Source files found. Folder not deleted.");
      return;
    }
  }

  BeginDataFileSection();
  TStringList names;
  TSearchRec record;
  for (int result = drive.FindFirst(path + "*.*", faAnyFile, record); result == 0;
       result = drive.FindNext(record))
    names.push_back(record.Name);
  drive.FindClose(record);
  if (drive.SetCurrentDirectory(path))
    for (const std::string& name : names) RemoveFolderFile(name);
  EndSection();

  bool failed = true;
  do {
    if (!FTestOnly && FRemoveDataFiles) failed = !drive.RemoveDirectory(path);
    Report((failed ? "Folder not removed: " : "Removed Folder ") + path);
    if (machine_.codePage.EndsWithBackslash(path)) path.pop_back();
    size_t delimiter = machine_.codePage.LastDelimiter("\\:", path);
    path.erase(delimiter == std::string::npos ? 0 : delimiter + 1);
  } while (!failed && !path.empty());
}

void TRegClean::RemoveFolderFile(const std::string& name) {
  Drive& drive = machine_.drive;
  if (!drive.FileExists(name)) return;
  ReportItem("    ", FRemoveDataFiles ? "File to delete: " : "File remaning: ",
             FRemoveDataFiles ? "Deleting file: " : "File remaning: ",
             drive.GetCurrentDir() + "\\" + name);
  if (!FTestOnly && FRemoveDataFiles) drive.DeleteFile(name);
}
