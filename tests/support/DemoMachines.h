// Throwaway Wine prefixes and Windows 9x drives for end-to-end tests, and
// running quorel-clean on one.
#ifndef QUOREL_TESTS_SUPPORT_DEMO_MACHINES_H_
#define QUOREL_TESTS_SUPPORT_DEMO_MACHINES_H_

#include <filesystem>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/FolderSnapshot.h"
#include "support/TestFiles.h"

// Runs the quorel-clean that this build made with `arguments`.
CommandResult RunQuorelClean(const std::vector<std::string>& arguments);

// Makes the demo prefix (scripts/make-demo-prefix) in the empty `folder`.
void MakeDemoPrefix(const std::filesystem::path& folder);
// Makes the demo drive (scripts/make-demo-drive) in the empty `folder`.
void MakeDemoDrive(const std::filesystem::path& folder);

#endif  // QUOREL_TESTS_SUPPORT_DEMO_MACHINES_H_
