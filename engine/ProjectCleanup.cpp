// Per-project cleanup: the project's devices under the three enumerator roots,
// its driver files, and the INF folder's index files.
#include "engine/CleanUpObj.h"
#include "engine/ProjectTable.h"

namespace {

struct EnumRoot {
  const char* path;
  bool twoLevel;  // device keys hold instance keys
};
constexpr EnumRoot kEnumRoots[] = {
    {"Enum\\Root\\Modem\\", false},
    {"Enum\\SERENUM\\", true},
    {"Enum\\Root\\Ports\\", false},
};

}  // namespace

void TRegClean::CleanProject() {
  // An index outside the table clears FActive, after which further calls do nothing until CleanUp
  // sets it again.
  if (!FActive) return;
  if (FProject < 0 || FProject >= ProjectCount) {
    FActive = false;
    return;
  }
  FMatchName = ProjectNames[FProject];
  FPortName = PortNames[FProject];
  BeginKeySection();
  FRegistry->SetRootKey(HKEY_LOCAL_MACHINE);
  // The paths are relative to the root key, so each scan has to leave no key open; otherwise the
  // next path would resolve below the previous one. A root that is missing is passed over.
  for (const EnumRoot& root : kEnumRoots)
    if (FRegistry->OpenKey(root.path)) ScanEnumRoot(root.twoLevel);
  CleanProjectFiles();
}

void TRegClean::CleanProjectFiles() {
  if (FProject < 0 || FProject >= ProjectCount) return;
  const auto& files = DriverFiles[FProject];
  Drive& drive = machine_.drive;
  BeginFileSection();

  if (drive.GetSystemDirectory(FPathBuf, kPathLimit) != 0) {
    StrLCat(FPathBuf, "\\", kPathLimit);
    if (drive.SetCurrentDirectory(FPathBuf)) DeleteDriverFile(files[0]);
  }

  // The early return leaves the file section open, as the normal end does; CleanProjects closes
  // it.
  if (drive.GetWindowsDirectory(FPathBuf, kPathLimit) == 0) return;
  StrLCat(FPathBuf, "\\INF\\", kPathLimit);
  if (drive.SetCurrentDirectory(FPathBuf)) {
    DeleteDriverFile(files[1]);
    DeleteDriverFile(files[2]);
    for (const IndexFile& index : IndexFiles)
      RenameDriverFile(index.name, index.renamedTo);
  }
  // The buffer still ends in "\INF\", so this gives the OTHER folder below INF. It is tried even
  // when the change to INF itself failed.
  StrLCat(FPathBuf, "OTHER\\", kPathLimit);
  if (drive.SetCurrentDirectory(FPathBuf)) {
    DeleteDriverFile(files[1]);
    DeleteDriverFile(files[2]);
  }
}

// The name is resolved against the working directory, so callers come here only after a successful
// SetCurrentDirectory.
void TRegClean::DeleteDriverFile(const std::string& name) {
  Drive& drive = machine_.drive;
  if (!drive.FileExists(name)) return;
  const std::string windowsPath = drive.GetCurrentDir() + "\\" + name;
  ReportRemoval({.kind = "file", .path = windowsPath, .windowsPath = windowsPath},
                {"    ", "File to delete: ", "Deleting file: ", "File not deleted: "},
                [&] { return drive.DeleteFile(name) ? "" : drive.LastFailure(); });
}

void TRegClean::RenameDriverFile(const std::string& from, const std::string& to) {
  Drive& drive = machine_.drive;
  // The index files are shared by all projects. Once a real run has renamed one, later projects
  // find nothing here, while a test run reports the rename again for each project.
  if (!drive.FileExists(from)) return;
  // The verb stays inside a section, indented.
  const std::string dir = drive.GetCurrentDir() + "\\";
  ReportRemoval({.kind = "rename",
                 .path = dir + from + " to " + dir + to,
                 .windowsPath = dir + from,
                 .newWindowsPath = dir + to},
                {FTestOnly ? "    Rename " : "    Renaming ", "Rename ", "Renaming ", "File not renamed: "},
                [&] {
                  // A file in the way goes first; when it cannot, that is why.
                  if (drive.FileExists(to) && !drive.DeleteFile(to)) return drive.LastFailure();
                  return drive.RenameFile(from, to) ? std::string() : drive.LastFailure();
                });
}
