/*
 * Builds a dialog that lists installations with their trace counts and lets the user pick one or
 * add more. Row i of list_ shows found_[i], and Chosen turns the selected row back into an entry
 * by that index, so the two must grow together and the rows must not be sorted or removed on their
 * own. The two slots for choosing look for installations in what the user named and hand them to
 * Add, which counts and shows them. SelectionChanged keeps OK enabled only while something is
 * chosen.
 */
#include "wizard/InstallationChooser.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "running/TraceCount.h"

namespace {

// The column numbers of the list; their order must match the header labels set in the constructor.
enum Column { kName, kKind, kTraces, kFolder };

QString Traces(const FoundInstallation& installation) {
  return installation.traces ? QString::number(*installation.traces) : "cannot be cleaned";
}

// The row selected at the start: the installation with the most traces, the
// first of them on a tie; -1 when none can be cleaned.
int Preferred(const std::vector<FoundInstallation>& found) {
  // With counts 3, none, 7, 7 best goes from 0 to 2 and stays there, as the last 7 is not greater.
  // A count of 0 still qualifies when nothing better is found.
  int best = -1;
  for (int i = 0; i < static_cast<int>(found.size()); ++i)
    if (found[i].traces && (best < 0 || *found[i].traces > *found[best].traces)) best = i;
  return best;
}

}  // namespace

InstallationChooser::InstallationChooser(std::vector<FoundInstallation> found,
                                         const Environment& environment, QWidget* parent)
    : QDialog(parent), environment_(environment), found_(std::move(found)) {
  setWindowTitle("Quorel Clean Up Utility - Choose the machine to clean");

  // Asks found_, not the parameter `found`, which has been moved from by now.
  auto* intro = new QLabel(
      found_.empty()
          ? "No Wine prefix or Windows 9x drive was found in the usual places.\n"
            "Choose the folder of one with 'Other folder...'."
          : "Choose the Wine prefix or Windows 9x drive to clean. Traces found: what a test "
            "run, which changes nothing, would remove.",
      this);
  intro->setObjectName("lbChoose");
  intro->setWordWrap(true);

  list_ = new QTreeWidget(this);
  list_->setObjectName("installations");
  list_->setRootIsDecorated(false);
  // Folders are long and alike at the start (~/.var/app/...); their ends tell
  // them apart.
  list_->setTextElideMode(Qt::ElideMiddle);
  list_->setHeaderLabels({"Name", "Kind", "Traces found", "Folder"});
  list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  list_->header()->setStretchLastSection(true);
  for (const FoundInstallation& installation : found_) AddRow(installation);

  // Other folder... and Disk image... stand apart from OK and Cancel, under
  // the list they add to.
  auto* other = new QPushButton("&Other folder...", this);
  other->setObjectName("btnOtherFolder");
  // Buttons in a QDialog are auto-default unless told otherwise; without this, Enter could open a
  // file dialog instead of pressing OK.
  other->setAutoDefault(false);
  auto* image = new QPushButton("Disk &image...", this);
  image->setObjectName("btnDiskImage");
  image->setAutoDefault(false);
  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons_->setObjectName("buttons");

  auto* buttonRow = new QHBoxLayout;
  buttonRow->addWidget(other);
  buttonRow->addWidget(image);
  buttonRow->addStretch();
  buttonRow->addWidget(buttons_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addWidget(list_);
  layout->addLayout(buttonRow);
  resize(900, 420);

  connect(other, &QPushButton::clicked, this, &InstallationChooser::ChooseOtherFolder);
  connect(image, &QPushButton::clicked, this, &InstallationChooser::ChooseDiskImage);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(list_, &QTreeWidget::itemSelectionChanged, this, &InstallationChooser::SelectionChanged);
  // A double click does not go through the OK button, so its disabled state is no guard here and
  // the choice is checked again.
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (Chosen() != nullptr) accept();
  });

  // Done after the rows exist and the signals are connected.
  if (const int preferred = Preferred(found_); preferred >= 0)
    list_->setCurrentItem(list_->topLevelItem(preferred));
  // Called directly as well, because no signal comes when nothing was preselected, and OK would
  // stay enabled without a choice.
  SelectionChanged();
}

