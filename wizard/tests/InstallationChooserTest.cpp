// The wizard started without a folder, in a home of its own: it offers the
// installations of the prefix managers in the chooser and cleans the one
// chosen, opens the only one with traces at once, lets the user pick any
// other folder, and comes back to the chooser when the one picked cannot be
// opened.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <deque>
#include <filesystem>

#include "WizardTesting.h"
#include "running/TraceCount.h"
#include "support/FolderSnapshot.h"
#include "wizard/InstallationChooser.h"
#include "wizard/ProgramEntry.h"
#include "wizard/QuoCleanupForm.h"

namespace fs = std::filesystem;

namespace {

template <class Window>
Window* Shown() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* window = qobject_cast<Window*>(widget);
    if (window != nullptr && window->isVisible()) return window;
  }
  return nullptr;
}

// What a user does while the program runs, step by step: each step is tried
// every few milliseconds until it says it is done (its window has shown).
class UserSteps {
 public:
  explicit UserSteps(std::deque<std::function<bool()>> steps) : steps_(std::move(steps)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (!steps_.empty() && steps_.front()()) steps_.pop_front();
    });
    timer_.start(10);
  }
  bool AllDone() const { return steps_.empty(); }

 private:
  std::deque<std::function<bool()>> steps_;
  QTimer timer_;
};

// Runs the program without a folder; a program still running after some
// seconds is ended (every event loop at once), and counts as failed.
int RunWithoutFolder() {
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  guard.start(kHangGuardMilliseconds);
  return RunProgram(RunRequest{}, ThisProcessEnvironment());
}

QTreeWidget& List(InstallationChooser& chooser) { return Child<QTreeWidget>(chooser, "installations"); }
QPushButton& Ok(InstallationChooser& chooser) {
  return *Child<QDialogButtonBox>(chooser, "buttons").button(QDialogButtonBox::Ok);
}
QStringList Row(InstallationChooser& chooser, int row) {
  QTreeWidgetItem* item = List(chooser).topLevelItem(row);
  return {item->text(0), item->text(1), item->text(2), item->text(3)};
}
void ClickRow(InstallationChooser& chooser, int row) {
  QTreeWidget& list = List(chooser);
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                    list.visualItemRect(list.topLevelItem(row)).center());
}
void Click(QWidget& window, const char* button) {
  QTest::mouseClick(&Child<QPushButton>(window, button), Qt::LeftButton);
}

// A step: once the wizard window shows, notes its title and cancels.
std::function<bool()> CancelWizard(QString& title) {
  return [&title] {
    TfrmQuoCleanup* window = Shown<TfrmQuoCleanup>();
    if (window == nullptr) return false;
    title = window->windowTitle();
    Click(*window, "btnCancel");
    return true;
  };
}

}  // namespace

class InstallationChooserTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TempFolder> home_;
  std::vector<std::pair<QByteArray, QByteArray>> saved_;
  const char* variables_[4] = {"HOME", "WINEPREFIX", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};

  fs::path Home(const std::string& path) const { return home_->Folder() / path; }
  QString HomeText(const std::string& path) const { return QString::fromStdString(Home(path).string()); }

  // Back in the user's home after making demo prefixes, whose menu entries
  // are in homes of their own.
  void BackHome() { qputenv("HOME", QFile::encodeName(QString::fromStdString(home_->Folder().string()))); }

  // A prefix as Wine makes it, without traces.
  void AddFreshPrefix(const std::string& path) {
    for (const char* hive : {"system.reg", "user.reg"})
      home_->AddFile(path + "/" + hive, ReadFile(std::string(TEST_DATA_DIR) + "/wine-prefix/" + hive));
    home_->AddFolder(path + "/drive_c");
  }

  // A Bottles bottle, a Lutris game's prefix and a Steam game's, each with
  // the demo's traces; a winetricks prefix without traces and one that
  // cannot be read; no ~/.wine.
  void MakeManagersHome() {
    MakeDemoPrefix(Home(".local/share/bottles/bottles/Office"));
    MakeDemoPrefix(Home("Games/quorel-phone"));
    home_->AddFile(".config/lutris/games/quorel-phone-1700000000.yml",
                   "game:\n  prefix: " + Home("Games/quorel-phone").string() + "\n");
    MakeDemoPrefix(Home(".local/share/Steam/steamapps/compatdata/220/pfx"));
    AddFreshPrefix(".local/share/wineprefixes/fresh");
    home_->AddFile(".local/share/wineprefixes/unreadable/system.reg", "not a hive\n");
    BackHome();
    home_->AddFile(".local/share/wineprefixes/unreadable/user.reg", "not a hive\n");
    home_->AddFolder(".local/share/wineprefixes/unreadable/drive_c");
  }

  static size_t TracesIn(const fs::path& folder) {
    std::vector<FoundInstallation> found = InstallationsIn(folder.string());
    CountTraces(found, ThisProcessEnvironment());
    return found.at(0).traces.value();
  }

 private slots:
  void init() {
    saved_.clear();
    for (const char* name : variables_) saved_.emplace_back(name, qgetenv(name));
    home_ = std::make_unique<TempFolder>();
    BackHome();
    for (const char* name : {"WINEPREFIX", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) qunsetenv(name);
  }
  void cleanup() {
    for (const auto& [name, value] : saved_)
      if (value.isNull())
        qunsetenv(name);
      else
        qputenv(name, value);
    home_.reset();
  }

  // The "Done when" of the chooser: a home with a bottle, a Lutris game and
  // a Steam game; the user picks the Lutris game and cleans it for real.
  void offersTheFoundAndCleansTheOneChosen() {
    MakeManagersHome();
    const FolderSnapshot office = Snapshot(Home(".local/share/bottles/bottles/Office"));
    const FolderSnapshot steam = Snapshot(Home(".local/share/Steam"));
    QString title;
    UserSteps user({
        [&] {
          InstallationChooser* chooser = Shown<InstallationChooser>();
          if (chooser == nullptr) return false;
          QTreeWidget& list = List(*chooser);
          [&] {
            QCOMPARE(list.topLevelItemCount(), 5);
            QCOMPARE(Row(*chooser, 0), QStringList({"Office", "Bottles", "56",
                                                    HomeText(".local/share/bottles/bottles/Office")}));
            QCOMPARE(Row(*chooser, 1),
                     QStringList({"quorel-phone", "Lutris", "56", HomeText("Games/quorel-phone")}));
            QCOMPARE(Row(*chooser, 2),
                     QStringList({"Steam app 220", "Steam (Proton)", "56",
                                  HomeText(".local/share/Steam/steamapps/compatdata/220/pfx")}));
            QCOMPARE(Row(*chooser, 3), QStringList({"fresh", "winetricks", "0",
                                                    HomeText(".local/share/wineprefixes/fresh")}));
            QCOMPARE(Row(*chooser, 4).mid(0, 3), QStringList({"unreadable", "winetricks", "cannot be cleaned"}));
            // The one that cannot be cleaned says why, and cannot be picked.
            QVERIFY(list.topLevelItem(4)->toolTip(2).contains("system.reg"));
            QVERIFY(!(list.topLevelItem(4)->flags() & Qt::ItemIsSelectable));
            QCOMPARE(list.currentItem(), list.topLevelItem(0));
          }();
          ClickRow(*chooser, 4);
          [&] {
            QVERIFY2(chooser->Chosen() == nullptr || chooser->Chosen()->name != "unreadable",
                     "a row that cannot be cleaned was picked");
            ClickRow(*chooser, 1);
            QVERIFY(chooser->Chosen() != nullptr);
            QCOMPARE(chooser->Chosen()->name, std::string("quorel-phone"));
          }();
          QTest::mouseClick(&Ok(*chooser), Qt::LeftButton);
          return true;
        },
        [&] {
          TfrmQuoCleanup* window = Shown<TfrmQuoCleanup>();
          if (window == nullptr) return false;
          title = window->windowTitle();
          Child<QCheckBox>(*window, "cbTest").setChecked(false);
          Click(*window, "btnNext");
          Click(*window, "btnClean");
          Click(*window, "btnFinished");
          return true;
        },
    });
    QCOMPARE(RunWithoutFolder(), 0);
    QVERIFY(user.AllDone());
    QCOMPARE(title, "Quorel Clean Up Utility - quorel-phone (Lutris)");
    QCOMPARE(TracesIn(Home("Games/quorel-phone")), size_t{0});
    QVERIFY(Snapshot(Home(".local/share/bottles/bottles/Office")) == office);
    QVERIFY(Snapshot(Home(".local/share/Steam")) == steam);
  }

  void opensTheOnlyOneWithTracesAtOnce() {
    MakeDemoPrefix(Home(".cxoffice/Quorel"));
    AddFreshPrefix(".wine");
    BackHome();
    bool chooserShown = false;
    QString title;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { chooserShown = chooserShown || Shown<InstallationChooser>(); });
    watch.start(5);
    UserSteps user({CancelWizard(title)});
    QCOMPARE(RunWithoutFolder(), 0);
    QVERIFY(user.AllDone());
    QVERIFY(!chooserShown);
    QCOMPARE(title, "Quorel Clean Up Utility - Quorel (CrossOver)");
  }

  void cancelEndsTheProgram() {
    MakeManagersHome();
    UserSteps user({[&] {
      InstallationChooser* chooser = Shown<InstallationChooser>();
      if (chooser == nullptr) return false;
      QTest::mouseClick(Child<QDialogButtonBox>(*chooser, "buttons").button(QDialogButtonBox::Cancel),
                        Qt::LeftButton);
      return true;
    }});
    QCOMPARE(RunWithoutFolder(), 0);
    QVERIFY(user.AllDone());
    QVERIFY(Shown<TfrmQuoCleanup>() == nullptr);
  }

  // Nothing found: the chooser says so, and the user names a folder with
  // the folder dialog; one that holds no installation is refused.
  void otherFolderWhenNothingIsFound() {
    home_->AddFolder("Documents");
    MakeDemoPrefix(Home("old phone prefix"));
    BackHome();
    MessageBoxCloser boxes;
    auto pickFolder = [](const QString& folder) {
      return [folder] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return false;
        dialog->setDirectory(folder);
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, protected there
        return true;
      };
    };
    auto clickOther = [] {
      InstallationChooser* chooser = Shown<InstallationChooser>();
      if (chooser == nullptr || QApplication::activeModalWidget() != chooser) return false;
      // The file dialog is modal: the click returns once it closed.
      QTimer::singleShot(0, [chooser] { Click(*chooser, "btnOtherFolder"); });
      return true;
    };
    QString title;
    UserSteps user({
        [&] {
          InstallationChooser* chooser = Shown<InstallationChooser>();
          if (chooser == nullptr) return false;
          [&] {
            QCOMPARE(List(*chooser).topLevelItemCount(), 0);
            QVERIFY(Child<QLabel>(*chooser, "lbChoose").text().startsWith("No Wine prefix or Windows 9x drive was found"));
            QVERIFY(!Ok(*chooser).isEnabled());
          }();
          return true;
        },
        clickOther,
        pickFolder(HomeText("Documents")),
        [&] { return !boxes.Texts().isEmpty(); },
        clickOther,
        pickFolder(HomeText("old phone prefix")),
        [&] {
          InstallationChooser* chooser = Shown<InstallationChooser>();
          if (chooser == nullptr || List(*chooser).topLevelItemCount() == 0) return false;
          [&] {
            QCOMPARE(List(*chooser).topLevelItemCount(), 1);
            QCOMPARE(Row(*chooser, 0), QStringList({"old phone prefix", "Wine", "56", HomeText("old phone prefix")}));
            QVERIFY(Ok(*chooser).isEnabled());
          }();
          QTest::mouseClick(&Ok(*chooser), Qt::LeftButton);
          return true;
        },
        CancelWizard(title),
    });
    QCOMPARE(RunWithoutFolder(), 0);
    QVERIFY(user.AllDone());
    QCOMPARE(boxes.Texts().size(), 1);
    QVERIFY2(boxes.Texts()[0].startsWith(HomeText("Documents") + " holds no Wine prefix"),
             qPrintable(boxes.Texts()[0]));
    QCOMPARE(title, "Quorel Clean Up Utility - old phone prefix (Wine)");
  }

  // The one picked may have gone since it was counted: the user is told,
  // and chooses again.
  void aChoiceThatCannotBeOpenedLeadsBackToTheChooser() {
    MakeManagersHome();
    MessageBoxCloser boxes;
    int choosersShown = 0;
    QPointer<InstallationChooser> last;
    UserSteps user({
        [&] {
          InstallationChooser* chooser = Shown<InstallationChooser>();
          if (chooser == nullptr) return false;
          last = chooser;
          ++choosersShown;
          fs::remove(Home(".local/share/bottles/bottles/Office/system.reg"));
          QTest::mouseClick(&Ok(*chooser), Qt::LeftButton);
          return true;
        },
        [&] {
          InstallationChooser* chooser = Shown<InstallationChooser>();
          if (chooser == nullptr || chooser == last || boxes.Texts().isEmpty()) return false;
          ++choosersShown;
          [&] {
            QCOMPARE(List(*chooser).topLevelItemCount(), 5);
          }();
          QTest::mouseClick(Child<QDialogButtonBox>(*chooser, "buttons").button(QDialogButtonBox::Cancel),
                            Qt::LeftButton);
          return true;
        },
    });
    QCOMPARE(RunWithoutFolder(), 0);
    QVERIFY(user.AllDone());
    QCOMPARE(choosersShown, 2);
    QCOMPARE(boxes.Texts().size(), 1);
    QVERIFY2(boxes.Texts()[0].startsWith("Cannot clean the Wine prefix in " +
                                         HomeText(".local/share/bottles/bottles/Office")),
             qPrintable(boxes.Texts()[0]));
    QVERIFY(boxes.Texts()[0].endsWith("Choose another installation, or its folder with 'Other folder...'."));
  }
};

WIZARD_TEST_MAIN(InstallationChooserTest)
#include "InstallationChooserTest.moc"
