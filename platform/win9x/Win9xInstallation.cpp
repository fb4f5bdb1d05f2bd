/*
 * Loads the registry of a Windows 9x/Me installation from a folder that stands for drive C: and
 * picks the user whose USER.DAT fills the current user's hive. The order matters: SYSTEM.DAT comes
 * first, as it gives the code page and the ProfileList key; the profile names from there and from
 * disk then decide whether the given user name fits; only then is the user's file found and read.
 * A mismatch between the name and the profiles ends in a PlatformError.
 */
#include "win9x/Win9xInstallation.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "PlatformError.h"
#include "drive/DriveFolder.h"
#include "drive/WindowsPath.h"
#include "file/FileKind.h"
#include "text/CaseFolding.h"
#include "text/Utf8.h"
#include "win9x/Win9xRegistryFile.h"
#include "win9x/Win9xLayout.h"

namespace {

const char kProfileList[] = "Software\\Microsoft\\Windows\\CurrentVersion\\ProfileList";

std::vector<std::u16string> With(std::vector<std::u16string> components, std::u16string name) {
  components.push_back(std::move(name));
  return components;
}

std::string Listed(const std::vector<std::u16string>& names) {
  std::string text;
  for (const std::u16string& name : names) text += (text.empty() ? "" : ", ") + ToUtf8(name);
  return text;
}

// The folder of a user's profile: what ProfileList says, else the Windows
// folder's Profiles\<name>.
std::string ProfileFolder(Registry& registry, const CodePage& codePage, const std::u16string& name,
                          const std::string& windows) {
  const RegistryKey* entry =
      registry.Find(registry.LocalMachine(), codePage.ToUtf16(kProfileList) + u"\\" + name);
  const RegistryValue* folder = entry != nullptr ? entry->FindValue(u"ProfileImagePath") : nullptr;
  // A missing key or value, another type or an empty text all lead to the default below, such as
  // C:\WINDOWS\Profiles\anna for anna when Windows is in C:\WINDOWS.
  if (folder != nullptr && (folder->type == REG_SZ || folder->type == REG_EXPAND_SZ) &&
      !StringText(folder->data).empty())
    return codePage.FromUtf16(StringText(folder->data));
  return windows + "\\Profiles\\" + codePage.FromUtf16(name);
}

}  // namespace

Win9xInstallation::Win9xInstallation(std::string folder, std::string user,
                                     FileSystem& fileSystem)
    : Installation(std::move(folder), fileSystem), user_(std::move(user)) {
  if (!IsFolder(Folder()))
    throw PlatformError(Folder() +
                        " is not a Windows 9x installation (drive C:): no such folder");
  // Called here because user_, which LoadMachine reads, is not set yet while the base constructor
  // runs.
  Load();
}

Installation::LoadedMachine Win9xInstallation::LoadMachine() {
  // The second argument only names the installation in error messages; here it is the folder
  // itself.
  return LoadDrive(Folder(), Folder(), user_, fileSystem());
}

