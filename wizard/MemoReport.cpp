#include "wizard/MemoReport.h"

#include <QTextBlock>

#include "engine/MachineText.h"

MemoReport::MemoReport(QPlainTextEdit& memo, Installation& installation)
    : memo_(memo), installation_(installation) {}

void MemoReport::Clear() { memo_.clear(); }

void MemoReport::Append(const std::string& line) {
  memo_.appendPlainText(QString::fromStdU16String(MachineText(installation_, line)));
  // The caret goes to the start of the newest line, as in a Windows memo, so
  // that the view follows the report without scrolling sideways.
  memo_.setTextCursor(QTextCursor(memo_.document()->lastBlock()));
  memo_.ensureCursorVisible();
  memo_.repaint();
}
