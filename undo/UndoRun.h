// UndoRun puts back what the real run of an undo record removed (see
// RecordReader.h), on the machine it was removed from, as that machine is
// now:
// - what the run surely removed must not be there again; what it may have
//   removed (a change begun when the run was killed, a save whose end was not
//   seen, a planned file of a run that never ended) is put back only where it
//   is missing;
// - before anything is changed every conflict is found: a key, value, file
//   or folder entry of the same name there again (names compared as Windows
//   compares them), a renamed file back under its old name or gone from its
//   new one, a key or folder gone that held what would be put back. With any
//   conflict nothing is put back;
// - files, links and folders come back with their bytes, mode, owner and
//   time, renames are reversed, in the reverse order of the run's changes;
//   then the keys (with their subtrees) and values go into the machine's
//   registry and are saved by its own writers, as a real run saves; then the
//   folders the run changed get back their times;
// - the record notes when an undo begins and ends; after an undo that did not
//   end, what is back already as the record has it counts as put back.
// The installation is claimed as for a real run (see Installation).
#ifndef QUOREL_UNDO_UNDO_RUN_H_
#define QUOREL_UNDO_UNDO_RUN_H_

#include <map>
#include <string>
#include <vector>

#include "Installation.h"
#include "file/FileSystem.h"
#include "record/UndoRecord.h"

class UndoRun {
 public:
  // Reads the record in `folder` and checks the copies of its files. Throws
  // PlatformError.
  explicit UndoRun(std::string folder, FileSystem& files = FileSystem::Host());

  const UndoRecord& Record() const { return record_; }

  // Claims `installation`, the record's machine, for the undo, loads it as it
  // is now and finds what stands in the way: a line each, none when nothing
  // does. Throws PlatformError when the claim is refused.
  std::vector<std::string> Conflicts(Installation& installation);
  // Puts back all there is to put back, after Conflicts found none; returns
  // a line for each thing put back. Throws PlatformError.
  std::vector<std::string> Run(Installation& installation);

 private:
  struct Step {
    const Removal* removal;
    bool maybe;  // put back only where missing
  };

  // The steps in the order they are taken: files from the last change back,
  // then the registry from the last removal back.
  std::vector<Step> Steps() const;
  void Check(Installation& installation);

  std::string folder_;
  FileSystem& files_;
  UndoRecord record_;
  std::vector<Step> toPutBack_;  // what Check found to do
  std::vector<std::string> conflicts_;
};

#endif  // QUOREL_UNDO_UNDO_RUN_H_
