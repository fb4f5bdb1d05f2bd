#include "running/TraceCount.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>

#include "engine/ReportItems.h"
#include "running/RunCleanup.h"

namespace {

// The device scan's errors do not end a test run; its count stands without
// them, and the user meets them again in the run of the one chosen.
class IgnoredErrors : public ErrorDisplay {
 public:
  void ShowError(const std::string&) override {}
};

void Count(FoundInstallation& found, const Environment& environment) {
  try {
    std::unique_ptr<Installation> installation = OpenInstallation(found.request, environment);
    ReportItemSink report(*installation);
    IgnoredErrors errors;
    RunCleanup(*installation, report, errors, RunMode::kTest);
    found.traces = report.TraceCount();
  } catch (const std::exception& error) {
    found.problem = error.what();
  }
}

}  // namespace

void CountTraces(std::vector<FoundInstallation>& found, const Environment& environment, unsigned threads) {
  std::atomic<size_t> next = 0;
  auto work = [&] {
    for (size_t i = next++; i < found.size(); i = next++) Count(found[i], environment);
  };
  std::vector<std::jthread> workers;
  const size_t helpers = std::min<size_t>(std::max(threads, 1u), found.size());
  for (size_t i = 1; i < helpers; ++i) workers.emplace_back(work);
  work();
}
