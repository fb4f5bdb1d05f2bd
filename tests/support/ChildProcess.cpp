/*
 * Starts a program with posix_spawn and turns its end into an exit status and text. Kept output
 * goes to two in-memory files, which are read whole once the child has been reaped. The pid
 * carries the state: it is positive while there is a child to reap and -1 afterwards. Ended, Wait
 * and Kill all lead to Finish, which makes that change, so a reaped pid is not signalled or waited
 * for again. The free functions at the end take one child from its start to its result lines, with
 * or without a deadline.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

// An anonymous file for the child to write to: unlike a pipe it never fills
// up while nobody reads.
int OutputFile(const char* name) {
  int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot create an output file for a child process");
  return fd;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[65536];
  // The child wrote through a duplicate of this descriptor, which shares its file offset, so the
  // offset stands behind the output and a read without this rewind would find nothing.
  lseek(fd, 0, SEEK_SET);
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, Output output)
    : program_(argv.at(0)) {
  std::vector<char*> words;
  for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
  words.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (output == Output::kKeep) {
    outFd_ = OutputFile("out");
    errFd_ = OutputFile("err");
    // The duplicates at 1 and 2 do not inherit close-on-exec, so they stay open in the program
    // while the originals close.
    posix_spawn_file_actions_adddup2(&actions, outFd_, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd_, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  int error = posix_spawn(&pid_, program_.c_str(), &actions, nullptr, words.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + program_);
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {outFd_, errFd_})
    if (fd >= 0) close(fd);
}

bool ChildProcess::Ended() {
  if (pid_ < 0) return true;
  int status = 0;
  pid_t done = wait4(pid_, &status, WNOHANG, &usage_);
  if (done == 0) return false;
  if (done != pid_) throw std::runtime_error("cannot wait for " + program_);
  Finish(status);
  return true;
}

void ChildProcess::Kill() {
  if (pid_ < 0) return;
  // Set before waiting, so that Finish accepts the end by a signal. A child that had already
  // exited by itself still yields its own exit status.
  killed_ = true;
  kill(pid_, SIGKILL);
  Wait();
}

int ChildProcess::Wait() {
  if (pid_ > 0) {
    int status = 0;
    if (wait4(pid_, &status, 0, &usage_) != pid_)
      throw std::runtime_error("cannot wait for " + program_);
    Finish(status);
  }
  return exitStatus_;
}

void ChildProcess::Finish(int status) {
  // Cleared before the throw below: the child is already reaped, and the destructor would
  // otherwise signal a pid the system may have given to another process.
  pid_ = -1;
  if (WIFEXITED(status)) {
    exitStatus_ = WEXITSTATUS(status);
  } else if (!killed_) {
    throw std::runtime_error(program_ + " was ended by signal " +
                             std::to_string(WTERMSIG(status)));
  }
  if (outFd_ >= 0) out_ = ReadAll(outFd_);
  if (errFd_ >= 0) err_ = ReadAll(errFd_);
}

namespace {

CommandResult ResultOf(ChildProcess& child) {
  CommandResult result;
  result.status = child.Wait();
  result.out = Lines(child.Out());
  result.err = Lines(child.Err());
  return result;
}

}  // namespace

CommandResult RunProgram(const std::vector<std::string>& argv) {
  ChildProcess child(argv);
  return ResultOf(child);
}

CommandResult RunProgramWithin(const std::vector<std::string>& argv, std::chrono::seconds limit) {
  ChildProcess child(argv);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!child.Ended()) {
    if (std::chrono::steady_clock::now() > deadline) {
      child.Kill();
      throw std::runtime_error(argv[0] + " still waited after " + std::to_string(limit.count()) + " s");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The child has been reaped by now, so the Wait in here returns the stored status at once.
  return ResultOf(child);
}
