#include "win9x/Win9xInstallation.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "PlatformError.h"
#include "drive/DriveFolder.h"
#include "drive/WindowsPath.h"
#include "file/FileKind.h"
#include "text/Utf8.h"
#include "win9x/Win9xRegistryFile.h"
#include "win9x/MsdosSys.h"

namespace {

// MSDOS.SYS is a few hundred bytes; a larger file is read no further.
constexpr std::streamsize kMsdosSysLimit = 64 * 1024;

const char kProfileList[] = "Software\\Microsoft\\Windows\\CurrentVersion\\ProfileList";

std::string ReadStart(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string text(static_cast<size_t>(kMsdosSysLimit), '\0');
  file.read(text.data(), kMsdosSysLimit);
  text.resize(static_cast<size_t>(file.gcount()));
  return text;
}

std::vector<std::u16string> With(std::vector<std::u16string> components, std::u16string name) {
  components.push_back(std::move(name));
  return components;
}

std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

Win9xInstallation::Win9xInstallation(std::string folder, std::string user,
                                     FileSystem& fileSystem)
    : Installation(std::move(folder), fileSystem), user_(std::move(user)) {
  if (!IsFolder(Folder()))
    throw PlatformError(Folder() +
                        " is not a Windows 9x installation (drive C:): no such folder");
  Load();
}

Installation::LoadedMachine Win9xInstallation::LoadMachine() {
  const DriveFolder drive(Folder());
  // Names in MSDOS.SYS and the Windows folder's own name are plain ASCII on
  // every installation we know; the machine's code page is only known once
  // SYSTEM.DAT is read.
  const CodePage ascii;
  std::string windows = "C:\\WINDOWS";
  const std::optional<DriveFolder::Entry> msdosSys = drive.Find({u"MSDOS.SYS"});
  if (msdosSys && !msdosSys->isFolder) windows = WindowsFolderIn(ReadStart(msdosSys->target));
  const std::optional<WindowsPath> windowsPath =
      WindowsPath::Resolve(ascii.ToUtf16(windows), WindowsPath(u'C'));
  if (!windowsPath || !windowsPath->IsOnDrive(u'C'))
    throw PlatformError(Folder() + ": MSDOS.SYS puts Windows in " + windows +
                        ", which is not on this drive C:");
  windows = ascii.FromUtf16(windowsPath->Text());

  auto find = [&](const std::u16string& name) {
    std::optional<DriveFolder::Entry> file = drive.Find(With(windowsPath->Components(), name));
    return file && !file->isFolder ? file : std::nullopt;
  };
  const std::optional<DriveFolder::Entry> system = find(u"SYSTEM.DAT");
  const std::optional<DriveFolder::Entry> user = find(u"USER.DAT");
  if (!system || !user)
    throw PlatformError(Folder() + " is not a Windows 9x installation (drive C:): no " + windows +
                        (system ? "\\USER.DAT" : "\\SYSTEM.DAT"));

  LoadedMachine loaded;
  loaded.machine =
      std::make_unique<Machine>(Folder(), WindowsFolders{windows, windows + "\\SYSTEM"});
  Machine& machine = *loaded.machine;
  for (const auto& file : {system, user, find(u"CLASSES.DAT")})
    if (file) machine.drive.KeepFile(file->target);

  // SYSTEM.DAT is read in the default code page until it tells the
  // machine's own.
  auto systemFile = std::make_unique<Win9xRegistryFile>(
      system->target, machine.registry.LocalMachineHive(), machine.codePage, "", fileSystem());
  auto userFile = std::make_unique<Win9xRegistryFile>(
      user->target, machine.registry.CurrentUserHive(), machine.codePage, ".DEFAULT",
      fileSystem());
  systemFile->Load();
  machine.codePage = machine.registry.AnsiCodePage();
  if (machine.codePage.Number() != ascii.Number()) systemFile->Reload();

  // The users with a profile: those ProfileList names, and the Profiles
  // folders that hold a USER.DAT.
  std::vector<std::string> profiles;
  Registry& registry = machine.registry;
  if (const RegistryKey* list = registry.Find(registry.LocalMachine(), ascii.ToUtf16(kProfileList)))
    for (size_t i = 0; i < list->SubKeyCount(); ++i) profiles.push_back(ToUtf8(list->SubKeyAt(i).Name()));
  const std::vector<std::u16string> profilesPath = With(windowsPath->Components(), u"Profiles");
  if (const std::optional<DriveFolder::Entry> folder = drive.Find(profilesPath); folder && folder->isFolder)
    for (const DriveFolder::Entry& entry : drive.List(*folder, u"*"))
      if (entry.isFolder && drive.Find(With(With(profilesPath, entry.name), u"USER.DAT")))
        profiles.push_back(ToUtf8(entry.name));
  std::sort(profiles.begin(), profiles.end());
  profiles.erase(std::unique(profiles.begin(), profiles.end()), profiles.end());
  const bool known = std::find(profiles.begin(), profiles.end(), user_) != profiles.end();
  if (!user_.empty() && profiles.empty())
    throw PlatformError(Folder() + ": --user " + user_ + ": this Windows has no user profiles; " +
                        "its one user is the default user of " + windows +
                        "\\USER.DAT, which is cleaned without --user");
  if (!user_.empty() && !known)
    throw PlatformError(Folder() + ": no user profile \"" + user_ + "\" on this Windows (its profiles: " +
                        Listed(profiles) + ")");
  if (!profiles.empty())
    throw PlatformError(Folder() + ": this Windows has user profiles (" + Listed(profiles) +
                        "), and cleaning a profile's own USER.DAT is not supported; cleaning "
                        "only the default user would miss each user's traces, so nothing is done");

  userFile->Load();
  loaded.files.push_back(std::move(systemFile));
  loaded.files.push_back(std::move(userFile));
  return loaded;
}
