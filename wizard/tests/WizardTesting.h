// What the wizard's tests share: the offscreen start of a Qt test program, a
// throwaway demo prefix, a closer of message boxes, a check that the event
// loop ends, and the window's controls by their names.
#ifndef QUOREL_WIZARD_TESTS_WIZARD_TESTING_H_
#define QUOREL_WIZARD_TESTS_WIZARD_TESTING_H_

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "support/DemoMachines.h"
#include "support/TempFolder.h"

// A Qt test program's main() that runs TestClass on the offscreen platform.
// The platform is chosen here, not in the test's environment, so that running
// the program by hand needs no display either.
#define WIZARD_TEST_MAIN(TestClass)          \
  int main(int argc, char* argv[]) {         \
    qputenv("QT_QPA_PLATFORM", "offscreen"); \
    QApplication application(argc, argv);    \
    TestClass test;                          \
    return QTest::qExec(&test, argc, argv);  \
  }

// The demo prefix (scripts/make-demo-prefix) in a temporary folder, removed
// with this object.
class DemoPrefix {
 public:
  DemoPrefix() : folder_(temporary_.Folder() / "demo") { MakeDemoPrefix(folder_); }

  const std::filesystem::path& Folder() const { return folder_; }

 private:
  TempPrefix temporary_;
  std::filesystem::path folder_;
};

// Closes every modal message box that opens while it lives, after noting its
// text and the format it is shown in, so that no test waits for a user.
class MessageBoxCloser {
 public:
  MessageBoxCloser();

  const QStringList& Texts() const { return texts_; }
  const QList<Qt::TextFormat>& Formats() const { return formats_; }

 private:
  QTimer timer_;
  QStringList texts_;
  QList<Qt::TextFormat> formats_;
};

// Runs the event loop with `action` queued and tells whether the loop ended
// by itself, as it does when the program's last window closes. A loop still
// running after kHangGuardMilliseconds is ended, and counts as not ended.
bool EndsEventLoop(const std::function<void()>& action);

// How long a test waits before it takes a program's event loop for hung:
// long, as a loaded machine can make a run of the demo prefix take seconds.
inline constexpr int kHangGuardMilliseconds = 60000;

// The child of `window` named `name`; aborts the test program if there is
// none, since then the window is not the one the tests know.
template <class Control>
Control& Child(QWidget& window, const char* name) {
  auto* control = window.findChild<Control*>(name);
  if (control == nullptr)
    qFatal("The window has no %s named %s",
           Control::staticMetaObject.className(), name);
  return *control;
}

#endif  // QUOREL_WIZARD_TESTS_WIZARD_TESTING_H_
