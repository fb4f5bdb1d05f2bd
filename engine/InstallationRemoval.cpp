// Installation removal: an installed copy's folder, its Start Menu folders
// with the desktop menu entries made for their shortcuts, and its Uninstall
// entry.
#include <map>

#include "engine/CleanUpObj.h"
#include "text/Utf8.h"

namespace {

// A folder holding any of these is a developer's source folder: never touched.
constexpr const char* kSourcePatterns[] = {"*.cpp", "*.h",   "*.hpp",
                                           "*.dfm", "*.bpr", "*.bpg"};

// Whether a "Start Menu Folder" value is what an installer writes there: a
// name below Programs. A leading "\", a drive or a ".." part would lead
// elsewhere, into another program's folder or out of the Start Menu.
bool IsStartMenuName(const std::string& name) {
  if (name.empty() || name.front() == '\\' || name.find(':') != std::string::npos) return false;
  // Compares whole parts, so "A..B" passes while "Tools\..\X" is refused at its second part (start
  // 6, length 2). A trailing "\" only adds an empty last part, which is accepted.
  for (size_t start = 0; start <= name.size();) {
    size_t end = name.find('\\', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

void TRegClean::RemoveInstallation(const std::string& productName,
                                   const std::string& startMenuFolder) {
  // FAppPath is empty when the record named no usable folder; RemoveFolder then returns at once,
  // and the Start Menu and Uninstall steps still run.
  RemoveFolder(FAppPath);
  if (IsStartMenuName(startMenuFolder)) RemoveStartMenuFolder(startMenuFolder);

  // Callers go on to call RemoveKeyPath under the root they had set, so it is put back at the end;
  // otherwise they would delete below HKEY_LOCAL_MACHINE. The current key is not restored: they
  // open theirs again.
  const HKEY root = FRegistry->RootKey();
  FRegistry->CloseKey();
  FRegistry->SetRootKey(HKEY_LOCAL_MACHINE);
  if (FRegistry->OpenKey("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\")) {
    RemoveKeyPath(productName);
    FRegistry->CloseKey();
  }
  FRegistry->SetRootKey(root);
}

TStringList TRegClean::ProgramsFolders() {
  const Drive& drive = machine_.drive;
  TStringList places = machine_.shellFolders.ProgramsFolders();
  drive.GetWindowsDirectory(FPathBuf, kPathLimit);
  std::string windows = FPathBuf;
  if (!machine_.codePage.EndsWithBackslash(windows)) windows += "\\";
  places.push_back(windows + "Start Menu\\Programs");

  TStringList folders;
  for (std::string& place : places) {
    if (!machine_.codePage.EndsWithBackslash(place)) place += "\\";
    if (!drive.FolderExists(place)) continue;
    bool seen = false;
    // Compared as entries on disk, not as text, so two spellings that lead to one folder count
    // once, and the first is kept.
    for (const std::string& folder : folders) seen = seen || drive.IsSameEntry(place, folder);
    if (!seen) folders.push_back(place);
  }
  return folders;
}

void TRegClean::RemoveStartMenuFolder(const std::string& name) {
  const Drive& drive = machine_.drive;
  for (const std::string& programs : ProgramsFolders()) {
    const std::string folder = programs + name;
    // Taken before the removal: afterwards the shortcuts a real run has just deleted would count
    // as gone too and be listed twice.
    const TStringList gone = ShortcutsGone(folder);
    // A folder that exists but does not lie inside Programs is skipped together with its menu
    // entries. For one that is gone, RemoveLeftParents writes the section header when it acts;
    // otherwise the header is written here, and only when there are gone shortcuts to report.
    TStringList shortcuts;
    // Only a folder of the copy's own, inside Programs wherever it leads.
    if (drive.LiesInside(folder, programs))
      shortcuts = RemoveFolder(folder, programs);
    else if (drive.FolderExists(folder))
      continue;
    else if (!RemoveLeftParents(folder, programs) && !gone.empty())
      ReportSection("Looking for Folder " + folder + (machine_.codePage.EndsWithBackslash(folder) ? "" : "\\"));
    shortcuts.insert(shortcuts.end(), gone.begin(), gone.end());
    RemoveMenuEntries(shortcuts);
  }
}

TStringList TRegClean::ShortcutsGone(const std::string& folder) {
  TStringList gone;
  if (DesktopMenu* menu = machine_.desktopMenu.get())
    for (const std::string& shortcut : menu->RecordedShortcutsIn(folder))
      if (!machine_.drive.FileExists(shortcut)) gone.push_back(shortcut);
  return gone;
}

void TRegClean::RemoveMenuEntries(const TStringList& shortcuts) {
  DesktopMenu* menu = machine_.desktopMenu.get();
  if (menu == nullptr || shortcuts.empty()) return;
  const DesktopMenu::Entries entries = menu->EntriesFor(shortcuts);
  const CodePage& codePage = machine_.codePage;
  // Each record, where Remove finds it: the path as stored, no view.
  std::vector<ReportItem> records;
  for (const DesktopMenu::EntryValue& record : entries.records) {
    ReportItem item{.kind = "value",
                    .path = "HKEY_CURRENT_USER\\" + codePage.FromUtf16(record.key + u"\\" + record.name)};
    item.key = machine_.registry.Find(machine_.registry.CurrentUser(), record.key);
    if (item.key != nullptr) item.value = item.key->FindValue(record.name);
    records.push_back(std::move(item));
  }
  // Removed first, each with its outcome; the records go with the registry,
  // and the sink keeps them as they are before they go.
  std::map<std::string, std::string> failures;
  if (!FTestOnly) {
    if (FMemo != nullptr)
      for (ReportItem& record : records) {
        FMemo->Removing(record);
        // The items are reported after menu->Remove, so they outlive the keys and values they
        // point to; clearing the pointers keeps later code from following them. A test run deletes
        // nothing and keeps them.
        record.key = nullptr;
        record.value = nullptr;
      }
    failures = menu->Remove(entries);
  }
  if (!entries.paths.empty()) {
    BeginAnyFileSection(FTestOnly ? "Menu entries to remove:" : "Removing menu entries:");
    for (const std::string& path : entries.paths)
      ReportRemoval({.kind = "menu entry", .path = codePage.FromUtf16(FromUtf8(path)), .hostPath = path},
                    {"    ", "", "", "Menu entry not removed: "}, [&] {
                      // A path missing from the map counts as removed: the empty string tells
                      // ReportRemoval that nothing failed.
                      auto failed = failures.find(path);
                      return failed == failures.end() ? std::string() : failed->second;
                    });
    EndSection();
  }
  // The callback does no work, since menu->Remove above dealt with the records; it only lets
  // ReportRemoval write the line and hand on the item.
  for (ReportItem& record : records)
    ReportRemoval(std::move(record), {"", "Value to remove: ", "Removing value: ", "Value not removed: "},
                  [] { return std::string(); });
}

TStringList TRegClean::RemoveFolder(std::string path, const std::string& top) {
  Drive& drive = machine_.drive;
  TStringList removed;
  if (path.empty()) return removed;
  if (!drive.FolderExists(path)) {
    RemoveLeftParents(path, top);
    return removed;
  }
  if (path.back() != '\\') path += "\\";
  ReportSection("Looking for Folder " + path);

  // One match keeps the whole folder, so this test comes before the first deletion. It looks only
  // at names directly in the folder, not in its subfolders.
  for (const char* pattern : kSourcePatterns) {
    TSearchRec record;
    bool found = drive.FindFirst(path + pattern, faAnyFile, record) == 0;
    drive.FindClose(record);
    if (found) {
      Report("Source files found. Folder not deleted.");
      return removed;
    }
  }

  BeginDataFileSection();
  // The names are collected first, so that no deletion changes the folder while it is being
  // listed.
  TStringList names;
  TSearchRec record;
  for (int result = drive.FindFirst(path + "*.*", faAnyFile, record); result == 0;
       result = drive.FindNext(record))
    names.push_back(record.Name);
  drive.FindClose(record);
  // RemoveFolderFile takes bare names and resolves them against the working directory. If the
  // change fails nothing may be deleted, or files of the same name in the previous directory would
  // go instead.
  if (drive.SetCurrentDirectory(path)) {
    for (const std::string& name : names)
      if (RemoveFolderFile(name)) removed.push_back(drive.GetCurrentDir() + "\\" + name);
  }
  EndSection();
  RemoveFolderAndParents(path, top);
  return removed;
}

bool TRegClean::RemoveLeftParents(std::string path, const std::string& top) {
  Drive& drive = machine_.drive;
  const CodePage& codePage = machine_.codePage;
  if (codePage.EndsWithBackslash(path)) path.pop_back();
  // For "C:\Apps\Quorel\" the final "\" is dropped, the last delimiter is then at index 7, and the
  // parent is "C:\Apps\".
  const size_t delimiter = codePage.LastDelimiter("\\:", path);
  if (delimiter == std::string::npos) return false;
  const std::string parent = path.substr(0, delimiter + 1);
  // Only below `top`, when given; else never the Windows folder or one in it.
  drive.GetWindowsDirectory(FPathBuf, kPathLimit);
  if (!drive.FolderExists(parent)) return false;
  if (top.empty() ? drive.IsSameEntry(parent, FPathBuf) || drive.LiesInside(parent, FPathBuf)
                  : drive.IsSameEntry(parent, top) || !drive.LiesInside(parent, top))
    return false;
  TSearchRec record;
  bool empty = true;
  // Stops at the first name other than "." and "..": a parent that still holds something is in use
  // and stays.
  for (int result = drive.FindFirst(parent + "*.*", faAnyFile, record); result == 0 && empty;
       result = drive.FindNext(record))
    empty = record.Name == "." || record.Name == "..";
  drive.FindClose(record);
  if (!empty) return false;
  // The header names the folder that is gone, as RemoveFolder would have, while the removal starts
  // at its parent. In a test run the parent is only reported, yet the result is still true because
  // the header has been written.
  ReportSection("Looking for Folder " + path + "\\");
  RemoveFolderAndParents(parent, top);
  return true;
}

void TRegClean::RemoveFolderAndParents(std::string path, const std::string& top) {
  Drive& drive = machine_.drive;
  bool failed = true;
  do {
    // The climb never removes `top`, however the path leads to it.
    const bool mayRemove =
        !FTestOnly && FRemoveDataFiles && (top.empty() || !drive.IsSameEntry(path, top));
    // When removal is not allowed, the short circuit leaves the disk alone and counts as a
    // failure, so a test run reports just the first folder. In a real run the climb ends at the
    // first folder that cannot be removed, which is reported too.
    failed = !mayRemove || !drive.RemoveDirectory(path);
    Report((failed ? "Folder not removed: " : "Removed Folder ") + path);
    if (FMemo != nullptr)
      FMemo->Item({.section = FSection, .kind = "folder", .path = path, .done = !failed, .windowsPath = path});
    if (machine_.codePage.EndsWithBackslash(path)) path.pop_back();
    size_t delimiter = machine_.codePage.LastDelimiter("\\:", path);
    // Cuts back to the parent, keeping its "\": "C:\Apps\Quorel" becomes "C:\Apps\". Without a
    // delimiter the path becomes empty, which ends the loop.
    path.erase(delimiter == std::string::npos ? 0 : delimiter + 1);
  } while (!failed && !path.empty());
}

bool TRegClean::RemoveFolderFile(const std::string& name) {
  Drive& drive = machine_.drive;
  if (!drive.FileExists(name)) return false;
  const std::string windowsPath = drive.GetCurrentDir() + "\\" + name;
  // Returning false keeps the file out of RemoveFolder's result, so a shortcut that stays also
  // keeps its desktop menu entries.
  if (!FRemoveDataFiles) {
    // A file that stays is no item.
    ReportItemLine("    ", "File remaning: ", "File remaning: ", windowsPath);
    return false;
  }
  // Starts as true because a test run never calls the callback below: the file then counts as one
  // that would be deleted.
  bool deleted = true;
  ReportRemoval({.kind = "file", .path = windowsPath, .windowsPath = windowsPath},
                {"    ", "File to delete: ", "Deleting file: ", "File not deleted: "}, [&] {
                  deleted = drive.DeleteFile(name);
                  return deleted ? "" : drive.LastFailure();
                });
  return deleted;
}
