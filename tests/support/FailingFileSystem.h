// FailingFileSystem is the host's file system with one step of a save made
// to fail with EIO, as a full or failing disk makes it fail: the n-th step
// from its making (creating the new file, each write or copy, flushing it, renaming
// it, opening its folder to flush it, making a folder, flushing the file
// system); with 0, none fails.
#ifndef QUOREL_TESTS_SUPPORT_FAILING_FILE_SYSTEM_H_
#define QUOREL_TESTS_SUPPORT_FAILING_FILE_SYSTEM_H_

#include <string>

#include "file/FileSystem.h"

class FailingFileSystem : public FileSystem {
 public:
  explicit FailingFileSystem(int failingStep = 0) : stepsLeft_(failingStep) {}

  // Makes the n-th step from now fail; 0: none.
  void FailStep(int n) {
    stepsLeft_ = n;
    failed_ = false;
  }
  // Whether the step made to fail was taken, and failed.
  bool Failed() const { return failed_; }

  int CreateUnique(std::string& pathTemplate) override;
  ssize_t Write(int fd, const char* bytes, size_t size) override;
  ssize_t CopyRange(int from, off_t& offset, int to, size_t size) override;
  int Flush(int fd) override;
  int Rename(const std::string& from, const std::string& to) override;
  int OpenFolder(const std::string& path) override;
  int MakeFolder(const std::string& path, mode_t mode) override;
  int FlushFileSystem(int fd) override;

 private:
  // Whether this step is the one to fail; then errno is EIO.
  bool Fails();

  int stepsLeft_;
  bool failed_ = false;
};

#endif  // QUOREL_TESTS_SUPPORT_FAILING_FILE_SYSTEM_H_
