// ReportLines is a report sink for tests: the report kept as a list of lines.
#ifndef QUOREL_TESTS_SUPPORT_REPORT_LINES_H_
#define QUOREL_TESTS_SUPPORT_REPORT_LINES_H_

#include <string>
#include <vector>

#include "engine/ReportSink.h"

class ReportLines : public ReportSink {
 public:
  void Clear() override { lines_.clear(); }
  void Append(const std::string& line) override { lines_.push_back(line); }
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

#endif  // QUOREL_TESTS_SUPPORT_REPORT_LINES_H_
