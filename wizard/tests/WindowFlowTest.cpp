// The window driven as a user drives it, on a demo prefix: the pages and their
// texts, test and real runs with their reports, errors, and the ways out.
#include <QCheckBox>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolTip>
#include <QStandardPaths>
#include <filesystem>
#include <memory>

#include "ErrorRecorder.h"
#include "ReportLines.h"
#include "RunCleanup.h"
#include "QuoCleanupForm.h"
#include "wine/WinePrefix.h"
#include "WizardTesting.h"

namespace fs = std::filesystem;

namespace {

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
    Run({"-p"});
  }
  ~WineServerRunning() {
    Run({"-k"});
    Run({"-w"});
  }

 private:
  void Run(const QStringList& arguments) {
    QProcess wineserver;
    wineserver.setProcessEnvironment(environment_);
    wineserver.setStandardOutputFile(QProcess::nullDevice());
    wineserver.setStandardErrorFile(QProcess::nullDevice());
    wineserver.start("wineserver", arguments);
    wineserver.waitForFinished(-1);
  }

  QProcessEnvironment environment_ = QProcessEnvironment::systemEnvironment();
};

}  // namespace

class WindowFlowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<DemoPrefix> demo_;
  fs::path folder_;
  std::unique_ptr<WinePrefix> prefix_;
  QPointer<TfrmQuoCleanup> window_;

  // Opens the window on the demo prefix as it stands now.
  void OpenWindow() {
    prefix_ = std::make_unique<WinePrefix>(folder_.string());
    window_ = new TfrmQuoCleanup(*prefix_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
  }

  template <class Control>
  Control& Get(const char* name) { return Child<Control>(*window_, name); }
  void Click(const char* button) {
    QTest::mouseClick(&Get<QPushButton>(button), Qt::LeftButton);
  }
  void SetTestOnly(bool testOnly) {
    auto& box = Get<QCheckBox>("cbTest");
    if (box.isChecked() != testOnly) QTest::mouseClick(&box, Qt::LeftButton);
    QCOMPARE(box.isChecked(), testOnly);
  }
  // From the Select page through Confirm to the end of a run.
  void Run(bool testOnly) {
    SetTestOnly(testOnly);
    Click("btnNext");
    Click("btnClean");
  }
  QString Page() {
    return Get<QStackedWidget>("Note1").currentWidget()->objectName();
  }
  QStringList MemoLines() {
    return Get<QPlainTextEdit>("Memo1").toPlainText().split('\n');
  }

 private slots:
  void init() {
    QTest::failOnWarning(QRegularExpression("QObject::connect"));
    demo_ = std::make_unique<DemoPrefix>();
    folder_ = demo_->Folder();
  }

  void cleanup() {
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
    QVERIFY(QTest::qWaitForWindowActive(window_));
    QCOMPARE(QApplication::focusWidget(), &Get<QPushButton>("btnCancel"));

    const QPoint inside = box.rect().center();
    QHelpEvent hover(QEvent::ToolTip, inside, box.mapToGlobal(inside));
    QApplication::sendEvent(&box, &hover);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), kTestHint);
    QToolTip::hideText();
  }

  void nextConfirmsOrWarns_data() {
    QTest::addColumn<bool>("testOnly");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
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
    const FolderSnapshot before = Snapshot(folder_);
    Run(true);

    QCOMPARE(Page(), "Clean");
    QVERIFY(Get<QPushButton>("btnBack2").isEnabled());
    QVERIFY(!Get<QPushButton>("btnFinished").isEnabled());
    QCOMPARE(MemoLines(), ToQt(ReadLines(fs::path(SOURCE_DIR) /
                                         "tests/data/demo-test-run.txt")));
    // The newest line is in view.
    auto& memo = Get<QPlainTextEdit>("Memo1");
    QVERIFY(memo.verticalScrollBar()->maximum() > 0);
    QCOMPARE(memo.verticalScrollBar()->value(),
             memo.verticalScrollBar()->maximum());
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
    WinePrefix reloaded(folder_.string());
    Registry& registry = reloaded.machine().registry;
    QVERIFY(registry.Find(registry.CurrentUser(), u"Software\\Quorel") == nullptr);
  }

  // Reading the installation's folder fails when "Path" is a number.
  void errorEndingTheRunIsShownAndKeepsTheWayBackClosed_data() {
    QTest::addColumn<bool>("testOnly");
    QTest::newRow("test run") << true;
    QTest::newRow("real run") << false;
  }
  void errorEndingTheRunIsShownAndKeepsTheWayBackClosed() {
    QFETCH(bool, testOnly);
    AppendToFile(folder_ / "user.reg",
                 "\n[Software\\\\QuorelApp1]\n\"Path\"=dword:00000001\n");
    OpenWindow();
    MessageBoxCloser boxes;
    Run(testOnly);
    QCOMPARE(boxes.Texts().size(), 1);
    QVERIFY2(boxes.Texts().first().contains("'Path'"),
             qPrintable(boxes.Texts().first()));
    QCOMPARE(Page(), "Clean");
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
    RunCleanup(*prefix_, report, engineErrors, true);
    QCOMPARE(boxes.Texts(), ToQt(engineErrors.Messages()));
    QCOMPARE(boxes.Texts().value(0), "Invalid data type for 'DeviceDesc'");
  }

  void realRunRefusedWhileThePrefixIsInUse_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("Wine") << "Wine" << "Wine is running in";
    QTest::newRow("another cleanup") << "cleanup" << "Another cleanup is running";
  }
  void realRunRefusedWhileThePrefixIsInUse() {
    QFETCH(QString, user);
    QFETCH(QString, refusal);
    if (user == "Wine" && QStandardPaths::findExecutable("wineserver").isEmpty())
      QSKIP("Wine is not installed");
    OpenWindow();
    std::unique_ptr<WineServerRunning> wine;
    std::unique_ptr<WinePrefix> otherCleanup;
    if (user == "Wine") {
      wine = std::make_unique<WineServerRunning>(folder_);
    } else {
      otherCleanup = std::make_unique<WinePrefix>(folder_.string());
      otherCleanup->ClaimForRealRun();
    }
    const FolderSnapshot before = Snapshot(folder_);

    MessageBoxCloser boxes;
    Run(false);
    QCOMPARE(boxes.Texts().size(), 1);
    QVERIFY2(boxes.Texts().first().contains(refusal),
             qPrintable(boxes.Texts().first()));
    QVERIFY(!Get<QPushButton>("btnBack2").isEnabled());
    QVERIFY(!Get<QPushButton>("btnFinished").isEnabled());
    QVERIFY(Get<QPlainTextEdit>("Memo1").toPlainText().isEmpty());
    QVERIFY(Snapshot(folder_) == before);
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
    if (page == "Clean") Run(false);
    QCOMPARE(Page(), page);

    QVERIFY(EndsEventLoop([&] {
      if (way == "close box") {
        // What the window system sends when the close box is clicked.
        QCloseEvent close;
        QApplication::sendEvent(window_->windowHandle(), &close);
      } else {
        Click(qPrintable(way));
      }
    }));
    QTRY_VERIFY(window_.isNull());  // freed on closing
  }
};

WIZARD_TEST_MAIN(WindowFlowTest)
#include "WindowFlowTest.moc"
