// CountTraces makes a test run of each found installation, which changes
// nothing, and notes in it the number of items a real run would remove, or,
// when it cannot be opened or its run could not be made, why (`problem`).
// Installations are run `threads` at a time, each whole on one thread, and
// each is closed again once counted, so that no more than `threads`
// installations are in memory at once.
#ifndef QUOREL_RUNNING_TRACE_COUNT_H_
#define QUOREL_RUNNING_TRACE_COUNT_H_

#include <vector>

#include "finding/InstallationFinder.h"

// The installations are opened for the user `environment` describes.
void CountTraces(std::vector<FoundInstallation>& found, const Environment& environment,
                 unsigned threads = 2);

#endif  // QUOREL_RUNNING_TRACE_COUNT_H_
