// The command line of the two front ends, read in one place:
//
//   [--real [--no-undo]] [--prefix DIR | --drive DIR [--user NAME]
//    | --image FILE [--partition N] [--user NAME]] [--json]
//   | --list [--json] | --undo FOLDER | --list-undo | --help | --version
//
// --prefix names a Wine prefix, --drive a Windows 95/98/Me drive C: (a
// mounted disk or a copy), --image a virtual machine's disk image holding
// that drive (--partition: which one), --user a user profile on that drive; without
// either folder the Wine prefix of $WINEPREFIX, else $HOME/.wine, is cleaned
// (the wizard offers the installations it finds instead; see
// InstallationFinder.h). Only quorel-clean takes --real, --list, --json and
// the undo options: --undo puts back what the real run of a record removed,
// --list-undo lists the records, --no-undo makes a real run without one.
// ReadCommandLine answers --help (with how to
// mount a disk image) and --version itself on standard output, and a command
// line it
// cannot read with the error and the usage on standard error; only a command
// line that asks for a run is left to the program.
#ifndef QUOREL_RUNNING_COMMAND_LINE_H_
#define QUOREL_RUNNING_COMMAND_LINE_H_

#include <optional>
#include <ostream>
#include <string>

#include "MachineAddress.h"

// The front ends' exit statuses.
inline constexpr int kCompleted = 0;     // the run completed, or a question was answered
inline constexpr int kEndedByError = 1;  // an error ended the run; what was removed stays removed
inline constexpr int kNothingDone = 2;   // nothing could be done, and nothing was changed

// A front end as its command line presents it.
struct FrontEnd {
  const char* name;         // the program's file name
  const char* synopsis;     // what follows the name on the usage line
  const char* description;  // what the program does, each line ending in '\n'
  bool takesReal;           // whether it takes --real and the undo options
  bool takesListAndJson;    // whether it takes --list and --json
};

// The run the user asked for: of the machine that --prefix, --drive or
// --image (and --partition and --user) name.
struct RunRequest : MachineAddress {
  bool real = false;
  bool noUndo = false;      // --no-undo
  std::string undoFolder;   // --undo: a record to put back; then no run
  bool listUndo = false;    // --list-undo: then no run
};

// What ReadCommandLine made of a command line: a run to carry out, the list
// of installations to show, or, when it has answered the command line
// itself, the status to exit with.
struct CommandLine {
  std::optional<RunRequest> run;
  int exitStatus = kCompleted;
  bool list = false;  // --list; `run` is empty then
  bool json = false;  // --json: what the program writes is JSON for scripts
};

CommandLine ReadCommandLine(const FrontEnd& program, int argc, const char* const argv[],
                            std::ostream& out, std::ostream& err);

#endif  // QUOREL_RUNNING_COMMAND_LINE_H_
