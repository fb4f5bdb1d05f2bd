// The window driven as a user drives it, on a demo prefix: the pages and their
// texts, test and real runs with their reports, errors, and the ways out.
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolTip>
#include <QStandardPaths>
#include <filesystem>
#include <fstream>
#include <memory>

#include "support/ErrorRecorder.h"
#include "support/FolderSnapshot.h"
#include "support/ReportLines.h"
#include "support/TempFolder.h"
#include "running/RunCleanup.h"
#include "wizard/QuoCleanupForm.h"
#include "wine/WinePrefix.h"
#include "WizardTesting.h"

namespace fs = std::filesystem;

namespace {

// This and the texts below are compared whole with what the controls show, so a change of wording
// or line breaks in the window needs the same change here.
const QString kExplanation =
    "This program is used to remove all instances of the Quorel Phone SMS "
    "Message and Phone Book application from your system. It is best to "
    "remove any old versions of the application using the Add/Remove Programs "
    "option in the Control Panel, and then run this program, in order to "
    "ensure that your system is clean. This is useful before upgrading the "
    "application, as well as when removing it from your system entirely. Click "
    "the 'Next' button to proceed, and then the 'Clean Now' button to perform "
    "the cleanup. Close the program or click 'Cancel' to abort. Use the Test "
    "option to see what changes will be made, without removing any files or "
    "registry entries from your system.\n"
    "Do not use this program without the 'Test' option if you are at all "
    "unsure of what you are doing!";

const QString kTestHint =
    "Check this to see the effects of your clean up.\n"
    "If this box is checked, no files or registry\n"
    "entries will be modified or deleted.";

const QString kConfirmation =
    "Confirmation!\n\nYou have chosen to test the removal of all instances of "
    "the Quorel Phone SMS Message and Phone Book Application.\n\nThis is "
    "perfectly safe.\nNo files or registry settings will be removed or "
    "modified.";

// The lone carriage return after "undone." breaks a line of its own.
const QString kWarning =
    "Warning!\n\nYou have chosen to remove all instances of the Quorel Phone "
    "SMS Message and Phone Book Application as well as the corresponding "
    "device drivers, port and modem settings. This is cannot be undone.\n\nIt "
    "is best if you have already tried to remove all instances of the "
    "application from your system using the Add/Remove Programs option in the "
    "Control Panel.\n\nDo not continue unless you are absolutely sure of what "
    "you are doing.";

// Lets lines from the engine's reports and error lists, which are std::string, be compared
// directly with the texts of the controls.
QStringList ToQt(const std::vector<std::string>& lines) {
  QStringList converted;
  for (const std::string& line : lines) converted << QString::fromStdString(line);
  return converted;
}

// A Wine server that serves `prefix` while the object lives.
class WineServerRunning {
 public:
  explicit WineServerRunning(const fs::path& prefix) {
    environment_.insert("WINEPREFIX", QString::fromStdString(prefix.string()));
    // -p without a number keeps the server up even when no Wine program uses it; otherwise it
    // would soon end by itself.
    Run({"-p"});
  }
  ~WineServerRunning() {
    // -k only tells the server to end; -w then waits until it has gone, so whoever destroys this
    // object can use or remove the prefix at once.
    Run({"-k"});
    Run({"-w"});
  }

 private:
  void Run(const QStringList& arguments) {
    QProcess wineserver;
    wineserver.setProcessEnvironment(environment_);
    // The server stays behind in the background and inherits these streams. Sent to the null
    // device, they leave no pipe to this QProcess open.
    wineserver.setStandardOutputFile(QProcess::nullDevice());
    wineserver.setStandardErrorFile(QProcess::nullDevice());
    wineserver.start("wineserver", arguments);
    // -1 waits without a time limit. A program that could not be started returns at once and
    // unnoticed, so the tests first look for wineserver.
    wineserver.waitForFinished(-1);
  }

  // Starts as a copy of the test's own environment, so that PATH still finds wineserver; the
  // constructor replaces only WINEPREFIX.
  QProcessEnvironment environment_ = QProcessEnvironment::systemEnvironment();
};

}  // namespace

class WindowFlowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<DemoPrefix> demo_;
  fs::path folder_;
  std::unique_ptr<WinePrefix> prefix_;
  // The window frees itself on closing. The QPointer then becomes null, so cleanup() can delete it
  // whether or not a test closed it.
  QPointer<TfrmQuoCleanup> window_;

  // Opens the window on the demo prefix as it stands now.
  void OpenWindow(const Environment& environment = ThisProcessEnvironment()) {
    // Frees the prefix of an earlier call, to which that call's window still refers, so a test
    // opens one window only. Changes a test makes to the registry files come before this call.
    prefix_ = std::make_unique<WinePrefix>(folder_.string());
    window_ = new TfrmQuoCleanup(*prefix_, environment);
    window_->show();
    // A failing QVERIFY or QCOMPARE in a helper returns from the helper only; the test that called
    // it goes on, though it counts as failed.
    QVERIFY(QTest::qWaitForWindowExposed(window_));
  }

  // Finds a control by its object name in the .ui file. It dereferences window_, so it may be
  // called only while the window is there.
  template <class Control>
  Control& Get(const char* name) { return Child<Control>(*window_, name); }
  void Click(const char* button) {
    QTest::mouseClick(&Get<QPushButton>(button), Qt::LeftButton);
  }
  void SetTestOnly(bool testOnly) {
    auto& box = Get<QCheckBox>("cbTest");
    // A click toggles the box, so it is clicked only when its state is not yet the wanted one.
    if (box.isChecked() != testOnly) QTest::mouseClick(&box, Qt::LeftButton);
    QCOMPARE(box.isChecked(), testOnly);
  }
  // From the Select page through Confirm to the end of a run.
  void Run(bool testOnly) {
    // Needs the Select page in front. The run happens inside the click on btnClean, so when this
    // returns the report and buttons can be checked without waiting.
    SetTestOnly(testOnly);
    Click("btnNext");
    Click("btnClean");
  }
  QString Page() {
    return Get<QStackedWidget>("Note1").currentWidget()->objectName();
  }
  QStringList MemoLines() {
    // An empty memo gives a list of one empty line, not an empty list, so tests for an empty
    // report look at the text itself.
    return Get<QPlainTextEdit>("Memo1").toPlainText().split('\n');
  }

 private slots:
  void init() {
    // A connection that cannot be made only prints a warning at run time; this turns it into a
    // failure. The setting lasts for one test function, so it is made anew here.
    QTest::failOnWarning(QRegularExpression("QObject::connect"));
    demo_ = std::make_unique<DemoPrefix>();
    folder_ = demo_->Folder();
  }

  void cleanup() {
    // The order matters: the window refers to the prefix, and the prefix to the folder that the
    // demo owns. Deleting a null window_ does nothing.
    delete window_;
    prefix_.reset();
    demo_.reset();
  }

  void startsOnSelectWithTestOnlyAndItsHint() {
    OpenWindow();
    QCOMPARE(Page(), "Select");
    QCOMPARE(Get<QLabel>("lbText").text(), kExplanation);
    auto& box = Get<QCheckBox>("cbTest");
    QVERIFY(box.isChecked());
    // The first control in tab order has the focus.
    window_->activateWindow();
    // QApplication::focusWidget() gives a widget only while its window is active, so this has to
    // come before the comparison.
    QVERIFY(QTest::qWaitForWindowActive(window_));
    QCOMPARE(QApplication::focusWidget(), &Get<QPushButton>("btnCancel"));

    const QPoint inside = box.rect().center();
    // The tool tip event is sent directly, so the test depends neither on the place of the real
    // mouse nor on the hover delay.
    QHelpEvent hover(QEvent::ToolTip, inside, box.mapToGlobal(inside));
    QApplication::sendEvent(&box, &hover);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), kTestHint);
    // Tool tips are shared by the whole program; left open, this one could still be visible in a
    // later test.
    QToolTip::hideText();
  }

  void nextConfirmsOrWarns_data() {
    QTest::addColumn<bool>("testOnly");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
    // text() returns a button's caption with its "&" mark for the keyboard shortcut, so the
    // expected caption has it too.
    QTest::newRow("Test Only") << true << kConfirmation << "&Test Now";
    QTest::newRow("real run") << false << kWarning << "Clean Now";
  }
  void nextConfirmsOrWarns() {
    QFETCH(bool, testOnly);
    QFETCH(QString, text);
    QFETCH(QString, caption);
    OpenWindow();
    SetTestOnly(testOnly);
    Click("btnNext");
    QCOMPARE(Page(), "Confirm");
    auto& warning = Get<QLabel>("lbWarn");
    QCOMPARE(warning.text(), text);
    QVERIFY(warning.font().bold());
    QCOMPARE(warning.palette().color(QPalette::WindowText), QColor(Qt::red));
    QCOMPARE(Get<QPushButton>("btnClean").text(), caption);
  }

  void testRunReportsAndOnlyGoesBack() {
    OpenWindow();
    // Taken once the window is open, so the comparison at the end covers just the run.
    const FolderSnapshot before = Snapshot(folder_);
    Run(true);

    QCOMPARE(Page(), "Clean");
    QVERIFY(Get<QPushButton>("btnBack2").isEnabled());
    QVERIFY(!Get<QPushButton>("btnFinished").isEnabled());
    QCOMPARE(MemoLines(), ToQt(GoldenReport("demo-test-run.txt", DemoHome(folder_))));
    // The newest line is in view.
    auto& memo = Get<QPlainTextEdit>("Memo1");
    // Makes sure that the report is longer than the memo is high. Without this, the next check
    // would also pass on a short report, as 0 equals 0.
    QVERIFY(memo.verticalScrollBar()->maximum() > 0);
    QCOMPARE(memo.verticalScrollBar()->value(),
             memo.verticalScrollBar()->maximum());
    // Long lines must not leave the view scrolled sideways.
    QCOMPARE(memo.horizontalScrollBar()->value(), 0);
    QVERIFY(Snapshot(folder_) == before);
  }

  void backGoesToConfirmAndSelectAndRunsAgain() {
    OpenWindow();
    Run(true);
    const QStringList firstReport = MemoLines();
    Click("btnBack2");
    QCOMPARE(Page(), "Confirm");
    Click("btnBack");
    QCOMPARE(Page(), "Select");
    Click("btnNext");
    Click("btnClean");
    QCOMPARE(Page(), "Clean");
    // Equal reports show two things: the second run replaced the first report instead of adding to
    // it, and the first run left the same traces to be found.
    QCOMPARE(MemoLines(), firstReport);
  }

  void realRunCleansTheMachine() {
    OpenWindow();
    Run(false);
    QCOMPARE(Page(), "Clean");
    QVERIFY(Get<QPushButton>("btnBack2").isEnabled());
    QVERIFY(Get<QPushButton>("btnFinished").isEnabled());
    QCOMPARE(MemoLines().value(0), "Uninstalling Quorel");
    QVERIFY(!MemoLines().contains(
        "Test only. No registry entries or files will be deleted."));

    QVERIFY(!fs::exists(folder_ / "drive_c/Program Files/Quorel"));
    // Read again from the disk, so the check sees what the run saved and not just what prefix_
    // holds in memory.
    WinePrefix reloaded(folder_.string());
    Registry& registry = reloaded.machine().registry;
    QVERIFY(registry.Find(registry.CurrentUser(), u"Software\\Quorel") == nullptr);

    // Below the report: where the undo record is, and how to put it back.
    const QStringList lines = MemoLines();
    // The last two lines belong to the undo record: the one before last names its folder, the last
    // gives the command.
    QVERIFY2(lines.value(lines.size() - 2).startsWith("Undo record: "), qPrintable(lines.join('\n')));
    // "Undo record: " is 13 characters long, so the rest of the line is the path.
    const QString record = lines.value(lines.size() - 2).mid(13);
    QCOMPARE(lines.last(), "To put back what this run removed: quorel-clean --undo " + record);
    QVERIFY(fs::exists(fs::path(record.toStdString()) / "record"));
  }

  // Where no undo record can be written, a real run changes nothing and says
  // why; the user may go back.
  void aRecordThatCannotBeWrittenChangesNothing() {
    TempFolder state;
    Environment blocked = ThisProcessEnvironment();
    // The state folder is named as an ordinary file, so no folder can be made below it. Only the
    // copy given to the window changes, not the environment of the test process.
    blocked.variables["XDG_STATE_HOME"] = state.AddFile("file").string();
    const FolderSnapshot before = Snapshot(folder_);
    OpenWindow(blocked);
    MessageBoxCloser boxes;
    Run(false);
    QCOMPARE(boxes.Texts().size(), 1);
    QVERIFY2(boxes.Texts().first().contains("undo record"), qPrintable(boxes.Texts().first()));
    QVERIFY(Get<QPushButton>("btnBack2").isEnabled());
    QVERIFY(!Get<QPushButton>("btnFinished").isEnabled());
    QVERIFY(Snapshot(folder_) == before);
  }

  // Reading the installation's folder fails when "Path" is a number.
  void errorEndingTheRunIsShownAndKeepsTheWayBackClosed_data() {
    QTest::addColumn<bool>("testOnly");
    QTest::newRow("test run") << true;
    QTest::newRow("real run") << false;
  }
  void errorEndingTheRunIsShownAndKeepsTheWayBackClosed() {
    QFETCH(bool, testOnly);
    // Added before the window opens. The four backslashes become two in the file, which is how a
    // registry file writes one, so the key is Software\QuorelApp1.
    AppendToFile(folder_ / "user.reg",
                 "\n[Software\\\\QuorelApp1]\n\"Path\"=dword:00000001\n");
    OpenWindow();
    MessageBoxCloser boxes;
    Run(testOnly);
    QCOMPARE(boxes.Texts().size(), 1);
    QVERIFY2(boxes.Texts().first().contains("'Path'"),
             qPrintable(boxes.Texts().first()));
    QCOMPARE(Page(), "Clean");
    // Unlike a refused start, a run that began and broke off leaves both buttons disabled, so it
    // cannot be repeated from this window.
    QVERIFY(!Get<QPushButton>("btnBack2").isEnabled());
    QVERIFY(!Get<QPushButton>("btnFinished").isEnabled());
  }

  // A device description stored as a number stops a device scan; each such
  // error shows in a box and the run goes on.
  void deviceScanErrorsAreShownAndTheRunGoesOn() {
    AppendToFile(
        folder_ / "system.reg",
        "\n[Enum\\\\Root\\\\Modem\\\\0003]\n\"DeviceDesc\"=dword:00000001\n");
    OpenWindow();
    MessageBoxCloser boxes;
    Run(true);
    QVERIFY(Get<QPushButton>("btnBack2").isEnabled());

    ErrorRecorder engineErrors;
    ReportLines report;
    // The same run without the window. A test run changes nothing, so the engine meets the same
    // errors again, and the boxes must have shown exactly these, in the same order.
    RunCleanup(*prefix_, report, engineErrors, RunMode::kTest);
    QCOMPARE(boxes.Texts(), ToQt(engineErrors.Messages()));
    // Without this, the comparison above would also pass if both lists were empty.
    QCOMPARE(boxes.Texts().value(0), "Invalid data type for 'DeviceDesc'");
  }

  // Nothing has started after a refusal: no report stands, not even the one
  // of the run before, and the user can go back and try again at once.
  void aRefusedStartCanBeTriedAgain_data() {
    // obstacle picks what gets in the way of the run, testOnly the kind of run that is refused,
    // and refusal a part of the message expected.
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<bool>("testOnly");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("Wine") << "Wine" << false << "Wine is running in";
    QTest::newRow("another cleanup") << "cleanup" << false << "Another cleanup is running";
    QTest::newRow("unreadable registry") << "registry" << true << "not a Wine registry file";
  }
  void aRefusedStartCanBeTriedAgain() {
    QFETCH(QString, obstacle);
    QFETCH(bool, testOnly);
    QFETCH(QString, refusal);
    if (obstacle == "Wine" && QStandardPaths::findExecutable("wineserver").isEmpty())
      QSKIP("Wine is not installed");
    OpenWindow();
    // Leaves a report in the memo, so that finding it empty after the refusal shows that the old
    // report was cleared.
    Run(true);
    Click("btnBack2");
    Click("btnBack");

    std::unique_ptr<WineServerRunning> wine;
    std::unique_ptr<WinePrefix> otherCleanup;
    // Kept to mend the file for the second try in the "registry" row.
    const std::string userHive = ReadFile(folder_ / "user.reg");
    if (obstacle == "Wine") {
      wine = std::make_unique<WineServerRunning>(folder_);
    } else if (obstacle == "cleanup") {
      otherCleanup = std::make_unique<WinePrefix>(folder_.string());
      // Holds the folder as another cleanup would, until otherCleanup is reset below.
      otherCleanup->ClaimForRealRun();
    } else {
      // The unnamed stream closes at the end of the statement, so the file is complete before the
      // snapshot and the run read it.
      std::ofstream(folder_ / "user.reg", std::ios::trunc) << "garbage\n";
    }
    // Taken after the obstacle is in place, because a Wine server or a spoiled file changes the
    // folder by itself.
    const FolderSnapshot before = Snapshot(folder_);
    {
      // The closer lives only for the refused run; the second try below is expected to show no
      // box.
      MessageBoxCloser boxes;
      Run(testOnly);
      QCOMPARE(boxes.Texts().size(), 1);
      QVERIFY2(boxes.Texts().first().contains(refusal), qPrintable(boxes.Texts().first()));
    }
    QCOMPARE(Page(), "Clean");
    QVERIFY(Get<QPlainTextEdit>("Memo1").toPlainText().isEmpty());
    QVERIFY(Get<QPushButton>("btnBack2").isEnabled());
    QVERIFY(!Get<QPushButton>("btnFinished").isEnabled());
    QVERIFY(Snapshot(folder_) == before);

    // Resetting an empty pointer does nothing, so the same lines clear the way in all three rows.
    // For Wine this waits until the server has ended.
    wine.reset();
    otherCleanup.reset();
    if (obstacle == "registry") std::ofstream(folder_ / "user.reg", std::ios::trunc) << userHive;
    // One page back is enough: the choice on the Select page still stands, so Confirm starts the
    // same kind of run again.
    Click("btnBack2");
    Click("btnClean");
    QCOMPARE(MemoLines().value(0), "Uninstalling Quorel");
    QVERIFY(Get<QPushButton>("btnBack2").isEnabled());
    // Only a real run enables Finished, so it is enabled in the first two rows and disabled in
    // "unreadable registry", which makes a test run.
    QCOMPARE(Get<QPushButton>("btnFinished").isEnabled(), !testOnly);
  }

  // The window holds the prefix from its first real run on; Wine may start
  // while it is open.
  void wineStartedAfterARealRunRefusesTheNext() {
    if (QStandardPaths::findExecutable("wineserver").isEmpty()) QSKIP("Wine is not installed");
    OpenWindow();
    Run(false);
    QVERIFY(Get<QPushButton>("btnFinished").isEnabled());
    // Ends when the test function returns, which is before cleanup() removes the window and the
    // folder.
    WineServerRunning wine(folder_);
    const FolderSnapshot before = Snapshot(folder_);

    MessageBoxCloser boxes;
    // Test Only is still unchecked, so going back to Confirm and on again asks for a second real
    // run.
    Click("btnBack2");
    Click("btnClean");
    QCOMPARE(boxes.Texts().size(), 1);
    QVERIFY2(boxes.Texts().first().contains("Wine is running in"),
             qPrintable(boxes.Texts().first()));
    QVERIFY(Get<QPlainTextEdit>("Memo1").toPlainText().isEmpty());
    QVERIFY(Snapshot(folder_) == before);
  }

  // Messages quote folder names and registry data, which may look like markup.
  void messagesShowAsPlainText() {
    TempPrefix holder;
    // Moves folder_ away from the demo made by init(), which sets it anew for the next test. As
    // markup, the tags would vanish and "&amp;" would show as "&".
    folder_ = holder.Folder() / "<b>Quorel</b> &amp; <i>";
    MakeDemoPrefix(folder_);
    OpenWindow();
    WinePrefix otherCleanup(folder_.string());
    // Makes the run below fail with a message that quotes the folder.
    otherCleanup.ClaimForRealRun();

    MessageBoxCloser boxes;
    Run(false);
    QCOMPARE(boxes.Texts().size(), 1);
    QVERIFY2(boxes.Texts().first().contains(QString::fromStdString(folder_.string())),
             qPrintable(boxes.Texts().first()));
    // The text alone would hold the tags in either case; the format is what shows that they are
    // not read as markup.
    QCOMPARE(boxes.Formats(), QList<Qt::TextFormat>{Qt::PlainText});
  }

  // As on Windows: Enter and Space press the focused button.
  void keysPressTheFocusedButton_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    // Six buttons with three keys each make 18 rows. Return is the key of the main keyboard, Enter
    // that of the number pad.
    for (const char* button :
         {"btnCancel", "btnNext", "btnBack", "btnClean", "btnBack2", "btnFinished"}) {
      QTest::newRow(qPrintable(QString(button) + " Return")) << button << int(Qt::Key_Return);
      QTest::newRow(qPrintable(QString(button) + " Enter")) << button << int(Qt::Key_Enter);
      QTest::newRow(qPrintable(QString(button) + " Space")) << button << int(Qt::Key_Space);
    }
  }
  void keysPressTheFocusedButton() {
    QFETCH(QString, button);
    QFETCH(int, key);
    OpenWindow();
    // Only a visible and enabled button can take the focus, so its page is brought up first.
    // Finished needs a real run, as a test run leaves it disabled; Cancel and Next are on the
    // first page.
    if (button == "btnBack" || button == "btnClean") Click("btnNext");
    if (button == "btnBack2" || button == "btnFinished") Run(false);
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_));
    auto& pressed = Get<QPushButton>(qPrintable(button));
    pressed.setFocus();
    QCOMPARE(QApplication::focusWidget(), &pressed);

    // Made after the clicks that led to the page, so it counts only the one from the key.
    QSignalSpy clicks(&pressed, &QPushButton::clicked);
    QTest::keyClick(&pressed, Qt::Key(key));
    QCOMPARE(clicks.count(), 1);
  }

  void closingEndsTheProgram_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("way");
    QTest::newRow("Cancel on Select") << "Select" << "btnCancel";
    QTest::newRow("Finished on Clean") << "Clean" << "btnFinished";
    QTest::newRow("close box on Select") << "Select" << "close box";
    QTest::newRow("close box on Confirm") << "Confirm" << "close box";
    QTest::newRow("close box on Clean") << "Clean" << "close box";
  }
  void closingEndsTheProgram() {
    QFETCH(QString, page);
    QFETCH(QString, way);
    OpenWindow();
    if (page == "Confirm") Click("btnNext");
    // A real run, because Finished stays disabled after a test run and could not close the window.
    if (page == "Clean") Run(false);
    QCOMPARE(Page(), page);

    QVERIFY(EndsEventLoop([&] {
      if (way == "close box") {
        // What the window system sends when the close box is clicked.
        QCloseEvent close;
        // Sent to the native window's QWindow, so the event takes the way a real click on the
        // close box takes to reach the widget, which calling close() would skip.
        QApplication::sendEvent(window_->windowHandle(), &close);
      } else {
        Click(qPrintable(way));
      }
    }));
    // The window may be deleted only once control is back in the event loop, so this keeps
    // handling events until the QPointer is null.
    QTRY_VERIFY(window_.isNull());  // freed on closing
  }
};

// The test class is declared in a .cpp file, so the code that moc makes for its Q_OBJECT has to be
// included here, after the class.
WIZARD_TEST_MAIN(WindowFlowTest)
#include "WindowFlowTest.moc"
