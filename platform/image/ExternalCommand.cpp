/*
 * Starts a program with posix_spawn, gathers its two output streams and returns them with its exit
 * status. Run finds the program, builds its arguments and environment, connects the pipes, drains
 * them and only then waits for the exit. Check is Run with any status but 0 turned into an
 * exception. The object's settings are only read here, so one object can run many commands in
 * turn.
 */
#include "image/ExternalCommand.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "PlatformError.h"

namespace {

constexpr const char* kSystemFolders[] = {"/usr/bin", "/bin", "/usr/sbin", "/sbin"};

std::string FindProgram(const std::string& name) {
  for (const char* folder : kSystemFolders) {
    std::string path = std::string(folder) + "/" + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  throw PlatformError(name + " is not installed (it is in the Debian package " +
                      (name == "qemu-img" ? "qemu-utils" : name == "sfdisk" ? "fdisk" : "mtools") +
                      ")");
}

// Reads both pipes to their ends, so that neither fills while the other is waited on.
void Drain(int outFd, int errFd, CommandResult& result) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&result.output, &result.errors};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    // A signal may interrupt poll, which is no reason to stop reading.
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      // Zero is the end of the stream. A negative descriptor makes poll ignore the slot from then
      // on, while the other stream goes on.
      if (got <= 0) {
        fds[i].fd = -1;
        --open;
      } else {
        sinks[i]->append(buffer, static_cast<size_t>(got));
      }
    }
  }
}

}  // namespace

CommandResult ExternalCommand::Run(const std::vector<std::string>& arguments) const {
  const std::string program = FindProgram(arguments.at(0));
  std::vector<char*> argv;
  // The pointers lead into the strings of the arguments, which must stay unchanged until the
  // program is spawned.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment = {"PATH=/usr/bin:/bin:/usr/sbin:/sbin", "LC_ALL=C.UTF-8"};
  environment.insert(environment.end(), environment_.begin(), environment_.end());
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  int out[2], err[2];
  // Close-on-exec keeps the pipe ends themselves out of the child; the copies made by dup2 below
  // lack that flag and stay open.
  if (pipe2(out, O_CLOEXEC) != 0) throw PlatformError("Cannot start " + arguments[0] + ": " + std::strerror(errno));
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    throw PlatformError("Cannot start " + arguments[0] + ": " + std::strerror(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A command that asks a question reads end of file at once instead of waiting for a terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // This comes after the output copies, so it does no harm if a pipe end happens to have number 3
  // itself.
  if (descriptor3_ >= 0) posix_spawn_file_actions_adddup2(&actions, descriptor3_, 3);
  if (!workingFolder_.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder_.c_str());
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While we hold a write end, the pipes never reach their end and Drain would not return.
  close(out[1]);
  close(err[1]);
  CommandResult result;
  if (spawned == 0) Drain(out[0], err[0], result);
  close(out[0]);
  close(err[0]);
  if (spawned != 0) throw PlatformError("Cannot start " + program + ": " + std::strerror(spawned));
  int status = 0;
  // Waiting only after draining matters: a child blocked on a full pipe would never exit.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string ExternalCommand::Check(const std::vector<std::string>& arguments,
                                   const std::string& what) const {
  CommandResult result = Run(arguments);
  if (result.status != 0) {
    // Some tools report failure on standard output alone, so that text serves when the error
    // stream is empty.
    std::string message = result.errors.empty() ? result.output : result.errors;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    throw PlatformError(what + ": " + (message.empty() ? arguments[0] + " failed" : message));
  }
  return result.output;
}
