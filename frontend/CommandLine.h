// The command line of the two front ends. Both take `--prefix DIR`, the Wine
// prefix to clean, `--help` and `--version`; quorel-clean also takes `--real`.
// ReadCommandLine answers --help and --version itself, on standard output,
// and a command line it cannot read with the error and the usage on standard
// error; only a command line that asks for a run is left to the program.
#ifndef QUOREL_FRONTEND_COMMAND_LINE_H_
#define QUOREL_FRONTEND_COMMAND_LINE_H_

#include <optional>
#include <ostream>
#include <string>

// The front ends' exit statuses.
inline constexpr int kCompleted = 0;     // the run completed, or a question was answered
inline constexpr int kEndedByError = 1;  // an error ended the run; what was removed stays removed
inline constexpr int kNothingDone = 2;   // nothing could be done, and nothing was changed

// A front end as its command line presents it.
struct FrontEnd {
  const char* name;         // the program's file name
  const char* synopsis;     // what follows the name on the usage line
  const char* description;  // what the program does, each line ending in '\n'
  bool takesReal;           // whether it takes --real
};

// The run the user asked for.
struct RunRequest {
  bool real = false;
  // The folder named by --prefix; without it, WinePrefix::DefaultFolder().
  std::optional<std::string> prefixFolder;
};

// What ReadCommandLine made of a command line: a run to carry out, or, when
// it has answered the command line itself, the status to exit with.
struct CommandLine {
  std::optional<RunRequest> run;
  int exitStatus = kCompleted;
};

CommandLine ReadCommandLine(const FrontEnd& program, int argc, const char* const argv[],
                            std::ostream& out, std::ostream& err);

#endif  // QUOREL_FRONTEND_COMMAND_LINE_H_
