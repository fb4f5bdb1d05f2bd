// ReportSink is where the engine writes its progress report: the wizard's memo,
// the headless front end's standard output, or a test's list of lines. The
// engine clears it once when a run starts and then only appends whole lines,
// in the machine's ANSI code page.
#ifndef QUOREL_ENGINE_REPORT_SINK_H_
#define QUOREL_ENGINE_REPORT_SINK_H_

#include <string>

class ReportSink {
 public:
  virtual ~ReportSink() = default;
  virtual void Clear() = 0;
  virtual void Append(const std::string& line) = 0;
};

#endif  // QUOREL_ENGINE_REPORT_SINK_H_
