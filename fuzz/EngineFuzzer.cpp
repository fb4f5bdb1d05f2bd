// Fuzzes the whole cleanup on a small machine built from the input (see
// MachineDescription.h): a test run, then a real run of the same machine on a copy of
// its drive. Besides crashes it finds removals nobody was told about:
// - the test run changes nothing, in the registry, on the drive or outside it;
// - the real run only removes, and touches nothing outside its drive;
// - every key, value, file and folder the real run removes is named by an
//   item of its own report (see ReportItem.h; a key covers its subtree);
// - and by an item of the test run's report, except what a real run removes
//   only because its own removals emptied it: a key or folder all of whose
//   subkeys or entries went (a key without values, or a device key under
//   Enum\SERENUM), and a rename's target. When the test run ended with an
//   error it did not see the rest of the run, and this check is skipped.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/TestMachine.h"
#include "engine/CleanUpObj.h"
#include "support/ErrorRecorder.h"
#include "FuzzPrefix.h"
#include "text/CaseFolding.h"
#include "MachineDescription.h"
#include "PlatformError.h"
#include "RegistryState.h"
#include "ReportCoverage.h"
#include "Require.h"

namespace fs = std::filesystem;

namespace {

// Runs the cleanup, handing its items to `items`; whether an error ended it.
bool CleanUp(Machine& machine, RunMode mode, ReportedItems& items) {
  ErrorRecorder errors;
  TRegClean engine(machine, errors);
  engine.Prepare(&items, mode, DataFiles::kRemove);
  try {
    engine.CleanUp();
  } catch (const PlatformError&) {
    return true;
  }
  return false;
}

// The direct children of `path` in a map keyed by paths with separator `separator`.
template <typename Map, typename Path>
std::vector<Path> ChildrenOf(const Map& map, const Path& path, typename Path::value_type separator) {
  std::vector<Path> children;
  Path prefix = path + separator;
  for (auto it = map.lower_bound(prefix); it != map.end() && it->first.starts_with(prefix); ++it)
    if (it->first.find(separator, prefix.size()) == Path::npos) children.push_back(it->first);
  return children;
}

template <typename Path, typename Set>
bool AllIn(const std::vector<Path>& paths, const Set& set) {
  for (const Path& path : paths)
    if (!set.contains(path)) return false;
  return true;
}

void CheckRegistry(const RegistryState& before, const RegistryState& after,
                   const ReportCoverage& coverage, bool emptiedKeysGo,
                   const std::string& report) {
  for (const auto& [path, key] : after)
    Require(before.contains(path), "the real run added a key");
  std::set<std::u16string> removed;  // and accounted for
  for (auto it = before.rbegin(); it != before.rend(); ++it) {  // subkeys first
    const std::u16string& path = it->first;
    const KeyValues& values = it->second.values;
    auto kept = after.find(path);
    if (kept != after.end()) {
      const KeyValues& keptValues = kept->second.values;
      for (const auto& [name, value] : keptValues)
        Require(values.contains(name) && values.at(name) == value,
                "the real run added or changed a value");
      for (const auto& [name, value] : values)
        Require(keptValues.contains(name) || coverage.values.contains({path, name}),
                "the real run removed a value that the " + report + " does not name");
      continue;
    }
    bool emptied = false;
    if (emptiedKeysGo) {
      std::vector<std::u16string> subKeys = ChildrenOf(before, path, u'\\');
      std::u16string parent = path.substr(0, path.rfind(u'\\'));
      emptied = !subKeys.empty() && AllIn(subKeys, removed) &&
                (values.empty() || SameName(parent, u"HKLM\\Enum\\SERENUM"));
    }
    Require(coverage.CoversKey(path) || emptied,
            "the real run removed a key that the " + report + " does not name");
    removed.insert(path);
  }
}

// A rename target is written as its folder and its name in lower case.
bool IsRenameTarget(const ReportCoverage& coverage, const std::string& path) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  return coverage.renameTargets.contains(folder + LowerCase(path.substr(folder.size())));
}

void CheckDrive(const FolderSnapshot& before, const FolderSnapshot& after,
                const ReportCoverage& coverage, bool emptiedFoldersGo,
                const std::string& report) {
  for (const auto& [path, state] : after)
    Require(before.contains(path) || IsRenameTarget(coverage, path),
            "the real run made a file that the " + report + " does not name");
  std::set<std::string> removed;  // and accounted for
  for (auto it = before.rbegin(); it != before.rend(); ++it) {  // contents first
    const auto& [path, state] = *it;
    auto kept = after.find(path);
    if (kept != after.end()) {
      Require(kept->second.bytes == state.bytes || IsRenameTarget(coverage, path),
              "the real run changed a file that the " + report + " does not name");
      continue;
    }
    std::vector<std::string> contents = ChildrenOf(before, path, '/');
    bool emptied = emptiedFoldersGo && !contents.empty() && AllIn(contents, removed);
    Require(coverage.entries.contains(path) || IsRenameTarget(coverage, path) || emptied,
            "the real run removed " + path + ", which the " + report + " does not name");
    removed.insert(path);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzPrefix prefix;
  prefix.Rebuild();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const fs::path driveC = prefix.DriveC();

  TestMachine tested(driveC.string());
  BuildMachine(text, tested, driveC, true);
  const fs::path realDriveC = prefix.CopyOfDriveC("real");
  TestMachine cleaned(realDriveC.string());
  BuildMachine(text, cleaned, realDriveC, false);

  const RegistryState registry = StateOf(tested.registry);
  const FolderSnapshot drive = Snapshot(driveC);
  const FolderSnapshot realDrive = Snapshot(realDriveC);

  ReportedItems testItems(tested);
  bool testEndedByError = false;
  {
    RememberedLookups lookups(tested.drive);  // as a test run looks
    testEndedByError = CleanUp(tested, RunMode::kTest, testItems);
  }
  Require(StateOf(tested.registry) == registry, "the test run changed the registry");
  Require(Snapshot(driveC) == drive, "the test run changed drive C:");
  prefix.CheckOutside();

  ReportedItems realItems(cleaned);
  CleanUp(cleaned, RunMode::kReal, realItems);
  Require(Snapshot(driveC) == drive, "the real run changed another drive");
  prefix.CheckOutside();

  const RegistryState registryAfter = StateOf(cleaned.registry);
  const FolderSnapshot realDriveAfter = Snapshot(realDriveC);
  ReportCoverage realCoverage = CoverageOf(realItems, tested, driveC);
  CheckRegistry(registry, registryAfter, realCoverage, false, "real run's report");
  CheckDrive(realDrive, realDriveAfter, realCoverage, false, "real run's report");
  if (!testEndedByError) {
    ReportCoverage testCoverage = CoverageOf(testItems, tested, driveC);
    CheckRegistry(registry, registryAfter, testCoverage, true, "test run's report");
    CheckDrive(realDrive, realDriveAfter, testCoverage, true, "test run's report");
  }
  return 0;
}
