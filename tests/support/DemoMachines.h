// Throwaway Wine prefixes and Windows 9x drives for end-to-end tests, and
// running quorel-clean on one.
#ifndef QUOREL_TESTS_SUPPORT_DEMO_MACHINES_H_
#define QUOREL_TESTS_SUPPORT_DEMO_MACHINES_H_

#include <filesystem>
#include <string>
#include <vector>

#include "Environment.h"
#include "support/ChildProcess.h"
#include "support/FolderSnapshot.h"
#include "support/TestFiles.h"

// Runs the quorel-clean that this build made with `arguments`.
CommandResult RunQuorelClean(const std::vector<std::string>& arguments);
// The undo record a real run's output names on its last line ("To put back
// what this run removed: quorel-clean --undo FOLDER"); empty when it names none.
std::string RecordNamedBy(const CommandResult& run);

// Makes the demo prefix (scripts/make-demo-prefix) in the empty `folder`,
// with its Linux menu entries in the home folder DemoHome(folder), which
// from then on is the home of this process and of the programs it runs (the
// XDG folders unset): no test touches the menu of the user who runs it.
void MakeDemoPrefix(const std::filesystem::path& folder);
// The home folder of the demo prefix in `folder`: `folder` + "-home".
std::filesystem::path DemoHome(const std::filesystem::path& folder);
// The environment of the user whose home is DemoHome(folder), with no XDG
// variables, for the programs' code that a test runs itself.
Environment DemoEnvironment(const std::filesystem::path& folder);
// The report in tests/data/`golden`, where the home folder that the demo
// prefix's menu entries are in reads "/home/demo" (also as "\home\demo"
// where the prefix names it), with `home` put in its place.
std::vector<std::string> GoldenReport(const std::string& golden,
                                      const std::filesystem::path& home = {});
// Makes the demo drive (scripts/make-demo-drive) in the empty `folder`.
void MakeDemoDrive(const std::filesystem::path& folder);

#endif  // QUOREL_TESTS_SUPPORT_DEMO_MACHINES_H_
