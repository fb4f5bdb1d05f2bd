#include "wizard/ProgramEntry.h"

#include <QApplication>
#include <QPointer>
#include <exception>
#include <memory>

#include "wizard/MessageBoxErrorDisplay.h"
#include "PlatformError.h"
#include "wizard/QuoCleanupForm.h"

namespace {

// The installation the user means, or null once the user has been told that
// it cannot be cleaned.
std::unique_ptr<Installation> Open(const RunRequest& request) {
  try {
    return OpenInstallation(request);
  } catch (const PlatformError& error) {
    const QString how =
        request.driveFolder.empty()
            ? "To clean the Wine prefix in another folder, start the "
              "program with WINEPREFIX set to that folder:\n"
              "WINEPREFIX=/path/to/prefix quorel-cleanup"
            : "To clean another Windows 9x drive, name its folder:\n"
              "quorel-cleanup --drive /path/to/drive\n"
              "('quorel-cleanup --help' tells how to mount a disk image.)";
    MessageBoxErrorDisplay::Show(
        nullptr, QString("Cannot clean %1:\n%2\n\n%3")
                     .arg(QString::fromStdString(InstallationName(request)),
                          QString::fromUtf8(error.what()), how));
    return nullptr;
  }
}

}  // namespace

int RunProgram(const RunRequest& request) {
  try {
    std::unique_ptr<Installation> installation = Open(request);
    if (installation == nullptr) return 0;
    QPointer<TfrmQuoCleanup> window = new TfrmQuoCleanup(*installation);
    window->show();
    QApplication::exec();
    // Closing frees the window; should the loop end otherwise, it must still
    // go before the installation it works on.
    delete window;
  } catch (const std::exception& error) {
    MessageBoxErrorDisplay::Show(nullptr, QString::fromUtf8(error.what()));
  }
  return 0;
}
