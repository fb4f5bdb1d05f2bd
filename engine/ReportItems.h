// ReportItemSink keeps the items of the report of a run of an installation
// (see ReportItem.h), in UTF-8, for the front ends' JSON and trace counts;
// it keeps no lines.
#ifndef QUOREL_ENGINE_REPORT_ITEMS_H_
#define QUOREL_ENGINE_REPORT_ITEMS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "Installation.h"
#include "engine/ReportSink.h"

class ReportItemSink : public ReportSink {
 public:
  explicit ReportItemSink(Installation& installation) : installation_(installation) {}
  void Clear() override { items_.clear(); }
  void Append(const std::string&) override {}
  void Item(const ReportItem& item) override;

  const std::vector<ReportItem>& Items() const { return items_; }
  // What a real run removes or renames: every item but folders, which a test
  // run always reports as not removed.
  size_t TraceCount() const;

 private:
  Installation& installation_;
  std::vector<ReportItem> items_;
};

#endif  // QUOREL_ENGINE_REPORT_ITEMS_H_
