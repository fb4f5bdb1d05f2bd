// What a cleanup report names, looked up on the machine as it stood before
// the run.
#ifndef QUOREL_FUZZ_REPORT_COVERAGE_H_
#define QUOREL_FUZZ_REPORT_COVERAGE_H_

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Machine.h"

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

// What the lines of `report` name on `machine`, whose registry and drive
// folder `driveC` must still be as they were when the run began. A line that
// names nothing there adds nothing.
ReportCoverage CoverageOf(const std::vector<std::string>& report, Machine& machine,
                          const std::filesystem::path& driveC);

#endif  // QUOREL_FUZZ_REPORT_COVERAGE_H_
