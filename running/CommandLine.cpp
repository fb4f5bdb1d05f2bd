/*
 * Turns the arguments into a RunRequest and a few flags, or into an exit status when nothing is
 * left to run. ReadCommandLine first walks the arguments once, filling the request and checking
 * each value by itself, and only then checks which options go together, so their order does not
 * matter. The machine options are not spelled out in the loop but looked up through KindNamedBy.
 * Rejections go through Refuse, which writes the message and the usage to the error stream.
 */
#include "running/CommandLine.h"

#include <set>
#include <string_view>

#include "finding/InstallationFinder.h"
#include "running/MountingText.h"
#include "running/Version.h"

namespace {

const char kOptions[] =
    "  --prefix DIR  the Wine prefix to clean (default: $WINEPREFIX, else $HOME/.wine)\n"
    "  --drive DIR   the Windows 95/98/Me drive C: to clean, mounted or copied at DIR\n"
    "  --image FILE  the Windows 95/98/Me virtual machine whose disk image FILE is\n"
    "                (raw, qcow2, VHD, VDI or VMDK) to clean, with no mount or root\n"
    "  --partition N with --image: the partition of drive C: (default: the first FAT one)\n"
    "  --user NAME   the user whose profile to clean on that drive (a drive with\n"
    "                user profiles needs one; without it they are listed)\n"
    "  --help        show this text\n"
    "  --version     show the version\n";

// Shown under the same takesReal flag that lets ReadCommandLine accept these three options; the
// text and the parser must change together.
const char kUndoOptions[] =
    "  --no-undo     with --real: keep no undo record of the run\n"
    "  --undo FOLDER put back what the real run of that undo record removed\n"
    "  --list-undo   list the undo records, newest first\n";

const char kUndo[] =
    "\n"
    "Before a real run changes anything it writes an undo record of all it is\n"
    "about to remove, in a folder of $XDG_STATE_HOME/quorel-cleanup (default\n"
    "~/.local/state/quorel-cleanup), and the end of its output names the folder and\n"
    "the command that puts everything back. The folder also holds removed.reg, for\n"
    "the machine's own regedit, and the removed files under their Windows paths.\n"
    "--undo refuses, and changes nothing, when anything it would put back is there\n"
    "again. A real run whose record cannot be written changes nothing.\n";

void WriteUsage(const FrontEnd& program, std::ostream& stream) {
  stream << "Usage: " << program.name << ' ' << program.synopsis << '\n'
         << program.description;
  if (program.takesReal) stream << "  --real        remove what the report names\n" << kUndoOptions;
  if (program.takesListAndJson)
    stream << "  --list        list the Windows installations found, with what a test\n"
              "                run of each would remove\n"
              "  --json        write the run's report, or the list, as JSON for scripts\n";
  stream << kOptions;
}

// The kind whose option `argument` is; none when it is no kind's.
const MachineKind* KindNamedBy(std::string_view argument) {
  // The whole argument must match, so "--prefix=DIR" names no kind and ends as an unknown
  // argument.
  for (const MachineKind* kind : MachineKinds())
    if (argument == kind->option) return kind;
  return nullptr;
}

// The result has no run and `list` is false, which tells the caller to exit with the status.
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
  // Holds distinct kinds, not occurrences: "--drive A --drive B" counts as one machine and the
  // last folder wins, while "--prefix A --drive B" counts as two and is refused below.
  std::set<const MachineKind*> kindsNamed;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // The front end's flag is part of each test, so an option it does not take falls through to
    // the unknown argument branch.
    if (argument == "--real" && program.takesReal) {
      run.real = true;
    } else if (argument == "--list" && program.takesListAndJson) {
      command.list = true;
    } else if (argument == "--json" && program.takesListAndJson) {
      command.json = true;
    } else if (argument == "--no-undo" && program.takesReal) {
      run.noUndo = true;
    } else if (argument == "--list-undo" && program.takesReal) {
      run.listUndo = true;
    } else if (argument == "--undo" && program.takesReal) {
      // An empty folder must be refused here, because the checks below take an empty undoFolder to
      // mean that --undo was not given.
      if (i + 1 == argc || *argv[i + 1] == '\0') return Refuse(program, "--undo needs a folder", err);
      run.undoFolder = argv[++i];
    } else if (argument == "--partition") {
      // A missing value becomes "", which the length test refuses along with "10"; "0" and "5"
      // fail the range test.
      const std::string_view number = i + 1 < argc ? argv[i + 1] : "";
      if (number.size() != 1 || number[0] < '1' || number[0] > '4')
        return Refuse(program, "--partition needs a number from 1 to 4", err);
      run.partition = number[0] - '0';
      ++i;
    } else if (const MachineKind* kind = KindNamedBy(argument); kind != nullptr || argument == "--user") {
      // An empty folder would mean the default prefix: a script whose
      // variable is unset must not clean the user's own.
      if (i + 1 == argc || *argv[i + 1] == '\0')
        return Refuse(program,
                      std::string(argument) + (argument == "--user" ? " needs a name" : " needs a folder"),
                      err);
      const char* value = argv[++i];
      // This branch is entered for a kind's option or for --user, so a null kind can only mean
      // --user.
      if (kind == nullptr) {
        run.user = value;
      } else {
        kindsNamed.insert(kind);
        run.kind = kind;
        run.folder = value;
      }
    } else if (argument == "--help") {
      // Answered on the spot: later arguments are not read, and the combination checks do not run,
      // so "--list --real --help" still prints the help and completes.
      WriteUsage(program, out);
      out << '\n' << kWhereInstallationsAreFound;
      if (program.takesReal) out << kUndo;
      out << '\n' << kMountingText;
      return {std::nullopt, kCompleted};
    } else if (argument == "--version") {
      out << program.name << ' ' << kVersion << '\n';
      return {std::nullopt, kCompleted};
    } else {
      return Refuse(program, "unknown argument '" + std::string(argument) + "'", err);
    }
  }
  const size_t machinesNamed = kindsNamed.size();
  if (machinesNamed > 1)
    return Refuse(program, "--prefix, --drive and --image each name a machine; give one", err);
  // Has to wait for the end of the loop, since --user may come before the --drive or --image it
  // belongs to. The same goes for --partition.
  if (!run.user.empty() && !KindOf(run).takesUser)
    return Refuse(program, "--user is for a Windows 9x drive (--drive DIR or --image FILE)", err);
  if (run.partition && !KindOf(run).takesPartition)
    return Refuse(program, "--partition is for a disk image (--image FILE)", err);
  if (command.list && (run.real || machinesNamed > 0))
    return Refuse(program, "--list looks in every place itself and cleans nothing; it takes "
                           "no --real, --prefix, --drive or --image", err);
  // True for --real as well, even when no machine option was given, so the two undo checks below
  // refuse a real run too.
  const bool namesMachine = run.real || machinesNamed > 0;
  if (!run.undoFolder.empty() && (namesMachine || run.noUndo || run.listUndo || command.list))
    return Refuse(program, "--undo takes the machine from its record and stands alone", err);
  // --undo together with --list-undo was already refused above, so undoFolder needs no test here.
  if (run.listUndo && (namesMachine || run.noUndo || command.list))
    return Refuse(program, "--list-undo stands alone", err);
  // Also catches "--list --no-undo", which the --list check lets through.
  if (run.noUndo && !run.real) return Refuse(program, "--no-undo is for a real run (--real)", err);
  if (command.json && (!run.undoFolder.empty() || run.listUndo))
    return Refuse(program, "--json is for a run or --list", err);
  // The run is also set for --undo and --list-undo, as the request carries them; a caller must
  // look at undoFolder and listUndo before it starts a cleanup.
  if (!command.list) command.run = run;
  return command;
}
