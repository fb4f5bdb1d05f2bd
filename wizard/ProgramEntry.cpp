#include "ProgramEntry.h"

#include <QApplication>
#include <QPointer>
#include <exception>
#include <memory>

#include "MessageBoxErrorDisplay.h"
#include "PlatformError.h"
#include "QuoCleanupForm.h"
#include "wine/WinePrefix.h"

namespace {

// The prefix the user means, or null once the user has been told that it
// holds no installation.
std::unique_ptr<WinePrefix> OpenDefaultPrefix() {
  const std::string folder = WinePrefix::DefaultFolder();
  try {
    return std::make_unique<WinePrefix>(folder);
  } catch (const PlatformError& error) {
    MessageBoxErrorDisplay::Show(
        nullptr,
        QString("Cannot clean the Wine prefix in %1:\n%2\n\n"
                "To clean the Wine prefix in another folder, start the "
                "program with WINEPREFIX set to that folder:\n"
                "WINEPREFIX=/path/to/prefix quorel-cleanup")
            .arg(QString::fromStdString(folder),
                 QString::fromUtf8(error.what())));
    return nullptr;
  }
}

}  // namespace

int RunProgram() {
  try {
    std::unique_ptr<WinePrefix> prefix = OpenDefaultPrefix();
    if (prefix == nullptr) return 0;
    QPointer<TfrmQuoCleanup> window = new TfrmQuoCleanup(*prefix);
    window->show();
    QApplication::exec();
    // Closing frees the window; should the loop end otherwise, it must still
    // go before the prefix it works on.
    delete window;
  } catch (const std::exception& error) {
    MessageBoxErrorDisplay::Show(nullptr, QString::fromUtf8(error.what()));
  }
  return 0;
}
