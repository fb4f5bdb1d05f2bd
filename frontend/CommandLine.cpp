/*
 * Turns the arguments into a checked request for a run, and a request into the installation to
 * clean. ReadCommandLine either fills a RunRequest or answers the command line itself, and then
 * returns no run but an exit status. InstallationName and OpenInstallation take that request
 * later; they count on its checks, by which a drive and a prefix are not both given and an empty
 * drive folder means that none was named.
 */
#include "frontend/CommandLine.h"

#include <string_view>

#include "PlatformError.h"
#include "frontend/Version.h"
#include "win9x/Win9xInstallation.h"
#include "wine/WinePrefix.h"

namespace {

const char kOptions[] =
    "  --prefix DIR  the Wine prefix to clean (default: $WINEPREFIX, else $HOME/.wine)\n"
    "  --drive DIR   the Windows 95/98/Me drive C: to clean, mounted or copied at DIR\n"
    "  --user NAME   the user whose profile to clean on that drive (a drive with\n"
    "                user profiles needs one; without it they are listed)\n"
    "  --help        show this text\n"
    "  --version     show the version\n";

// Printed only for --help; a refused command line gets the usage without it, so that the error
// stays in view.
const char kMounting[] =
    "\n"
    "A disk image of a virtual machine (QEMU, 86Box, PCem; a VirtualBox or VMware\n"
    "image first made raw with 'qemu-img convert -O raw') is cleaned mounted. Shut\n"
    "the machine down first: Windows writes its registry back when it ends.\n"
    "  Without root:  udisksctl loop-setup -f IMG      (prints /dev/loopN)\n"
    "                 udisksctl mount -b /dev/loopNp1  (prints the folder, DIR)\n"
    "                 ... then: udisksctl unmount -b /dev/loopNp1;\n"
    "                           udisksctl loop-delete -b /dev/loopN\n"
    "  As root:       fdisk -l IMG  (the Start sector of the FAT partition: START)\n"
    "                 mount -o loop,offset=$((512*START)) IMG DIR ... umount DIR\n"
    "On a FAT (vfat) mount each registry file is still written whole to a new file\n"
    "and flushed to disk, then put in place of the old one, and the folder flushed:\n"
    "a failed write leaves the old file. But vfat renames are not atomic across a\n"
    "crash or power cut the way ext4's are: a crash at that instant can leave the\n"
    "old file, the new one, or a directory that needs 'fsck.vfat'. Unmount cleanly.\n";

void WriteUsage(const FrontEnd& program, std::ostream& stream) {
  stream << "Usage: " << program.name << ' ' << program.synopsis << '\n'
         << program.description;
  if (program.takesReal) stream << "  --real        remove what the report names\n";
  stream << kOptions;
}

CommandLine Refuse(const FrontEnd& program, const std::string& what, std::ostream& err) {
  err << program.name << ": " << what << '\n';
  WriteUsage(program, err);
  return {std::nullopt, kNothingDone};
}

}  // namespace

// Arguments are taken in order, and the first that settles the matter ends the reading: `--help
// --bogus` prints the help, while `--bogus --help` is refused. An option given twice keeps its
// last value. Without takesReal, `--real` falls through to the unknown arguments, in step with the
// usage, which then leaves it out.
CommandLine ReadCommandLine(const FrontEnd& program, int argc, const char* const argv[],
                            std::ostream& out, std::ostream& err) {
  RunRequest run;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--real" && program.takesReal) {
      run.real = true;
    } else if (argument == "--prefix" || argument == "--drive" || argument == "--user") {
      // An empty folder would mean the default prefix: a script whose
      // variable is unset must not clean the user's own.
      if (i + 1 == argc || *argv[i + 1] == '\0')
        return Refuse(program,
                      std::string(argument) + (argument == "--user" ? " needs a name" : " needs a folder"),
                      err);
      const char* value = argv[++i];
      if (argument == "--prefix")
        run.prefixFolder = value;
      else if (argument == "--drive")
        run.driveFolder = value;
      else
        run.user = value;
    } else if (argument == "--help") {
      WriteUsage(program, out);
      out << kMounting;
      return {std::nullopt, kCompleted};
    } else if (argument == "--version") {
      out << program.name << ' ' << kVersion << '\n';
      return {std::nullopt, kCompleted};
    } else {
      return Refuse(program, "unknown argument '" + std::string(argument) + "'", err);
    }
  }
  // The options are compared only after the loop, so their order does not matter: `--user ann
  // --drive /mnt` is as good as the reverse. The loop has refused empty values, so an empty string
  // here means that the option was not given.
  if (run.prefixFolder && !run.driveFolder.empty())
    return Refuse(program, "--prefix and --drive name two machines; give one", err);
  if (!run.user.empty() && run.driveFolder.empty())
    return Refuse(program, "--user is for a Windows 9x drive (--drive DIR)", err);
  return {run, kCompleted};
}

// Chooses in the same order as OpenInstallation, the drive first, so that the name shown is that
// of the installation opened; change the two together.
std::string InstallationName(const RunRequest& request) {
  if (!request.driveFolder.empty()) return "the Windows 9x drive in " + request.driveFolder;
  return "the Wine prefix in " + request.prefixFolder.value_or(WinePrefix::DefaultFolder());
}

std::unique_ptr<Installation> OpenInstallation(const RunRequest& request) {
  if (!request.driveFolder.empty())
    return std::make_unique<Win9xInstallation>(request.driveFolder, request.user);
  // value_or evaluates its argument in any case, so DefaultFolder() is called even when --prefix
  // named a folder; its result is then dropped.
  return std::make_unique<WinePrefix>(request.prefixFolder.value_or(WinePrefix::DefaultFolder()));
}
