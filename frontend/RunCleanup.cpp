/*
 * Carries one cleanup from claiming the installation to saving what was removed. A PlatformError
 * before the engine starts becomes RunNotStarted; a later error is passed on after a real run has
 * saved its removals so far. A test run neither claims nor saves.
 */
#include "frontend/RunCleanup.h"

#include <exception>

#include "engine/CleanUpObj.h"

namespace {

// Saves what a run that `ended` with an error removed. Should the save fail
// too, the user must learn of both.
void SaveAfterError(Installation& installation, const std::exception& ended) {
  try {
    installation.SaveChanges();
  } catch (const PlatformError& failed) {
    throw PlatformError(std::string(ended.what()) +
                        "\nWhat the run removed from the registry could not all be saved; "
                        "a registry file that could not be written holds what it held "
                        "before the run: " +
                        failed.what());
  }
}

}  // namespace

void RunCleanup(Installation& installation, ReportSink& report, ErrorDisplay& errors,
                bool testOnly) {
  try {
    if (!testOnly) installation.ClaimForRealRun();
    installation.Refresh();
  } catch (const PlatformError& refusal) {
    throw RunNotStarted(refusal.what());
  }
  TRegClean engine(installation.machine(), errors);
  engine.Prepare(&report, testOnly, true);
  try {
    engine.CleanUp();
  } catch (const std::exception& ended) {
    if (!testOnly) SaveAfterError(installation, ended);
    throw;
  }
  // Kept outside the try block, so that a failure of this save is reported once and does not lead
  // to a second save through SaveAfterError.
  if (!testOnly) installation.SaveChanges();
}
