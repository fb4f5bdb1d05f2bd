// PutBackPlan is what an undo will do, worked out before it changes
// anything from the record of a run (see UndoRecord.h) and the machine as it
// is now: the steps in the order they are to be taken, and what stands in
// the way. An undo with any conflict puts nothing back.
//
// - What the run surely removed must not be there again; what it may have
//   removed (a change begun when the run was killed, a save whose end was not
//   seen, a planned file of a run that never ended) is put back only where it
//   is missing.
// - A conflict is a key, value, file or folder entry of the same name there
//   again (names compared as the place compares them), a renamed file back
//   under its old name or gone from its new one, a key or folder gone that
//   held what would be put back.
// - Files, links and folders come back in the reverse order of the run's
//   changes, then the registry from its last removal back; each step is
//   judged on the machine as the steps before it will have left it.
// - After an undo that did not end, what is back already as the record has
//   it is no conflict: a file or folder is finished (its owner, mode and time
//   given again), a key, value or rename counts as put back.
#ifndef QUOREL_UNDO_PUT_BACK_PLAN_H_
#define QUOREL_UNDO_PUT_BACK_PLAN_H_

#include <optional>
#include <string>
#include <vector>

#include "record/UndoRecord.h"

// What planning asks of the machine as it is now. Paths are a place's (see
// UndoRecord.h); "" is the place's own folder.
class MachineNow {
 public:
  virtual ~MachineNow() = default;

  // Whether `path` is a folder the undo may put entries into.
  virtual bool HasFolder(const std::string& place, const std::string& path) const = 0;
  // Whether an entry of that name is in its folder.
  virtual bool HasEntry(const std::string& place, const std::string& path) const = 0;
  // Whether the entry there is a regular file with the bytes that the
  // record's copy `facts.copy` keeps.
  virtual bool HoldsCopy(const std::string& place, const std::string& path,
                         const EntryFacts& facts) const = 0;
  // Whether the key is there ("" path: the hive's root); it as it is now.
  virtual bool HasKey(const std::string& hive, const std::vector<std::u16string>& path) const = 0;
  virtual std::optional<KeyContent> KeyAt(const std::string& hive,
                                          const std::vector<std::u16string>& path) const = 0;
  virtual std::optional<RegistryValue> ValueAt(const std::string& hive,
                                               const std::vector<std::u16string>& path,
                                               const std::u16string& name) const = 0;
};

struct PutBackStep {
  enum class Action {
    kPutBack,  // the key, value, file, link or folder, or the rename reversed
    kFinish,   // back already (an undo was cut short): owner, mode and time again
  };
  Action action = Action::kPutBack;
  Removal removal;
};

struct PutBackPlan {
  std::vector<PutBackStep> steps;
  std::vector<std::string> conflicts;  // a line each
};

PutBackPlan PlanPutBack(const UndoRecord& record, const MachineNow& now);

// How the undo names what it puts back: a path of a place as users know it (a
// Windows path on drive C:, a host path in the menu's), a key by its hive and
// path as stored.
std::string ShownName(const std::string& place, const std::string& path);
std::string KeyName(const std::string& hive, const std::vector<std::u16string>& path);
// The folder that holds `path` of a place: "" for the place's own.
std::string HoldingFolder(const std::string& path);

#endif  // QUOREL_UNDO_PUT_BACK_PLAN_H_
