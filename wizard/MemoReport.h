// MemoReport is the report sink of the wizard: the engine's lines, converted
// from the machine's code page, go into the progress memo. Since a run holds
// the user-interface thread, each line is scrolled into view and painted as it
// arrives, without handling any other event.
#ifndef QUOREL_WIZARD_MEMO_REPORT_H_
#define QUOREL_WIZARD_MEMO_REPORT_H_

#include <QPlainTextEdit>

#include "engine/ReportSink.h"
#include "Installation.h"

class MemoReport : public ReportSink {
 public:
  MemoReport(QPlainTextEdit& memo, Installation& installation);

  void Clear() override;
  void Append(const std::string& line) override;

 private:
  QPlainTextEdit& memo_;
  Installation& installation_;
};

#endif  // QUOREL_WIZARD_MEMO_REPORT_H_
