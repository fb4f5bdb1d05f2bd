// MessageBoxErrorDisplay is the wizard's standard error display: a modal
// message box over the window that shows the error's message. The engine's
// messages are ANSI text in the machine's code page.
#ifndef QUOREL_WIZARD_MESSAGE_BOX_ERROR_DISPLAY_H_
#define QUOREL_WIZARD_MESSAGE_BOX_ERROR_DISPLAY_H_

#include <QString>
#include <QWidget>

#include "AnsiText.h"
#include "ErrorDisplay.h"

class MessageBoxErrorDisplay : public ErrorDisplay {
 public:
  // `window` may be null when there is no window yet.
  MessageBoxErrorDisplay(QWidget* window, CodePage codePage);

  void ShowError(const std::string& message) override;

  // Shows `message` the same way; returns when the user has closed the box.
  static void Show(QWidget* window, const QString& message);

 private:
  QWidget* window_;
  CodePage codePage_;
};

#endif  // QUOREL_WIZARD_MESSAGE_BOX_ERROR_DISPLAY_H_
