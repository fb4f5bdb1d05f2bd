// RunCleanup performs one cleanup of an installation the way every front end
// does: a fresh TRegClean, Prepare(report, mode, DataFiles::kRemove),
// CleanUp(), on the registry as it is on disk now. A real run first claims the
// installation (see Installation), then, when asked, writes its undo record
// (see RunRecord) before it changes anything, and at the end writes back the
// changed registry files, also when an error ended the run, so that what was
// removed stays removed; the error is then passed on, and when that save
// failed too, a PlatformError that tells both.
#ifndef QUOREL_RUNNING_RUN_CLEANUP_H_
#define QUOREL_RUNNING_RUN_CLEANUP_H_

#include <string>

#include "engine/ErrorDisplay.h"
#include "Environment.h"
#include "Installation.h"
#include "PlatformError.h"
#include "engine/ReportSink.h"
#include "engine/RunMode.h"
#include "file/FileSystem.h"

// The run could not start: the installation is in use, its registry could
// not be read, or its undo record could not be written. Nothing was changed
// and nothing was reported, so the user may try again.
class RunNotStarted : public PlatformError {
 public:
  using PlatformError::PlatformError;
};

// Where a real run keeps its undo record: a new folder in `records`; none
// when `records` is empty. The record tells the time `clock` tells.
struct UndoRecording {
  std::string records;
  FileSystem* files = &FileSystem::Host();
  std::string made;  // the record's folder, once it is written
  Environment::Clock clock;
};

void RunCleanup(Installation& installation, ReportSink& report, ErrorDisplay& errors,
                RunMode mode, UndoRecording* undo = nullptr);

#endif  // QUOREL_RUNNING_RUN_CLEANUP_H_
