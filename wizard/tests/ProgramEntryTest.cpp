// The program entry: the prefix it looks for, what it says when there is no
// installation, and the window it shows until the window closes.
#include <QDir>
#include <QPushButton>
#include <memory>

#include "wizard/ProgramEntry.h"
#include "wizard/QuoCleanupForm.h"
#include "WizardTesting.h"

namespace {

// The visible wizard window, if any.
TfrmQuoCleanup* ShownWindow() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* wizard = qobject_cast<TfrmQuoCleanup*>(window);
    if (wizard != nullptr && wizard->isVisible()) return wizard;
  }
  return nullptr;
}

// Counts hidden windows too, unlike ShownWindow, so a window that was closed but not freed is
// still found.
bool AnyWindowLeft() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (qobject_cast<TfrmQuoCleanup*>(window) != nullptr) return true;
  return false;
}

}  // namespace

class ProgramEntryTest : public QObject {
  Q_OBJECT

 private:
  // Both are read when the test object is made, before any test changes them, and cleanup() puts
  // them back after each data row.
  QByteArray home_ = qgetenv("HOME");
  QByteArray winePrefix_ = qgetenv("WINEPREFIX");

 private slots:
  void cleanup() {
    qputenv("HOME", home_);
    // qgetenv gives a null array for a variable that was not set. Putting that back with qputenv
    // would leave it set but empty.
    if (winePrefix_.isNull())
      qunsetenv("WINEPREFIX");
    else
      qputenv("WINEPREFIX", winePrefix_);
  }

  // --prefix names the folder, whatever $WINEPREFIX says. (Without it the
  // program offers what it finds: see InstallationChooserTest.)
  void noInstallationIsExplained_data() {
    QTest::addColumn<bool>("namePrefix");
    QTest::addColumn<bool>("setWinePrefix");
    QTest::newRow("--prefix and WINEPREFIX") << true << true;
    QTest::newRow("--prefix") << true << false;
  }
  void noInstallationIsExplained() {
    QFETCH(bool, namePrefix);
    QFETCH(bool, setWinePrefix);
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    // The folder the message must name; the last assignment wins. In the first row it goes from
    // .wine to "no prefix here" to "named prefix", so a program that followed WINEPREFIX would
    // name the wrong one and fail.
    QString folder = home.filePath(".wine");
    if (setWinePrefix) {
      folder = home.filePath("no prefix here");
      qputenv("WINEPREFIX", QFile::encodeName(folder));
    } else {
      qunsetenv("WINEPREFIX");
    }
    RunRequest request;
    if (namePrefix) {
      folder = home.filePath("named prefix");
      request.kind = &kWinePrefixKind;
      request.folder = QFile::encodeName(folder).toStdString();
    }

    MessageBoxCloser boxes;
    QCOMPARE(RunProgram(request, ThisProcessEnvironment()), 0);
    QCOMPARE(boxes.Texts().size(), 1);
    const QString& message = boxes.Texts().first();
    QVERIFY2(message.contains(folder), qPrintable(message));
    QVERIFY2(message.contains("quorel-cleanup --prefix /path/to/prefix"),
             qPrintable(message));
    QCOMPARE(boxes.Formats(), QList<Qt::TextFormat>{Qt::PlainText});
    QVERIFY(!AnyWindowLeft());
  }

  void aDriveThatCannotBeCleanedIsExplained() {
    // An empty folder that exists, so the refusal comes from the missing SYSTEM.DAT and not from a
    // missing folder.
    QTemporaryDir drive;
    RunRequest request;
    request.kind = &kWin9xDriveKind;
    request.folder = drive.path().toStdString();
    MessageBoxCloser boxes;
    QCOMPARE(RunProgram(request, ThisProcessEnvironment()), 0);
    QCOMPARE(boxes.Texts().size(), 1);
    const QString& message = boxes.Texts().first();
    QVERIFY2(message.contains("Cannot clean the Windows 9x drive in " + drive.path()), qPrintable(message));
    QVERIFY2(message.contains("no C:\\WINDOWS\\SYSTEM.DAT"), qPrintable(message));
    QVERIFY2(message.contains("quorel-cleanup --drive /path/to/drive"), qPrintable(message));
    QVERIFY(!AnyWindowLeft());
  }

  void showsTheWindowUntilItCloses() {
    DemoPrefix demo;
    RunRequest request;
    request.kind = &kWinePrefixKind;
    request.folder = demo.Folder().string();
    bool shown = false;
    QTimer user;
    // RunProgram does not return while the window is open, so the user's click has to come from a
    // timer that looks for the window every 10 ms.
    QObject::connect(&user, &QTimer::timeout, [&] {
      TfrmQuoCleanup* window = ShownWindow();
      if (window == nullptr) return;
      shown = true;
      // Stopped before the click, so that no later tick clicks again.
      user.stop();
      QTest::mouseClick(&Child<QPushButton>(*window, "btnCancel"), Qt::LeftButton);
    });
    user.start(10);
    QTimer guard;
    // Ends a program that hangs with status 1, which the comparison with 0 below reports.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(kHangGuardMilliseconds);

    QCOMPARE(RunProgram(request, ThisProcessEnvironment()), 0);
    QVERIFY(shown);
    // By now the window must be deleted, not just hidden.
    QVERIFY(!AnyWindowLeft());
  }
};

WIZARD_TEST_MAIN(ProgramEntryTest)
#include "ProgramEntryTest.moc"
