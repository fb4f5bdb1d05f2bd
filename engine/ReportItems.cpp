#include "engine/ReportItems.h"

#include <algorithm>

#include "engine/MachineText.h"
#include "text/Utf8.h"

void ReportItemSink::Item(const ReportItem& item) {
  // Only what the JSON shows; where it was is of no use once the run moves on.
  items_.push_back({.section = ToUtf8(MachineText(installation_, item.section)),
                    .kind = item.kind,
                    .path = ToUtf8(MachineText(installation_, item.path)),
                    .done = item.done,
                    .failure = item.failure});
}

size_t ReportItemSink::TraceCount() const {
  return std::count_if(items_.begin(), items_.end(),
                       [](const ReportItem& item) { return item.kind != "folder"; });
}
