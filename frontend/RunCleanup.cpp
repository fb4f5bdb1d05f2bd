#include "RunCleanup.h"

#include "CleanUpObj.h"

void RunCleanup(Installation& installation, ReportSink& report, ErrorDisplay& errors,
                bool testOnly) {
  if (!testOnly) installation.ClaimForRealRun();
  installation.Refresh();
  TRegClean engine(installation.machine(), errors);
  engine.Prepare(&report, testOnly, true);
  try {
    engine.CleanUp();
  } catch (...) {
    if (!testOnly) installation.SaveChanges();
    throw;
  }
  if (!testOnly) installation.SaveChanges();
}
