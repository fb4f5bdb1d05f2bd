#include "MemoReport.h"

#include <QTextBlock>

MemoReport::MemoReport(QPlainTextEdit& memo, CodePage codePage)
    : memo_(memo), codePage_(std::move(codePage)) {}

void MemoReport::Clear() { memo_.clear(); }

void MemoReport::Append(const std::string& line) {
  memo_.appendPlainText(QString::fromStdU16String(codePage_.ToUtf16(line)));
  // The caret goes to the start of the newest line, as in a Windows memo, so
  // that the view follows the report without scrolling sideways.
  memo_.setTextCursor(QTextCursor(memo_.document()->lastBlock()));
  memo_.ensureCursorVisible();
  memo_.repaint();
}
