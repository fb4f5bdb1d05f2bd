// Device scan: instances under a device-enumerator root that belong to the
// current project, removed with their driver keys.
#include "text/CodePage.h"
#include "engine/CleanUpObj.h"
#include "PlatformError.h"

void TRegClean::ScanEnumRoot(bool twoLevel) {
  if (FMatchName.empty() && FPortName.empty()) return;
  FEnumRoot = FRegistry->CurrentPath();
  TStringList devices;
  TStringList instances;
  try {
    FRegistry->GetKeyNames(devices);
    FRegistry->CloseKey();
    for (const std::string& device : devices) {
      if (FRegistry->OpenKey(FEnumRoot) && FRegistry->OpenKey(device)) {
        if (!twoLevel) {
          FInstancePath = device;
          CheckDeviceInstance();
        } else {
          FRegistry->GetKeyNames(instances);
          for (const std::string& instance : instances) {
            FInstancePath = instance;
            if (FRegistry->OpenKey(instance)) {
              FInstancePath = device + "\\" + instance;
              CheckDeviceInstance();
            }
            FRegistry->CloseKey();
            if (!FRegistry->OpenKey(FEnumRoot) || !FRegistry->OpenKey(device)) break;
            if (!FRegistry->HasSubKeys()) {
              FRegistry->CloseKey();
              if (FRegistry->OpenKey(FEnumRoot)) RemoveKey(device);
            }
          }
        }
      }
      FRegistry->CloseKey();
    }
  } catch (const PlatformError& error) {
    // Every project walks the same roots: a bad instance is shown only once.
    std::string where = FEnumRoot + FInstancePath + '\n' + error.what();
    if (shownScanErrors_.insert(where).second) errors_.ShowError(error.what());
    // Left open, the key would make every later root resolve below it and
    // report "None found" for devices that are there.
    FRegistry->CloseKey();
  }
}

void TRegClean::CheckDeviceInstance() {
  if (FMatchName.empty() && FPortName.empty()) return;
  const CodePage& codePage = machine_.codePage;
  auto namesProject = [&](const std::string& valueName) {
    std::string text = codePage.UpperCase(FRegistry->ReadString(valueName));
    return (!FMatchName.empty() && Contains(text, codePage.UpperCase(FMatchName))) ||
           (!FPortName.empty() && Contains(text, codePage.UpperCase(FPortName)));
  };
  bool matched = FRegistry->ValueExists("DeviceDesc") && namesProject("DeviceDesc");
  if (!matched && FRegistry->ValueExists("FriendlyName"))
    matched = namesProject("FriendlyName");
  if (!matched) return;

  if (FRegistry->ValueExists("Driver")) {
    std::string driver = FRegistry->ReadString("Driver");
    FRegistry->CloseKey();
    if (FRegistry->OpenKey("System\\CurrentControlSet\\Services\\Class\\")) {
      RemoveKey(driver);
      FRegistry->CloseKey();
    }
  }
  FRegistry->CloseKey();
  if (FRegistry->OpenKey(FEnumRoot)) {
    RemoveKey(FInstancePath);
    FRegistry->CloseKey();
  }
}
