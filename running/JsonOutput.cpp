/*
 * Builds the run report and the installation list as JSON values in memory and returns each as
 * finished text. Both functions collect their entries in an array first, wrap it in an object with
 * the format name and version, and pass that through Written, so layout and text encoding are
 * decided in one place.
 */
#include "running/JsonOutput.h"

#include <algorithm>
#include <nlohmann/json.hpp>

// Members in the order the documentation gives them.
using json = nlohmann::ordered_json;

namespace {

std::string Written(const json& document) {
  return document.dump(2, ' ', false, json::error_handler_t::replace) + '\n';
}

}  // namespace

std::string RunJson(const RunRequest& request, int exitStatus,
                    const std::vector<std::string>& errors, const std::vector<ReportItem>& items) {
  // Made an array explicitly because a default json value is null; a run without items must give
  // [].
  json listed = json::array();
  for (const ReportItem& item : items) {
    json listedItem = {{"section", item.section}, {"kind", item.kind}, {"path", item.path}, {"done", item.done}};
    // Left out altogether when there is no failure, so a reader must not expect the member in each
    // item.
    if (!item.failure.empty()) listedItem["reason"] = item.failure;
    listed.push_back(std::move(listedItem));
  }
  const bool changed = std::any_of(items.begin(), items.end(),
                                   [](const ReportItem& item) { return item.done; });
  return Written({
      {"format", "quorel-clean run"},
      {"version", kJsonVersion},
      {"machine",
       {{"kind", KindOf(request).jsonName},
        {"folder", InstallationFolder(request)},
        {"user", request.user}}},
      {"mode", request.real ? "real" : "test"},
      {"exit_status", exitStatus},
      {"changed", changed},
      {"errors", errors},
      {"items", listed},
  });
}

std::string ListJson(const std::vector<FoundInstallation>& found, const std::vector<std::string>& problems) {
  json listed = json::array();
  // A null "traces" means no count was made, while 0 means a count that found nothing.
  for (const FoundInstallation& installation : found)
    listed.push_back({
        {"name", installation.name},
        {"kind", installation.kind},
        {"machine", KindOf(installation.request).jsonName},
        {"folder", installation.folder},
        {"user", installation.request.user},
        {"traces", installation.traces ? json(*installation.traces) : json(nullptr)},
        {"problem", installation.problem.empty() ? json(nullptr) : json(installation.problem)},
    });
  return Written({{"format", "quorel-clean list"},
                  {"version", kJsonVersion},
                  {"installations", listed},
                  {"problems", problems}});
}
