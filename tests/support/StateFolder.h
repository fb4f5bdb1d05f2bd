// StateFolder sends the undo records of the programs a test runs to a folder
// of the test's own ($XDG_STATE_HOME) while it lives.
#ifndef QUOREL_TESTS_SUPPORT_STATE_FOLDER_H_
#define QUOREL_TESTS_SUPPORT_STATE_FOLDER_H_

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "support/TempFolder.h"

class StateFolder {
 public:
  StateFolder() {
    const char* old = getenv("XDG_STATE_HOME");
    if (old != nullptr) old_ = old;
    setenv("XDG_STATE_HOME", state_.Folder().c_str(), 1);
  }
  ~StateFolder() { setenv("XDG_STATE_HOME", old_.c_str(), 1); }
  std::filesystem::path Records() const { return state_.Folder() / "quorel-cleanup"; }

 private:
  TempFolder state_;
  std::string old_;
};

#endif  // QUOREL_TESTS_SUPPORT_STATE_FOLDER_H_
