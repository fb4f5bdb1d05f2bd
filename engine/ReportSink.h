// ReportSink is where the engine writes its progress report: the wizard's memo,
// the headless front end's standard output, or a test's list of lines. The
// engine clears it once when a run starts and then only appends whole lines,
// in the machine's ANSI code page. Right after the line of an item it hands
// the item itself (see ReportItem.h); a sink that shows text ignores it. A
// real run hands the item once more just before it carries the removal out
// (`Removing`, not yet done, as the engine finds it), so that a sink can keep
// what is about to go; `Item` then tells how it went.
#ifndef QUOREL_ENGINE_REPORT_SINK_H_
#define QUOREL_ENGINE_REPORT_SINK_H_

#include <string>

#include "engine/ReportItem.h"

class ReportSink {
 public:
  virtual ~ReportSink() = default;
  virtual void Clear() = 0;
  virtual void Append(const std::string& line) = 0;
  virtual void Removing(const ReportItem&) {}
  virtual void Item(const ReportItem&) {}
};

#endif  // QUOREL_ENGINE_REPORT_SINK_H_
