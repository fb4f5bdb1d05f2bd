#include "wizard/QuoCleanupForm.h"

#include <QCloseEvent>
#include <QScreen>
#include <QStyle>
#include <exception>

#include "wizard/MemoReport.h"
#include "wizard/MessageBoxErrorDisplay.h"
#include "undo/RecordsFolder.h"
#include "running/RunCleanup.h"

namespace {

constexpr char kExplanation[] =
    "This program is used to remove all instances of the Quorel Phone SMS "
    "Message and Phone Book application from your system. It is best to "
    "remove any old versions of the application using the Add/Remove Programs "
    "option in the Control Panel, and then run this program, in order to "
    "ensure that your system is clean. This is useful before upgrading "
    "the application, as well as when removing it from your system entirely. "
    "Click the 'Next' button to proceed, and then the 'Clean Now' button "
    "to perform the cleanup. Close the program or click 'Cancel' to abort. "
    "Use the Test option to see what changes will be made, without removing "
    "any files or registry entries from your system.\r\n"
    "Do not use this program without the 'Test' option if you are at all "
    "unsure of what you are doing!";
constexpr char kTestHint[] =
    "Check this to see the effects of your clean up.\r\n"
    "If this box is checked, no files or registry\r\n"
    "entries will be modified or deleted.";
constexpr char kConfirmation[] =
    "Confirmation!\r\n"
    "\r\n"
    "You have chosen to test the removal of all instances of the Quorel "
    "Phone SMS Message and Phone Book Application.\r\n"
    "\r\n"
    "This is perfectly safe.\r\n"
    "No files or registry settings will be removed or modified.";
constexpr char kWarning[] =
    "Warning!\r\n"
    "\r\n"
    "You have chosen to remove all instances of the Quorel Phone SMS Message "
    "and Phone Book Application as well as the corresponding device drivers, "
    "port and modem settings. This is cannot be undone.\r\n"
    "\r"
    "It is best if you have already tried to remove all instances of the "
    "application from your system using the Add/Remove Programs option "
    "in the Control Panel.\r\n"
    "\r\n"
    "Do not continue unless you are absolutely sure of what you are doing.";

// Windows breaks lines at "\r\n" and at a lone "\r"; Qt breaks them at "\n".
QString WithLineBreaks(const char* text) {
  QString shown = QString::fromLatin1(text);
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

}  // namespace

TfrmQuoCleanup::TfrmQuoCleanup(Installation& installation, const Environment& environment)
    : installation_(installation), environment_(environment) {
  setupUi(this);
  // A fixed-size dialog frame with a close box only, centred on the screen.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                  screen()->geometry()));
  connect(btnNext, &QPushButton::clicked, this, &TfrmQuoCleanup::btnNextClick);
  connect(btnBack, &QPushButton::clicked, this, &TfrmQuoCleanup::btnBackClick);
  connect(btnClean, &QPushButton::clicked, this, &TfrmQuoCleanup::btnCleanClick);
  connect(btnBack2, &QPushButton::clicked, this, &TfrmQuoCleanup::btnBack2Click);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmQuoCleanup::btnCancelClick);
  connect(btnFinished, &QPushButton::clicked, this, &TfrmQuoCleanup::btnFinishedClick);
  FormCreate();
}

void TfrmQuoCleanup::FormCreate() {
  Note1->setCurrentWidget(Select);
  lbText->setText(WithLineBreaks(kExplanation));
  // A Qt control shows its tooltip on hover once it has one.
  cbTest->setToolTip(WithLineBreaks(kTestHint));
}

void TfrmQuoCleanup::btnNextClick() {
  if (cbTest->isChecked()) {
    lbWarn->setText(WithLineBreaks(kConfirmation));
    btnClean->setText("&Test Now");
  } else {
    lbWarn->setText(WithLineBreaks(kWarning));
    btnClean->setText("Clean Now");
  }
  Note1->setCurrentWidget(Confirm);
}

void TfrmQuoCleanup::btnBackClick() { Note1->setCurrentWidget(Select); }

// The run holds the user-interface thread until it ends, so the window takes
// no input meanwhile; the progress page and each report line are painted at
// once instead of when the run is over.
void TfrmQuoCleanup::btnCleanClick() {
  btnBack2->setEnabled(false);
  btnFinished->setEnabled(false);
  // The report of an earlier run must not pass for this one's.
  Memo1->clear();
  Note1->setCurrentWidget(Clean);
  repaint();

  MemoReport report(*Memo1, installation_);
  MessageBoxErrorDisplay errors(*this);
  UndoRecording undo;
  undo.records = RecordsFolder(environment_);
  undo.clock = environment_.clock;
  // Where a real run's record is goes below its report, also after an error.
  auto showRecord = [&] {
    if (!undo.made.empty())
      for (const std::string& line : RecordNotice(undo.made))
        Memo1->appendPlainText(QString::fromStdString(line));
  };
  // An exception cannot pass through Qt's event loop to a display of last
  // resort, so errors are shown here.
  try {
    RunCleanup(installation_, report, errors, cbTest->isChecked() ? RunMode::kTest : RunMode::kReal,
               &undo);
  } catch (const RunNotStarted& refusal) {
    // Nothing was changed: the user may go back and try again.
    errors.ShowError(refusal.what());
    btnBack2->setEnabled(true);
    return;
  } catch (const std::exception& error) {
    // The run changed what it removed before the error; the way back stays
    // closed.
    showRecord();
    errors.ShowError(error.what());
    return;
  }
  showRecord();
  btnBack2->setEnabled(true);
  btnFinished->setEnabled(!cbTest->isChecked());
}

void TfrmQuoCleanup::btnBack2Click() { Note1->setCurrentWidget(Confirm); }

void TfrmQuoCleanup::btnCancelClick() { close(); }

void TfrmQuoCleanup::btnFinishedClick() { close(); }

void TfrmQuoCleanup::FormClose() { setAttribute(Qt::WA_DeleteOnClose); }

void TfrmQuoCleanup::closeEvent(QCloseEvent* event) {
  FormClose();
  QWidget::closeEvent(event);
}
