#include "MessageBoxErrorDisplay.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "MachineText.h"

MessageBoxErrorDisplay::MessageBoxErrorDisplay(QWidget& window,
                                               WinePrefix& prefix)
    : window_(window), prefix_(prefix) {}

void MessageBoxErrorDisplay::ShowError(const std::string& message) {
  Show(&window_, MachineText(prefix_, message));
}

// Like the standard error display of Windows programs, the box is titled with
// the program's name.
void MessageBoxErrorDisplay::Show(QWidget* window, const QString& message) {
  QMessageBox::critical(window, QCoreApplication::applicationName(), message);
}
