// RunCleanup performs one cleanup of a prefix the way every front end does:
// a fresh TRegClean, Prepare(report, testOnly, removeDataFiles = true),
// CleanUp(), on the registry as it is on disk now. A real run first claims the
// prefix (see WinePrefix) and at the end
// writes back the changed hives, also when an error ended the run, so that
// what was removed stays removed; the error is then passed on.
#ifndef QUOREL_ENGINE_PREFIX_CLEANUP_H_
#define QUOREL_ENGINE_PREFIX_CLEANUP_H_

#include "ErrorDisplay.h"
#include "ReportSink.h"
#include "WinePrefix.h"

void RunCleanup(WinePrefix& prefix, ReportSink& report, ErrorDisplay& errors,
                bool testOnly);

#endif  // QUOREL_ENGINE_PREFIX_CLEANUP_H_