void InstallationChooser::AddRow(const FoundInstallation& installation) {
  // Constructed with the list as parent, the item appends itself as the last row and is owned by
  // the list.
  auto* row = new QTreeWidgetItem(list_);
  row->setText(kName, QString::fromStdString(installation.name));
  row->setText(kKind, QString::fromStdString(KindLabel(installation.kind)));
  row->setText(kTraces, Traces(installation));
  row->setTextAlignment(kTraces, Qt::AlignRight | Qt::AlignVCenter);
  row->setText(kFolder, QString::fromStdString(installation.folder));
  row->setToolTip(kFolder, QString::fromStdString(installation.folder));
  // Without ItemIsSelectable the row cannot be chosen; Add tests the same flag. The reason
  // replaces the folder tip set above, so this has to come after it.
  if (!installation.traces) {
    // Shown, so that the user knows it was found, with the reason as a tip.
    row->setFlags(Qt::ItemIsEnabled);
    for (int column = kName; column <= kFolder; ++column)
      row->setToolTip(column, QString::fromStdString(installation.problem));
  }
}

// The pointer leads into found_, so it holds only until Add next grows that vector, or until the
// dialog is gone. A caller that needs the entry longer has to copy it.
const FoundInstallation* InstallationChooser::Chosen() const {
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  if (selected.isEmpty()) return nullptr;
  return &found_[static_cast<size_t>(list_->indexOfTopLevelItem(selected.first()))];
}

void InstallationChooser::SelectionChanged() {
  buttons_->button(QDialogButtonBox::Ok)->setEnabled(Chosen() != nullptr);
}

void InstallationChooser::ChooseOtherFolder() {
  const QString folder = QFileDialog::getExistingDirectory(
      this, "Choose a Wine prefix or a Windows 9x drive", QDir::homePath());
  // The name is empty when the user cancelled; the list stays as it was.
  if (folder.isEmpty()) return;
  // encodeName gives the name in the bytes the file system uses, which need not be UTF-8.
  std::vector<FoundInstallation> added = InstallationsIn(QFile::encodeName(folder).toStdString());
  if (added.empty()) {
    QMessageBox::warning(
        this, windowTitle(),
        QString("%1 holds no Wine prefix (system.reg, user.reg and drive_c) and no Windows 9x "
                "drive C: (SYSTEM.DAT and USER.DAT in its Windows folder).")
            .arg(folder));
    return;
  }
  Add(std::move(added));
}

void InstallationChooser::ChooseDiskImage() {
  const QString file = QFileDialog::getOpenFileName(
      this, "Choose the disk image of a Windows 95/98/Me virtual machine", QDir::homePath(),
      "Disk images (*.img *.vhd *.qcow2 *.vdi *.vmdk);;All files (*)");
  if (file.isEmpty()) return;
  std::vector<FoundInstallation> added = InstallationsIn(QFile::encodeName(file).toStdString());
  if (added.empty()) {
    QMessageBox::warning(this, windowTitle(),
                         QString("%1 is no disk image (raw, qcow2, VHD, VDI or VMDK) with a FAT "
                                 "partition.")
                             .arg(file));
    return;
  }
  Add(std::move(added));
}

// Expects at least one installation, which both callers check: with none, the row looked up below
// would not exist. Counting comes before AddRow, since a row's text and whether it can be selected
// depend on the count.
void InstallationChooser::Add(std::vector<FoundInstallation> added) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  CountTraces(added, environment_);
  QApplication::restoreOverrideCursor();
  for (FoundInstallation& installation : added) {
    AddRow(installation);
    // Moved only after AddRow has read it, and pushed in the same order as the rows, which keeps
    // the indexes equal.
    found_.push_back(std::move(installation));
  }
  // The first new row: with 3 listed and 2 added, found_ holds 5 and 5 - 2 gives index 3. Moving
  // the elements out leaves the size of `added` at 2.
  QTreeWidgetItem* first = list_->topLevelItem(static_cast<int>(found_.size() - added.size()));
  // When the first one added cannot be cleaned, the selection is left alone, but the row is still
  // scrolled into view so that its reason can be read.
  if (first->flags() & Qt::ItemIsSelectable) list_->setCurrentItem(first);
  list_->scrollToItem(first);
}
