// TfrmQuoCleanup is the utility's window. Three pages lead the user through a
// cleanup of one installation: Select explains the cleanup and offers the Test Only
// choice, Confirm confirms a test run or warns before a real one, and Clean
// runs the cleanup and shows its report, below which a real run says where
// its undo record is and how to put back what it removed. The controls,
// their places and looks are in QuoCleanupForm.ui; the handlers, bound here
// in code where the compiler checks them, set the texts that change. As on
// Windows, Enter and Space press the focused
// button (Qt's auto-default buttons take Enter also outside a dialog).
// Closing the window frees it, so a window that may be closed is created with
// new. The installation must outlive the window.
#ifndef QUOREL_WIZARD_QUO_CLEANUP_FORM_H_
#define QUOREL_WIZARD_QUO_CLEANUP_FORM_H_

#include <QWidget>

#include "Environment.h"
#include "Installation.h"
#include "ui_QuoCleanupForm.h"

class TfrmQuoCleanup : public QWidget, private Ui::frmQuoCleanup {
  Q_OBJECT

 public:
  // Its real runs keep their undo records where `environment` says.
  TfrmQuoCleanup(Installation& installation, const Environment& environment);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // The handlers of the window's own events (made, closing) and of its
  // buttons' clicks.
  void FormCreate();
  void btnNextClick();
  void btnBackClick();
  void btnCleanClick();
  void btnBack2Click();
  void btnCancelClick();
  void btnFinishedClick();
  void FormClose();

  Installation& installation_;
  const Environment environment_;
};

#endif  // QUOREL_WIZARD_QUO_CLEANUP_FORM_H_
