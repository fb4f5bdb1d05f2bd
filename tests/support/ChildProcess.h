// ChildProcess runs a program as a child process without a shell: each
// argument reaches the program exactly as given. Its standard input is
// /dev/null; its standard output and error are kept (and read once it ended)
// or thrown away.
//
// How it ended is always checked: Wait throws when the program could not be
// waited for or was ended by a signal that Kill did not send.
#ifndef QUOREL_TESTS_SUPPORT_CHILD_PROCESS_H_
#define QUOREL_TESTS_SUPPORT_CHILD_PROCESS_H_

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

class ChildProcess {
 public:
  enum class Output { kKeep, kDiscard };

  // Starts `argv[0]`, a path, with `argv`. Throws std::runtime_error when it
  // cannot be started.
  explicit ChildProcess(const std::vector<std::string>& argv, Output output = Output::kKeep);
  // Kills the program if it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Whether the program has ended; does not wait.
  bool Ended();
  // Ends the program at once (SIGKILL) and waits for it.
  void Kill();
  // Waits for the end; returns the exit status, or -1 after Kill.
  int Wait();

  // What the program wrote, once it ended; empty when thrown away.
  const std::string& Out() const { return out_; }
  const std::string& Err() const { return err_; }
  // Its resource use (peak memory and times), once it ended.
  const rusage& Usage() const { return usage_; }

 private:
  // Takes the status waitpid gave and reads the kept output.
  void Finish(int status);

  std::string program_;
  pid_t pid_ = -1;
  bool killed_ = false;
  int exitStatus_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  std::string out_;
  std::string err_;
  rusage usage_{};
};

// The whole run of a program, one line an entry.
struct CommandResult {
  int status = -1;
  std::vector<std::string> out;
  std::vector<std::string> err;
};

CommandResult RunProgram(const std::vector<std::string>& argv);
// The same, for a program that must never wait: when it still runs after
// `limit` it is killed and std::runtime_error thrown, so that the test fails
// instead of hanging.
CommandResult RunProgramWithin(const std::vector<std::string>& argv, std::chrono::seconds limit);

#endif  // QUOREL_TESTS_SUPPORT_CHILD_PROCESS_H_
