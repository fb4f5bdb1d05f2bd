// The cleanup run: the settings key, the projects, every installed copy, and
// the application's own keys, in that order.
#include "text/CodePage.h"
#include "engine/CleanUpObj.h"
#include "engine/ProjectTable.h"

// A "Path" shorter than five characters (a drive root) names no folder, and
// neither does one that is not an absolute drive path: it would resolve
// against whatever folder the last step left as the working directory. Nor
// does one that leads on disk, however spelled, to a drive root, or to the
// Windows folder or any folder below it: no installer puts a program's own
// folder there, and all there (the system folders as every kind of program
// names them, INF, Fonts) belongs to the machine.
std::string TRegClean::AppFolder(const std::string& path) {
  if (path.size() < 5) return {};
  char letter = path[0];
  bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
  if (!isLetter || path[1] != ':' || path[2] != '\\') return {};

  const Drive& drive = machine_.drive;
  if (drive.IsSameEntry(path, path.substr(0, 3))) return {};
  drive.GetWindowsDirectory(FPathBuf, kPathLimit);
  if (drive.IsSameEntry(path, FPathBuf) || drive.LiesInside(path, FPathBuf)) return {};
  return path;
}

void TRegClean::RemoveRecordedInstallation() {
  FAppPath = AppFolder(FRegistry->ReadString("Path"));
  std::string productName = FRegistry->ReadString("Product Name");
  std::string startMenuFolder = FRegistry->ReadString("Start Menu Folder");
  RemoveInstallation(productName, startMenuFolder);
}

void TRegClean::CleanUp() {
  FActive = true;
  RemoveSettingsKey();
  CleanProjects();
  RemoveAppKeyInstallations();
  RemoveMarkedInstallations();
  RemoveApplicationKeys();
}

// The maker's settings, with the parents they leave empty.
void TRegClean::RemoveSettingsKey() {
  FRegistry->CloseKey();
  FRegistry->SetRootKey(HKEY_CURRENT_USER);
  RemoveKeyPath("Software\\Ostrel Blue Pike\\Wavecrest\\");
}

void TRegClean::CleanProjects() {
  for (int project = 0; project < ProjectCount; ++project) {
    ReportSection("Checking Project " + IntToStr(project));
    FProject = static_cast<int16_t>(project);
    FMatchName = ProjectNames[project];
    FPortName = PortNames[project];
    Report("Searching for \"" + FMatchName + "\" and \"" + FPortName + "\"");
    BeginKeySection();
    CleanProject();
    EndSection();
  }
}

// Installed copies named by the application key's values.
void TRegClean::RemoveAppKeyInstallations() {
  TRegistry& reg = *FRegistry;
  reg.CloseKey();
  reg.SetRootKey(HKEY_CURRENT_USER);
  if (!reg.OpenKey("Software\\Quorel")) return;
  TStringList valueNames;
  reg.GetValueNames(valueNames);
  for (const std::string& valueName : valueNames) {
    if (!Contains(valueName, "Quorel App Key")) continue;
    reg.CloseKey();
    if (!reg.OpenKey("Software\\Quorel") || !reg.ValueExists(valueName)) continue;
    const std::string appKey = reg.ReadString(valueName);
    reg.CloseKey();
    if (reg.OpenKey("Software\\" + appKey)) RemoveRecordedInstallation();
    reg.CloseKey();
    if (reg.OpenKey("Software\\")) RemoveKeyPath(appKey);
    reg.CloseKey();
    if (reg.OpenKey("Software\\Quorel")) RemoveValue(valueName);
    reg.CloseKey();
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (reg.OpenKey("Software\\")) RemoveKeyPath(appKey);
    reg.CloseKey();
    reg.SetRootKey(HKEY_CURRENT_USER);
  }
}

// Installed copies marked by a value in their vendor key.
void TRegClean::RemoveMarkedInstallations() {
  TRegistry& reg = *FRegistry;
  reg.CloseKey();
  reg.SetRootKey(HKEY_CURRENT_USER);
  if (!reg.OpenKey("Software\\")) return;
  TStringList keyNames;
  reg.GetKeyNames(keyNames);
  for (const std::string& keyName : keyNames) {
    reg.CloseKey();
    if (!reg.OpenKey("Software\\" + keyName) || !reg.ValueExists("Quorel Application"))
      continue;
    if (reg.ValueExists("Path")) RemoveRecordedInstallation();
    reg.CloseKey();
    if (reg.OpenKey("Software\\")) RemoveKeyPath(keyName);
  }
}

// The application's own key and its help registration.
void TRegClean::RemoveApplicationKeys() {
  TRegistry& reg = *FRegistry;
  reg.CloseKey();
  reg.SetRootKey(HKEY_CURRENT_USER);
  RemoveKeyPath("Software\\Quorel");
  reg.CloseKey();
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  if (reg.OpenKey("Software\\Microsoft\\Windows\\Help\\")) {
    RemoveValue("Quorel.hlp");
    reg.CloseKey();
  }
}
