#include "wizard/ProgramEntry.h"

#include <QApplication>
#include <QPointer>
#include <exception>
#include <memory>

#include "finding/InstallationFinder.h"
#include "running/TraceCount.h"
#include "wizard/InstallationChooser.h"
#include "wizard/MessageBoxErrorDisplay.h"
#include "PlatformError.h"
#include "wizard/QuoCleanupForm.h"

namespace {

// The installation the request names, or null once the user has been told
// that it cannot be cleaned, and `how` to choose another.
std::unique_ptr<Installation> Open(const MachineAddress& request, const QString& how,
                                   const Environment& environment) {
  try {
    return OpenInstallation(request, environment);
  } catch (const PlatformError& error) {
    MessageBoxErrorDisplay::Show(
        nullptr, QString("Cannot clean %1:\n%2\n\n%3")
                     .arg(QString::fromStdString(InstallationName(request)),
                          QString::fromUtf8(error.what()), how));
    return nullptr;
  }
}

// What the command line named, where the user has no choice to go back to.
std::unique_ptr<Installation> OpenNamed(const MachineAddress& request, const Environment& environment) {
  return Open(request, KindOf(request).howToNameAnother, environment);
}

constexpr char kChooseAnother[] = "Choose another installation, or its folder with 'Other folder...'.";

struct Chosen {
  std::unique_ptr<Installation> installation;
  QString name;  // as the window's title shows it
};

QString ChosenName(const FoundInstallation& found) {
  return QString("%1 (%2)").arg(QString::fromStdString(found.name),
                                QString::fromStdString(KindLabel(found.kind)));
}

// The installation the user means when the command line names none: the one
// found that holds traces when there is exactly one, else the one picked in
// the chooser; none when the user cancelled.
Chosen Choose(const Environment& environment) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::vector<FoundInstallation> found = FindInstallations({environment});
  CountTraces(found, environment);
  QApplication::restoreOverrideCursor();

  std::vector<const FoundInstallation*> withTraces;
  for (const FoundInstallation& installation : found)
    if (installation.traces.value_or(0) > 0) withTraces.push_back(&installation);
  if (withTraces.size() == 1) {
    const FoundInstallation& only = *withTraces.front();
    if (auto installation = Open(only.request, kChooseAnother, environment))
      return {std::move(installation), ChosenName(only)};
  }
  for (;;) {
    InstallationChooser chooser(std::move(found), environment);
    if (chooser.exec() != QDialog::Accepted || chooser.Chosen() == nullptr) return {};
    const FoundInstallation chosen = *chooser.Chosen();
    found = chooser.Found();
    // It may have changed since it was counted.
    if (auto installation = Open(chosen.request, kChooseAnother, environment))
      return {std::move(installation), ChosenName(chosen)};
  }
}

}  // namespace

int RunProgram(const RunRequest& request, const Environment& environment) {
  try {
    Chosen chosen;
    if (request.kind != nullptr)
      chosen = {OpenNamed(request, environment), QString::fromStdString(InstallationFolder(request))};
    else
      chosen = Choose(environment);
    if (chosen.installation == nullptr) return 0;
    QPointer<TfrmQuoCleanup> window = new TfrmQuoCleanup(*chosen.installation, environment);
    window->setWindowTitle(window->windowTitle() + " - " + chosen.name);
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
