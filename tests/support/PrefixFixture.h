// Throwaway Wine prefixes for end-to-end tests, and running quorel-clean on
// one.
#ifndef QUOREL_TESTS_SUPPORT_PREFIX_FIXTURE_H_
#define QUOREL_TESTS_SUPPORT_PREFIX_FIXTURE_H_

#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FolderSnapshot.h"
#include "TestFiles.h"

// Runs the quorel-clean that this build made with `arguments`.
CommandResult RunQuorelClean(const std::vector<std::string>& arguments);

// Makes the demo prefix (scripts/make-demo-prefix) in the empty `folder`.
void MakeDemoPrefix(const std::filesystem::path& folder);

#endif  // QUOREL_TESTS_SUPPORT_PREFIX_FIXTURE_H_
