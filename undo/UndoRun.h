// UndoRun puts back what the real run of an undo record removed (see
// RecordReader.h), on the machine it was removed from, as that machine is
// now. Plan works out what to do (see PutBackPlan.h); Run carries out a plan
// that found nothing in the way:
// - files, links and folders come back with their bytes, mode, owner and
//   time (set on the entry opened, never by its path; the owner only when
//   run as root), renames are reversed; then the keys (with their subtrees)
//   and values go into the machine's registry and are saved by its own
//   writers, as a real run saves; then the folders the run changed get back
//   their times. Each change goes through the FileSystem, and a failed one
//   ends the undo with a PlatformError;
// - the record notes when an undo begins and ends, so that an undo that did
//   not end is finished by the next (see PutBackPlan.h).
// The installation is claimed as for a real run (see Installation).
#ifndef QUOREL_UNDO_UNDO_RUN_H_
#define QUOREL_UNDO_UNDO_RUN_H_

#include <string>
#include <vector>

#include "Environment.h"
#include "Installation.h"
#include "file/FileSystem.h"
#include "record/UndoRecord.h"
#include "undo/PutBackPlan.h"

class UndoRun {
 public:
  // Reads the record in `folder` and checks the copies of its files; the
  // undo's beginning and end are written with `clock`'s times. Throws
  // PlatformError.
  UndoRun(std::string folder, Environment::Clock clock, FileSystem& files = FileSystem::Host());

  const UndoRecord& Record() const { return record_; }

  // Claims `installation`, the record's machine, for the undo, loads it as it
  // is now and plans the put-back. Throws PlatformError when the claim is
  // refused.
  PutBackPlan Plan(Installation& installation) const;
  // Carries out `plan`, made by Plan on the same installation; returns a
  // line for each thing put back. Throws PlatformError, also for a plan with
  // conflicts.
  std::vector<std::string> Run(Installation& installation, const PutBackPlan& plan);

 private:
  std::string folder_;
  Environment::Clock clock_;
  FileSystem& files_;
  UndoRecord record_;
};

#endif  // QUOREL_UNDO_UNDO_RUN_H_
