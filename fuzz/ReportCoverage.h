// What the items of a cleanup report name (see ReportItem.h): keys and values
// as the engine found them, files and folders looked up on drive C: as it
// stood before the run.
#ifndef QUOREL_FUZZ_REPORT_COVERAGE_H_
#define QUOREL_FUZZ_REPORT_COVERAGE_H_

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Machine.h"
#include "engine/ReportSink.h"

struct ReportCoverage {
  std::set<std::u16string> keys;  // full paths as in RegistryState.h; subtrees too
  std::set<std::pair<std::u16string, std::u16string>> values;  // key path, name
  // Files and folders, as host paths relative to the drive folder, "/"-separated.
  std::set<std::string> entries;
  // Where a rename puts a file, written as folder + "/" + the name in lower
  // case: a file there may change, appear or go.
  std::set<std::string> renameTargets;

  // Whether the key at `path`, or a key above it, is named.
  bool CoversKey(const std::u16string& path) const;
};

// ASCII letters in lower case, as renameTargets holds names.
std::string LowerCase(std::string text);

// A report sink that keeps what the items of a run of `machine` name: keys
// and values the moment they are handed on, Windows paths on drive C: for
// CoverageOf to look up.
class ReportedItems : public ReportSink {
 public:
  explicit ReportedItems(Machine& machine) : machine_(machine) {}
  void Clear() override {}
  void Append(const std::string&) override {}
  // A real run's keys and values are named as they go; a test run's in its items.
  void Removing(const ReportItem& item) override { NoteRegistry(item); }
  void Item(const ReportItem& item) override;

 private:
  void NoteRegistry(const ReportItem& item);

  friend ReportCoverage CoverageOf(const ReportedItems&, Machine&, const std::filesystem::path&);

  Machine& machine_;
  ReportCoverage named_;             // keys and values
  std::vector<std::string> paths_;  // of files and folders, and of renames' sources
  std::vector<std::string> renamedTo_;
};

// What `items` name on `machine`, whose registry and drive folder `driveC`
// must still be as they were when the run began. A path that names nothing
// there adds nothing.
ReportCoverage CoverageOf(const ReportedItems& items, Machine& machine, const std::filesystem::path& driveC);

#endif  // QUOREL_FUZZ_REPORT_COVERAGE_H_
