// quorel-cleanup-pictures PREFIX FOLDER: pictures of the wizard's three pages,
// taken from the real window on the prefix in PREFIX, without a display:
// FOLDER/wizard-select.png, wizard-confirm.png and wizard-clean.png. The
// Clean page shows a test run, so the prefix stays as it was.
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <cstdio>
#include <exception>

#include "wizard/QuoCleanupForm.h"
#include "wine/WinePrefix.h"

namespace {

void Save(QWidget& window, const QDir& folder, const QString& name) {
  const QString path = folder.filePath(name);
  if (!window.grab().save(path))
    throw std::runtime_error("cannot write " + path.toStdString());
}

void Click(QWidget& window, const char* button) {
  window.findChild<QPushButton*>(button)->click();
}

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: quorel-cleanup-pictures PREFIX FOLDER\n");
    return 2;
  }
  try {
    WinePrefix prefix(argv[1]);
    const QDir folder(QString::fromLocal8Bit(argv[2]));
    TfrmQuoCleanup window(prefix, ThisProcessEnvironment());
    window.show();
    Save(window, folder, "wizard-select.png");
    Click(window, "btnNext");
    Save(window, folder, "wizard-confirm.png");
    Click(window, "btnClean");
    Save(window, folder, "wizard-clean.png");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quorel-cleanup-pictures: %s\n", error.what());
    return 1;
  }
  return 0;
}
