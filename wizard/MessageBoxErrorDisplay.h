// MessageBoxErrorDisplay is the wizard's standard error display: a modal
// message box over the window that shows the error's message.
#ifndef QUOREL_WIZARD_MESSAGE_BOX_ERROR_DISPLAY_H_
#define QUOREL_WIZARD_MESSAGE_BOX_ERROR_DISPLAY_H_

#include <QString>
#include <QWidget>

#include "engine/ErrorDisplay.h"

class MessageBoxErrorDisplay : public ErrorDisplay {
 public:
  explicit MessageBoxErrorDisplay(QWidget& window);

  void ShowError(const std::string& message) override;

  // Shows `message` the same way, over `window` or, when that is null, on its
  // own; returns when the user has closed the box.
  static void Show(QWidget* window, const QString& message);

 private:
  QWidget& window_;
};

#endif  // QUOREL_WIZARD_MESSAGE_BOX_ERROR_DISPLAY_H_
