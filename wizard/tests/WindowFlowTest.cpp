// The window driven as a user drives it, on a demo prefix: the pages and their
// texts, test and real runs with their reports, errors, and the ways out.
#include <QCheckBox>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolTip>
#include <filesystem>
#include <memory>

#include "PrefixCleanup.h"
#include "QuoCleanupForm.h"
#include "WizardTesting.h"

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

// Fails the test on any error the engine shows.
class NoErrors : public ErrorDisplay {
 public:
  void ShowError(const std::string& message) override { QFAIL(message.c_str()); }
};

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace

class WindowFlowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<DemoPrefix> demo_;
  std::unique_ptr<WinePrefix> prefix_;
  QPointer<TfrmQuoCleanup> window_;

  // Opens the window on the demo prefix as it stands now.
  void OpenWindow() {
    prefix_ = std::make_unique<WinePrefix>(demo_->Folder());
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
    const QByteArray userHive = demo_->Contents("user.reg");
    const QByteArray systemHive = demo_->Contents("system.reg");
    Run(true);

    QCOMPARE(Page(), "Clean");
    QVERIFY(Get<QPushButton>("btnBack2").isEnabled());
    QVERIFY(!Get<QPushButton>("btnFinished").isEnabled());
    // The memo holds the engine's report of a test run, line for line.
    ReportLines report;
    NoErrors noErrors;
    RunCleanup(*prefix_, report, noErrors, true);
    QStringList expected;
    for (const std::string& line : report.Lines())
      expected << QString::fromStdU16String(prefix_->machine().codePage.ToUtf16(line));
    QCOMPARE(MemoLines(), expected);
    QCOMPARE(expected.value(1),
             "Test only. No registry entries or files will be deleted.");
    // The newest line is in view.
    auto& memo = Get<QPlainTextEdit>("Memo1");
    QVERIFY(memo.verticalScrollBar()->maximum() > 0);
    QCOMPARE(memo.verticalScrollBar()->value(),
             memo.verticalScrollBar()->maximum());
    QCOMPARE(memo.horizontalScrollBar()->value(), 0);
    // Nothing changed.
    QCOMPARE(demo_->Contents("user.reg"), userHive);
    QCOMPARE(demo_->Contents("system.reg"), systemHive);
    QVERIFY(Exists(demo_->Path("drive_c/Program Files/Quorel/Quorel.exe")));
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

    QVERIFY(!Exists(demo_->Path("drive_c/Program Files/Quorel")));
    WinePrefix reloaded(demo_->Folder());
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
    demo_->AppendToHive("user.reg",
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

  // A device description stored as a number stops the device scan with an
  // error box; the rest of the run goes on.
  void deviceScanErrorIsShownAndTheRunGoesOn() {
    demo_->AppendToHive(
        "system.reg",
        "\n[Enum\\\\Root\\\\Modem\\\\0003]\n\"DeviceDesc\"=dword:00000001\n");
    OpenWindow();
    MessageBoxCloser boxes;
    Run(true);
    QCOMPARE(boxes.Texts().size(), 1);
    QVERIFY2(boxes.Texts().first().contains("'DeviceDesc'"),
             qPrintable(boxes.Texts().first()));
    QVERIFY(Get<QPushButton>("btnBack2").isEnabled());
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
