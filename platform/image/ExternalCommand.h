// ExternalCommand runs one of the disk tools a disk image is read and written
// with (qemu-img, sfdisk, the mtools) and waits for it. No shell is involved:
// the program is looked for only in the system's own folders, its arguments
// go to it as they are, and its environment is the one given here, never the
// caller's (a user's MTOOLSRC or ~/.mtoolsrc must not change which file a
// command writes). A file may be handed to it open as descriptor 3, so that
// a path from outside never has to be written into its configuration.
#ifndef QUOREL_PLATFORM_IMAGE_EXTERNAL_COMMAND_H_
#define QUOREL_PLATFORM_IMAGE_EXTERNAL_COMMAND_H_

#include <string>
#include <vector>

struct CommandResult {
  int status = -1;  // the exit status; -1 when killed by a signal
  std::string output;
  std::string errors;
};

class ExternalCommand {
 public:
  // `environment`: "NAME=value" entries, added to PATH and a UTF-8 locale.
  explicit ExternalCommand(std::vector<std::string> environment = {})
      : environment_(std::move(environment)) {}

  // Hands `fd` to each command as its descriptor 3; -1 for none.
  void SetDescriptor3(int fd) { descriptor3_ = fd; }
  // Starts each command in `folder`, so that names of files in it can be
  // handed to a command that would split a path with spaces; empty for ours.
  void SetWorkingFolder(std::string folder) { workingFolder_ = std::move(folder); }

  // Runs `arguments` (the program's name first) and collects what it printed.
  // Throws PlatformError when the program cannot be started.
  CommandResult Run(const std::vector<std::string>& arguments) const;
  // Runs it and throws PlatformError "<what>: <its error output>" unless it
  // exits with 0; returns its output.
  std::string Check(const std::vector<std::string>& arguments, const std::string& what) const;

 private:
  std::vector<std::string> environment_;
  int descriptor3_ = -1;
  std::string workingFolder_;
};

#endif  // QUOREL_PLATFORM_IMAGE_EXTERNAL_COMMAND_H_
