#include "wizard/MessageBoxErrorDisplay.h"

#include <QCoreApplication>
#include <QMessageBox>

MessageBoxErrorDisplay::MessageBoxErrorDisplay(QWidget& window) : window_(window) {}

void MessageBoxErrorDisplay::ShowError(const std::string& message) {
  Show(&window_, QString::fromStdString(message));
}

// Like the standard error display of Windows programs, the box is titled with
// the program's name. A message may quote registry data or a folder's name,
// which must show as written, never as markup.
void MessageBoxErrorDisplay::Show(QWidget* window, const QString& message) {
  QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), message,
                  QMessageBox::Ok, window);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}
