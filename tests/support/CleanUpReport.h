// Runs a whole cleanup on a test machine and cuts its report into the parts a
// test looks at.
#ifndef QUOREL_TESTS_SUPPORT_CLEAN_UP_REPORT_H_
#define QUOREL_TESTS_SUPPORT_CLEAN_UP_REPORT_H_

#include <string>
#include <vector>

#include "support/ErrorRecorder.h"
#include "Machine.h"

using Lines = std::vector<std::string>;

// Prepare and CleanUp on `machine`; returns the whole report.
Lines RunCleanUp(Machine& machine, ErrorRecorder& errors, bool testOnly,
                 bool removeDataFiles = true);

// The item lines of one project's key section or file section, headers
// excluded ("    None found" included).
Lines KeySection(const Lines& report, int project);
Lines FileSection(const Lines& report, int project);
// The lines after the last project's file section.
Lines AfterProjects(const Lines& report);

#endif  // QUOREL_TESTS_SUPPORT_CLEAN_UP_REPORT_H_
