#include "MessageBoxErrorDisplay.h"

#include <QCoreApplication>
#include <QMessageBox>


MessageBoxErrorDisplay::MessageBoxErrorDisplay(QWidget& window) : window_(window) {}

void MessageBoxErrorDisplay::ShowError(const std::string& message) {
  Show(&window_, QString::fromStdString(message));
}

// Like the standard error display of Windows programs, the box is titled with
// the program's name.
void MessageBoxErrorDisplay::Show(QWidget* window, const QString& message) {
  QMessageBox::critical(window, QCoreApplication::applicationName(), message);
}
