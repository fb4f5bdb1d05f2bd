// The window as designed: places and sizes, fonts and colours, bevels, tab
// order, and room for every text at the sizes the layout gives it.
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <memory>

#include "wizard/QuoCleanupForm.h"
#include "wine/WinePrefix.h"
#include "WizardTesting.h"

// Builds the form anew for each test row on one shared demo prefix, then compares what Qt reports
// for it with literal values. Controls are found by object name, which in the data-driven tests
// comes from the row's tag or from a column. Since init and cleanup run around each row, a page
// switch, a ticked box or a click in one row can't reach the next through the window.
class WindowLayoutTest : public QObject {
  Q_OBJECT

 private:
  // Declared before prefix_ and so destroyed after it: the folder outlives the WinePrefix made
  // from its path.
  DemoPrefix demo_;
  std::unique_ptr<WinePrefix> prefix_;
  QPointer<TfrmQuoCleanup> window_;

  // The window or one of its controls.
  QWidget& Control(const char* name) {
    // findChild searches descendants only, so the window's own name needs this case; any other
    // unknown name aborts in Child.
    if (window_->objectName() == name) return *window_;
    return Child<QWidget>(*window_, name);
  }
  // Switches the stack directly, so no button's click handler runs on the way to the page.
  void ShowPage(const char* name) {
    Child<QStackedWidget>(*window_, "Note1")
        .setCurrentWidget(&Control(name));
  }

 private slots:
  void initTestCase() {
    prefix_ = std::make_unique<WinePrefix>(demo_.Folder().string());
  }

  void init() {
    // A handler bound under a misspelt name only warns while the form is
    // built.
    QTest::failOnWarning(QRegularExpression("QObject::connect"));
    window_ = new TfrmQuoCleanup(*prefix_, ThisProcessEnvironment());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
  }

  // Deleting a null QPointer does nothing, so this also holds if the window is already gone.
  void cleanup() { delete window_; }

