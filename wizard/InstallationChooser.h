// InstallationChooser is the dialog in which the user picks the installation
// to clean when the wizard starts without a folder: the installations found,
// each with its name, kind, folder and the traces a test run found ("cannot
// be cleaned", with the reason as a tip, for one that could not be opened,
// which cannot be picked); "Other folder..." to pick any folder, a Wine prefix
// or a mounted Windows 9x drive, with the desktop's folder dialog, and "Disk
// image..." to pick a virtual machine's disk image, whose installation is
// then counted and added to the list; OK and Cancel. The
// installation with the most traces is selected at the start; a double click
// picks one.
#ifndef QUOREL_WIZARD_INSTALLATION_CHOOSER_H_
#define QUOREL_WIZARD_INSTALLATION_CHOOSER_H_

#include <QDialog>
#include <vector>

#include "finding/InstallationFinder.h"

class QDialogButtonBox;
class QTreeWidget;

class InstallationChooser : public QDialog {
  Q_OBJECT

 public:
  // `found`: counted (see CountTraces); the folders the user adds are
  // counted for the user `environment` describes.
  InstallationChooser(std::vector<FoundInstallation> found, const Environment& environment,
                      QWidget* parent = nullptr);

  // The installation selected; null when none is.
  const FoundInstallation* Chosen() const;
  // What the list holds, with the folders the user added.
  const std::vector<FoundInstallation>& Found() const { return found_; }

 private slots:
  void ChooseOtherFolder();
  void ChooseDiskImage();
  void SelectionChanged();

 private:
  void AddRow(const FoundInstallation& installation);
  // Counts the installations the user named and adds them to the list.
  void Add(std::vector<FoundInstallation> added);

  const Environment environment_;
  std::vector<FoundInstallation> found_;
  QTreeWidget* list_;
  QDialogButtonBox* buttons_;
};

#endif  // QUOREL_WIZARD_INSTALLATION_CHOOSER_H_