Installation::LoadedMachine Win9xInstallation::LoadDrive(const std::string& drive,
                                                         const std::string& shownName,
                                                         const std::string& user,
                                                         FileSystem& fileSystem) {
  const Win9xLayout layout = Win9xLayout::Of(drive);
  const CodePage ascii;
  const std::string windows = ascii.FromUtf16(layout.windows.Text());

  LoadedMachine loaded;
  loaded.machine =
      std::make_unique<Machine>(drive, WindowsFolders{windows, windows + "\\SYSTEM"});
  Machine& machine = *loaded.machine;
  machine.drive.KeepFile(layout.system.target);
  machine.drive.KeepFile(layout.user.target);
  if (layout.classes) machine.drive.KeepFile(layout.classes->target);

  // SYSTEM.DAT is read in the default code page until it tells the
  // machine's own.
  auto systemFile = std::make_unique<Win9xRegistryFile>(
      layout.system.target, machine.registry.LocalMachineHive(), machine.codePage,
      Win9xRegistryFile::TopKeyRule(), fileSystem);
  systemFile->Load();
  machine.codePage = machine.registry.AnsiCodePage();
  // Text decoded with the wrong code page would give wrong names, so the file is read again, but
  // only if the machine's page differs from the default one.
  if (machine.codePage.Number() != ascii.Number()) systemFile->Reload();

  // The users with a profile: those ProfileList names, and the Profiles
  // folders that hold a USER.DAT.
  std::vector<std::u16string> profiles;
  Registry& registry = machine.registry;
  const RegistryKey* list = registry.Find(registry.LocalMachine(), ascii.ToUtf16(kProfileList));
  // A missing ProfileList gives no names here; the folders on disk may still give some.
  for (size_t i = 0; list != nullptr && i < list->SubKeyCount(); ++i)
    profiles.push_back(list->SubKeyAt(i).Name());
  profiles.insert(profiles.end(), layout.profileFolders.begin(), layout.profileFolders.end());
  // std::unique drops only neighbours, so equal names must first be sorted together; a profile
  // found both in the registry and on disk then counts once.
  std::sort(profiles.begin(), profiles.end(),
            [](const std::u16string& a, const std::u16string& b) { return CompareNames(a, b) < 0; });
  profiles.erase(std::unique(profiles.begin(), profiles.end(), SameName), profiles.end());
  const auto known = std::find_if(profiles.begin(), profiles.end(), [&](const std::u16string& name) {
    return SameName(name, FromUtf8(user));
  });
  // Past these three checks, a non-empty user has a match in profiles, so *known below is valid,
  // and an empty user means there are no profiles.
  if (!user.empty() && profiles.empty())
    throw PlatformError(shownName + ": --user " + user + ": this Windows has no user profiles; " +
                        "its one user is the default user of " + windows +
                        "\\USER.DAT, which is cleaned without --user");
  if (!user.empty() && known == profiles.end())
    throw PlatformError(shownName + ": no user profile \"" + user + "\" on this Windows (its profiles: " +
                        Listed(profiles) + ")");
  if (user.empty() && !profiles.empty())
    throw PlatformError(shownName + ": this Windows has user profiles (" + Listed(profiles) +
                        "): name the one to clean with --user NAME; cleaning only the default "
                        "user would miss that user's traces, so nothing is done");

  // HKEY_CURRENT_USER: the default user, or the profile's own USER.DAT.
  std::string userPath = layout.user.target;
  Win9xRegistryFile::TopKeyRule userKey(".DEFAULT");
  std::string programs = windows + "\\Start Menu\\Programs";
  if (!user.empty()) {
    // From here on the profile's own spelling is used, not the one passed in user.
    const std::u16string name = *known;
    const std::string profile = ProfileFolder(registry, machine.codePage, name, windows);
    const std::optional<WindowsPath> profilePath =
        WindowsPath::Resolve(machine.codePage.ToUtf16(profile), WindowsPath(u'C'));
    // Stays empty for a profile on another drive, which cannot be looked up in this folder; the
    // error below then follows, as it does when USER.DAT is a folder.
    std::optional<DriveFolder::Entry> profileFile;
    if (profilePath && profilePath->IsOnDrive(u'C'))
      profileFile = DriveFolder(drive).Find(With(profilePath->Components(), u"USER.DAT"));
    if (!profileFile || profileFile->isFolder)
      throw PlatformError(shownName + ": the profile of " + ToUtf8(name) + " is " + profile +
                          ", which holds no USER.DAT");
    machine.drive.KeepFile(profileFile->target);
    userPath = profileFile->target;
    userKey = Win9xRegistryFile::TopKeyRule(machine.codePage.FromUtf16(name),
                                            Win9xRegistryFile::TopKeyRule::IfMissing::kTakeOnlyKey);
    programs = profile + "\\Start Menu\\Programs";
  }
  machine.shellFolders.SetDefaults({machine.codePage.ToUtf16(programs),
                                    machine.codePage.ToUtf16(windows + "\\All Users\\Start Menu\\Programs")});
  // Made after machine.codePage is final, so this file needs no second read.
  auto userFile = std::make_unique<Win9xRegistryFile>(
      userPath, machine.registry.CurrentUserHive(), machine.codePage, userKey, fileSystem);
  userFile->Load();
  // Handed over only once both have loaded; a throw before this gives the caller no partly loaded
  // machine.
  loaded.files.push_back(std::move(systemFile));
  loaded.files.push_back(std::move(userFile));
  return loaded;
}
