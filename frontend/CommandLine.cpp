#include "frontend/CommandLine.h"

#include <string_view>

#include "PlatformError.h"
#include "frontend/InstallationFinder.h"
#include "frontend/MountingText.h"
#include "frontend/Version.h"
#include "win9x/Win9xInstallation.h"
#include "wine/WinePrefix.h"

namespace {

const char kOptions[] =
    "  --prefix DIR  the Wine prefix to clean (default: $WINEPREFIX, else $HOME/.wine)\n"
    "  --drive DIR   the Windows 95/98/Me drive C: to clean, mounted or copied at DIR\n"
    "  --user NAME   the user profile to clean on that drive (drives with user\n"
    "                profiles are refused, naming the profiles)\n"
    "  --help        show this text\n"
    "  --version     show the version\n";

void WriteUsage(const FrontEnd& program, std::ostream& stream) {
  stream << "Usage: " << program.name << ' ' << program.synopsis << '\n'
         << program.description;
  if (program.takesReal) stream << "  --real        remove what the report names\n";
  if (program.takesListAndJson)
    stream << "  --list        list the Windows installations found, with what a test\n"
              "                run of each would remove\n"
              "  --json        write the run's report, or the list, as JSON for scripts\n";
  stream << kOptions;
}

CommandLine Refuse(const FrontEnd& program, const std::string& what, std::ostream& err) {
  err << program.name << ": " << what << '\n';
  WriteUsage(program, err);
  return {std::nullopt, kNothingDone};
}

}  // namespace

CommandLine ReadCommandLine(const FrontEnd& program, int argc, const char* const argv[],
                            std::ostream& out, std::ostream& err) {
  RunRequest run;
  CommandLine command;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--real" && program.takesReal) {
      run.real = true;
    } else if (argument == "--list" && program.takesListAndJson) {
      command.list = true;
    } else if (argument == "--json" && program.takesListAndJson) {
      command.json = true;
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
      out << '\n' << kWhereInstallationsAreFound << '\n' << kMountingText;
      return {std::nullopt, kCompleted};
    } else if (argument == "--version") {
      out << program.name << ' ' << kVersion << '\n';
      return {std::nullopt, kCompleted};
    } else {
      return Refuse(program, "unknown argument '" + std::string(argument) + "'", err);
    }
  }
  if (run.prefixFolder && !run.driveFolder.empty())
    return Refuse(program, "--prefix and --drive name two machines; give one", err);
  if (!run.user.empty() && run.driveFolder.empty())
    return Refuse(program, "--user is for a Windows 9x drive (--drive DIR)", err);
  if (command.list && (run.real || run.prefixFolder || !run.driveFolder.empty()))
    return Refuse(program, "--list looks in every place itself and cleans nothing; it takes "
                           "no --real, --prefix or --drive", err);
  if (!command.list) command.run = run;
  return command;
}

std::string InstallationFolder(const RunRequest& request) {
  if (!request.driveFolder.empty()) return request.driveFolder;
  return request.prefixFolder.value_or(WinePrefix::DefaultFolder());
}

std::string InstallationName(const RunRequest& request) {
  return (request.driveFolder.empty() ? "the Wine prefix in " : "the Windows 9x drive in ") +
         InstallationFolder(request);
}

std::unique_ptr<Installation> OpenInstallation(const RunRequest& request) {
  if (!request.driveFolder.empty())
    return std::make_unique<Win9xInstallation>(request.driveFolder, request.user);
  return std::make_unique<WinePrefix>(InstallationFolder(request));
}
