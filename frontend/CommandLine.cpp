#include "CommandLine.h"

#include <string_view>

#include "Version.h"

namespace {

void WriteUsage(const FrontEnd& program, std::ostream& stream) {
  stream << "Usage: " << program.name << ' ' << program.synopsis << '\n'
         << program.description;
  if (program.takesReal) stream << "  --real        remove what the report names\n";
  stream << "  --prefix DIR  the Wine prefix to clean (default: $WINEPREFIX, else $HOME/.wine)\n"
            "  --help        show this text\n"
            "  --version     show the version\n";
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
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--real" && program.takesReal) {
      run.real = true;
    } else if (argument == "--prefix") {
      // An empty folder would mean the default one: a script whose variable
      // is unset must not clean the user's own prefix.
      if (i + 1 == argc || *argv[i + 1] == '\0')
        return Refuse(program, "--prefix needs a folder", err);
      run.prefixFolder = argv[++i];
    } else if (argument == "--help") {
      WriteUsage(program, out);
      return {std::nullopt, kCompleted};
    } else if (argument == "--version") {
      out << program.name << ' ' << kVersion << '\n';
      return {std::nullopt, kCompleted};
    } else {
      return Refuse(program, "unknown argument '" + std::string(argument) + "'", err);
    }
  }
  return {run, kCompleted};
}
