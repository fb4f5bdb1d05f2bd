/*
 * Finds the Windows folder and the registry files of a Windows 9x drive held in a host folder.
 * Win9xLayout::Of asks MSDOS.SYS where Windows is, resolves that path on drive C: and looks up
 * each file below it. A drive without SYSTEM.DAT or USER.DAT is refused, while a missing
 * CLASSES.DAT or Profiles folder just leaves its field empty.
 */
#include "win9x/Win9xLayout.h"

#include "PlatformError.h"
#include "file/WholeFile.h"
#include "text/CodePage.h"
#include "win9x/MsdosSys.h"

namespace {

// MSDOS.SYS is a few hundred bytes; a larger file is read no further.
constexpr size_t kMsdosSysLimit = 64 * 1024;

// Works on a copy of the list, so windowsPath and profiles stay as they are and calls can nest, as
// for one profile's USER.DAT.
std::vector<std::u16string> With(std::vector<std::u16string> components, std::u16string name) {
  components.push_back(std::move(name));
  return components;
}

}  // namespace

Win9xLayout Win9xLayout::Of(const std::string& driveC) {
  const DriveFolder drive(driveC);
  // Names in MSDOS.SYS and the Windows folder's own name are plain ASCII on
  // every installation we know; the machine's code page is only known once
  // SYSTEM.DAT is read.
  const CodePage ascii;
  // Stands when the drive has no MSDOS.SYS, or has a folder by that name.
  std::string windows = "C:\\WINDOWS";
  const std::optional<DriveFolder::Entry> msdosSys = drive.Find({u"MSDOS.SYS"});
  if (msdosSys && !msdosSys->isFolder)
    windows = WindowsFolderIn(ReadFileStart(msdosSys->target, kMsdosSysLimit));
  const std::optional<WindowsPath> windowsPath =
      WindowsPath::Resolve(ascii.ToUtf16(windows), WindowsPath(u'C'));
  // A path on D: may resolve, but this folder holds drive C: alone.
  if (!windowsPath || !windowsPath->IsOnDrive(u'C'))
    throw PlatformError(driveC + ": MSDOS.SYS puts Windows in " + windows +
                        ", which is not on this drive C:");

  // A folder named like a registry file counts as missing.
  auto file = [&](const std::vector<std::u16string>& components) {
    std::optional<DriveFolder::Entry> found = drive.Find(components);
    return found && !found->isFolder ? found : std::nullopt;
  };
  const std::optional<DriveFolder::Entry> system = file(With(windowsPath->Components(), u"SYSTEM.DAT"));
  const std::optional<DriveFolder::Entry> user = file(With(windowsPath->Components(), u"USER.DAT"));
  // When both are missing, the message names SYSTEM.DAT.
  if (!system || !user)
    throw PlatformError(driveC + " is not a Windows 9x installation (drive C:): no " +
                        ascii.FromUtf16(windowsPath->Text()) +
                        (system ? "\\USER.DAT" : "\\SYSTEM.DAT"));

  Win9xLayout layout{*windowsPath, *system, *user,
                     file(With(windowsPath->Components(), u"CLASSES.DAT")), {}};
  const std::vector<std::u16string> profiles = With(windowsPath->Components(), u"Profiles");
  if (const std::optional<DriveFolder::Entry> folder = drive.Find(profiles); folder && folder->isFolder)
    for (const DriveFolder::Entry& entry : drive.List(*folder, u"*"))
      if (entry.isFolder && file(With(With(profiles, entry.name), u"USER.DAT")))
        layout.profileFolders.push_back(entry.name);
  return layout;
}
