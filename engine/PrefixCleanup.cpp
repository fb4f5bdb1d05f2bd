/*
 * Claims, refreshes, then builds the engine on the refreshed machine, whose reference it keeps; a
 * real run saves on success and on error.
 */
#include "PrefixCleanup.h"

#include "CleanUpObj.h"

void RunCleanup(WinePrefix& prefix, ReportSink& report, ErrorDisplay& errors,
                bool testOnly) {
  if (!testOnly) prefix.ClaimForRealRun();
  prefix.Refresh();
  TRegClean engine(prefix.machine(), errors);
  engine.Prepare(&report, testOnly, true);
  try {
    engine.CleanUp();
  } catch (...) {
    if (!testOnly) prefix.SaveChanges();
    throw;
  }
  if (!testOnly) prefix.SaveChanges();
}