  void windowIsAFixedDialogCentredOnTheScreen() {
    QCOMPARE(window_->objectName(), "frmQuoCleanup");
    QCOMPARE(window_->windowTitle(), "Quorel Clean Up Utility");
    QCOMPARE(window_->size(), QSize(490, 268));
    QCOMPARE(window_->minimumSize(), window_->maximumSize());
    const Qt::WindowFlags flags = window_->windowFlags();
    QCOMPARE(window_->windowType(), Qt::Dialog);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint |
                       Qt::WindowMaximizeButtonHint)));
    // The centres are whole pixels, so rounding may put them one apart. The sum of both offsets is
    // limited: (1, 0) passes, (1, 1) gives 2 and fails.
    const QPoint offCentre =
        window_->geometry().center() - window_->screen()->geometry().center();
    QVERIFY2(offCentre.manhattanLength() <= 1,
             qPrintable(QString("%1, %2").arg(offCentre.x()).arg(offCentre.y())));
  }

  // Each rectangle is relative to the control's parent, so the parent is checked too. lbText at
  // (8, 6) in Panel2, itself at (8, 8), lies at (16, 14) on the page.
  void controlsSitWhereDesigned_data() {
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("Note1") << "frmQuoCleanup" << QRect(0, 0, 490, 268);
    QTest::newRow("Panel2") << "Select" << QRect(8, 8, 473, 217);
    QTest::newRow("lbText") << "Panel2" << QRect(8, 6, 457, 203);
    QTest::newRow("Panel3") << "Select" << QRect(8, 232, 313, 25);
    QTest::newRow("cbTest") << "Panel3" << QRect(8, 4, 89, 17);
    QTest::newRow("btnCancel") << "Select" << QRect(328, 232, 75, 25);
    QTest::newRow("btnNext") << "Select" << QRect(408, 232, 75, 25);
    QTest::newRow("lbWarn") << "Confirm" << QRect(8, 8, 473, 217);
    QTest::newRow("btnBack") << "Confirm" << QRect(328, 232, 75, 25);
    QTest::newRow("btnClean") << "Confirm" << QRect(408, 232, 75, 25);
    QTest::newRow("Label5") << "Clean" << QRect(8, 8, 116, 16);
    QTest::newRow("Memo1") << "Clean" << QRect(8, 32, 475, 193);
    QTest::newRow("btnBack2") << "Clean" << QRect(328, 232, 75, 25);
    QTest::newRow("btnFinished") << "Clean" << QRect(408, 232, 75, 25);
  }
  void controlsSitWhereDesigned() {
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QWidget& control = Control(QTest::currentDataTag());
    QCOMPARE(control.parentWidget()->objectName(), parent);
    QCOMPARE(control.geometry(), geometry);
  }

  void pagesAreTheThreeNamedOnes() {
    auto& note = Child<QStackedWidget>(*window_, "Note1");
    QCOMPARE(note.count(), 3);
    QCOMPARE(note.widget(0)->objectName(), "Select");
    QCOMPARE(note.widget(1)->objectName(), "Confirm");
    QCOMPARE(note.widget(2)->objectName(), "Clean");
    // everyTextFits clicks btnNext without choosing a page first, so it relies on the form opening
    // on this one.
    QCOMPARE(note.currentIndex(), 0);
  }

  void fontsAndColours_data() {
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QColor>("colour");
    // Taken from the application's palette, as no window exists yet when the rows are built. Rows
    // with this value expect the default colour; cbTest and lbWarn expect fixed ones.
    const QColor text = QApplication::palette().color(QPalette::WindowText);
    QTest::newRow("frmQuoCleanup") << 11 << false << text;
    QTest::newRow("lbText") << 13 << false << text;
    QTest::newRow("cbTest") << 13 << true << QColor(Qt::black);
    QTest::newRow("btnCancel") << 11 << false << text;
    QTest::newRow("btnNext") << 11 << false << text;
    QTest::newRow("lbWarn") << 13 << true << QColor(Qt::red);
    QTest::newRow("btnBack") << 11 << false << text;
    QTest::newRow("btnClean") << 11 << false << text;
    QTest::newRow("Label5") << 13 << false << text;
    QTest::newRow("Memo1") << 11 << false << text;
    QTest::newRow("btnBack2") << 11 << false << text;
    QTest::newRow("btnFinished") << 11 << false << text;
  }
  void fontsAndColours() {
    QFETCH(int, pixels);
    QFETCH(bool, bold);
    QFETCH(QColor, colour);
    QWidget& control = Control(QTest::currentDataTag());
    // Controls on pages not yet shown may not have been polished, and polishing can still change
    // font and palette.
    control.ensurePolished();
    // QFontInfo describes the font really in use, not the one asked for, so a substitute for a
    // missing font fails here.
    const QFontInfo font(control.font());
    QCOMPARE(font.family(), "Liberation Sans");
    QCOMPARE(font.pixelSize(), pixels);
    QCOMPARE(font.bold(), bold);
    QCOMPARE(control.palette().color(QPalette::WindowText), colour);
  }

  void panelsHaveTheirBevels() {
    // Panel2: outer bevel lowered, inner raised; Panel3: outer lowered only.
    auto& panel2 = Child<QFrame>(*window_, "Panel2");
    QCOMPARE(panel2.frameShape(), QFrame::Box);
    QCOMPARE(panel2.frameShadow(), QFrame::Sunken);
    // A Box frame's width is twice the line width plus the middle line: 2 x 1 + 0 = 2. The Panel
    // frame below counts its line once, giving 1.
    QCOMPARE(panel2.frameWidth(), 2);
    auto& panel3 = Child<QFrame>(*window_, "Panel3");
    QCOMPARE(panel3.frameShape(), QFrame::Panel);
    QCOMPARE(panel3.frameShadow(), QFrame::Sunken);
    QCOMPARE(panel3.frameWidth(), 1);
  }

  void labelsWrapAndTheMemoOnlyShows() {
    for (const char* name : {"lbText", "lbWarn"}) {
      auto& label = Child<QLabel>(*window_, name);
      QVERIFY(label.wordWrap());
      QCOMPARE(label.alignment(), Qt::AlignLeft | Qt::AlignTop);
      // With the default format, Qt would guess from the content whether a text is rich text.
      QCOMPARE(label.textFormat(), Qt::PlainText);
    }
    auto& memo = Child<QPlainTextEdit>(*window_, "Memo1");
    QVERIFY(memo.isReadOnly());
    QCOMPARE(memo.lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(memo.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(memo.toPlainText().isEmpty());
  }

  void tabGoesRoundEachPage_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("Select") << "Select"
                            << QStringList{"btnCancel", "btnNext", "cbTest"};
    QTest::newRow("Confirm") << "Confirm" << QStringList{"btnBack", "btnClean"};
    QTest::newRow("Clean") << "Clean"
                           << QStringList{"btnBack2", "btnFinished", "Memo1"};
  }
  void tabGoesRoundEachPage() {
    QFETCH(QString, page);
    QFETCH(QStringList, order);
    ShowPage(qPrintable(page));
    window_->activateWindow();
    // Only an active window has the keyboard focus, so the setFocus below depends on this wait.
    QVERIFY(QTest::qWaitForWindowActive(window_));
    Control(qPrintable(order.first())).setFocus();
    QStringList visited;
    // Runs one step more than there are controls, to see the focus come back to the start. Select
    // gives btnCancel, btnNext, cbTest, btnCancel. The name is noted before Tab is pressed, so the
    // last press goes unchecked. In the Clean row, Tab must also leave Memo1.
    for (int step = 0; step <= order.size(); ++step) {
      visited << QApplication::focusWidget()->objectName();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(visited, order + QStringList{order.first()});
  }

  // Each text, word-wrapped where the control wraps, needs no more room than
  // the control has for text.
  void everyTextFits_data() {
    // A separate column names the control, since lbWarn and btnClean each appear twice, once for
    // either state of cbTest, and so need tags of their own.
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("testOnly");
    QTest::newRow("lbText") << "lbText" << true;
    QTest::newRow("cbTest") << "cbTest" << true;
    QTest::newRow("btnCancel") << "btnCancel" << true;
    QTest::newRow("btnNext") << "btnNext" << true;
    QTest::newRow("lbWarn confirmation") << "lbWarn" << true;
    QTest::newRow("lbWarn warning") << "lbWarn" << false;
    QTest::newRow("btnBack") << "btnBack" << true;
    QTest::newRow("btnClean &Test Now") << "btnClean" << true;
    QTest::newRow("btnClean Clean Now") << "btnClean" << false;
    QTest::newRow("Label5") << "Label5" << true;
    QTest::newRow("btnBack2") << "btnBack2" << true;
    QTest::newRow("btnFinished") << "btnFinished" << true;
  }
  void everyTextFits() {
    QFETCH(QString, control);
    QFETCH(bool, testOnly);
    // Set before the click, so that btnNext's handler already finds the row's choice.
    Child<QCheckBox>(*window_, "cbTest").setChecked(testOnly);
    QTest::mouseClick(&Child<QPushButton>(*window_, "btnNext"), Qt::LeftButton);

    QWidget& widget = Control(qPrintable(control));
    QRect room;
    QString text;
    int flags = 0;
    if (auto* label = qobject_cast<QLabel*>(&widget)) {
      room = label->contentsRect();
      text = label->text();
      flags = label->alignment() | (label->wordWrap() ? Qt::TextWordWrap : 0);
    } else {
      // The cast is unchecked: a row that names neither a label nor a button would be undefined
      // behaviour here.
      auto& button = static_cast<QAbstractButton&>(widget);
      QStyleOptionButton option;
      option.initFrom(&button);
      option.text = button.text();
      const bool isCheckBox = qobject_cast<QCheckBox*>(&button) != nullptr;
      // The style knows what its bevel or the check box's indicator takes up; only the rest is
      // room for text.
      room = button.style()->subElementRect(
          isCheckBox ? QStyle::SE_CheckBoxContents
                     : QStyle::SE_PushButtonContents,
          &option, &button);
      text = button.text();
      // With the mnemonic flag, the ampersand in "&Test Now" marks a shortcut and takes no width.
      flags = (isCheckBox ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter) |
              Qt::TextShowMnemonic;
    }
    QVERIFY(!text.isEmpty());
    // The result isn't clipped to the room. Wrapped text that is too long grows downwards, and
    // centred text that is too wide sticks out on both sides: 64 pixels in a room of 60 start 2
    // before it, and contains fails.
    const QRect needed = widget.fontMetrics().boundingRect(room, flags, text);
    QVERIFY2(room.contains(needed),
             qPrintable(QString("needs %1 x %2 at %3, %4 in %5 x %6 at %7, %8")
                            .arg(needed.width()).arg(needed.height())
                            .arg(needed.x()).arg(needed.y())
                            .arg(room.width()).arg(room.height())
                            .arg(room.x()).arg(room.y())));
  }
};

WIZARD_TEST_MAIN(WindowLayoutTest)
#include "WindowLayoutTest.moc"
