#include "wine/WinePrefix.h"

#include "PlatformError.h"
#include "file/FileKind.h"
#include "wine/WineMenuEntries.h"
#include "wine/WineRegistryFile.h"
#include "wine/WineServer.h"
#include "wine/Wow64DriveView.h"
#include "wine/Wow64RegistryView.h"

std::string WinePrefix::DefaultFolder(const Environment& environment) {
  const std::string prefix = environment.Variable("WINEPREFIX");
  return !prefix.empty() ? prefix : environment.home + "/.wine";
}

WinePrefix::WinePrefix(std::string folder, FileSystem& fileSystem, UserFolders user,
                       Environment::Clock clock)
    : Installation(std::move(folder), fileSystem), user_(std::move(user)), clock_(std::move(clock)) {
  Load();
}

Installation::LoadedMachine WinePrefix::LoadMachine() {
  // A hive that is there but no regular file (a FIFO) is refused when it is
  // opened, which says what it is.
  std::string missing;
  if (!Exists(Folder() + "/system.reg")) missing += " system.reg";
  if (!Exists(Folder() + "/user.reg")) missing += " user.reg";
  if (!IsFolder(Folder() + "/drive_c")) missing += " drive_c";
  if (!IsFolder(Folder())) missing = " the folder itself";
  if (!missing.empty())
    throw PlatformError(Folder() + " is not a Windows installation (Wine prefix): missing" +
                        missing);

  LoadedMachine loaded;
  loaded.machine = std::make_unique<Machine>(Folder() + "/drive_c", Folders());
  Machine& machine = *loaded.machine;
  auto system = std::make_unique<WineRegistryFile>(
      Folder() + "/system.reg", machine.registry.LocalMachineHive(), clock_, fileSystem());
  auto user = std::make_unique<WineRegistryFile>(
      Folder() + "/user.reg", machine.registry.CurrentUserHive(), clock_, fileSystem());
  system->Load();
  user->Load();
  machine.codePage = machine.registry.AnsiCodePage();
  // The utility is a 32-bit program: on a 64-bit prefix it sees what Wine
  // shows a 32-bit program, and so did the 32-bit installers it cleans up after.
  if (system->Win64()) {
    machine.registry.SetView(std::make_unique<Wow64RegistryView>(machine.registry));
    machine.drive.SetView(std::make_unique<Wow64DriveView>());
  }
  // Where Wine's shell puts the Start Menu when the registry does not say.
  machine.shellFolders.SetDefaults(
      {u"%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs",
       u"%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs"});
  machine.desktopMenu =
      std::make_unique<WineMenuEntries>(machine.registry, machine.codePage, Folder(), user_);
  loaded.files.push_back(std::move(system));
  loaded.files.push_back(std::move(user));
  return loaded;
}

void WinePrefix::CheckBeforeRealRun() {
  if (WineServer::Serves(Folder()))
    throw PlatformError("Wine is running in " + Folder() +
                        " and would write its registry back over the cleanup: close every "
                        "Wine program (or run 'wineserver -k') and try again");
}
