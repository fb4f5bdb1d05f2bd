// What the wizard's tests share: the offscreen start of a Qt test program, a
// throwaway demo prefix, a closer of message boxes, and access to the
// window's controls by their names.
#ifndef QUOREL_WIZARD_TESTS_WIZARD_TESTING_H_
#define QUOREL_WIZARD_TESTS_WIZARD_TESTING_H_

#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

// A Qt test program's main() that runs TestClass on the offscreen platform.
// The platform is set here, not in the test's environment, so that running
// the program by hand needs no display either.
#define WIZARD_TEST_MAIN(TestClass)                 \
  int main(int argc, char* argv[]) {                \
    qputenv("QT_QPA_PLATFORM", "offscreen");        \
    QApplication application(argc, argv);           \
    TestClass test;                                 \
    return QTest::qExec(&test, argc, argv);         \
  }

// A prefix made by scripts/make-demo-prefix in a temporary folder, removed
// with this object. Aborts the test program when the script fails.
class DemoPrefix {
 public:
  DemoPrefix();

  const std::string& Folder() const { return folder_; }
  // A path inside the prefix, such as "drive_c/Program Files/Quorel".
  std::string Path(const std::string& inside) const;
  // Appends Wine registry text to a hive file, "user.reg" or "system.reg"; a
  // later block for a key overrides the values of an earlier one.
  void AppendToHive(const std::string& hiveFile, const std::string& text) const;
  // The bytes of a file inside the prefix.
  QByteArray Contents(const std::string& inside) const;

 private:
  QTemporaryDir temporary_;
  std::string folder_;
};

// Closes every modal message box that opens while it lives, after noting its
// text, so that no test waits for a user.
class MessageBoxCloser {
 public:
  MessageBoxCloser();

  const QStringList& Texts() const { return texts_; }

 private:
  QTimer timer_;
  QStringList texts_;
};

// Runs the event loop with `action` queued and tells whether the loop ended
// by itself, as it does when the program's last window closes. A loop still
// running after some seconds is ended, and counts as not ended.
bool EndsEventLoop(const std::function<void()>& action);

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
