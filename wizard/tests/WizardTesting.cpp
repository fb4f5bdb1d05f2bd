#include "WizardTesting.h"

#include <QFile>
#include <QMessageBox>
#include <QProcess>

DemoPrefix::DemoPrefix() : folder_(temporary_.filePath("prefix").toStdString()) {
  QProcess maker;
  maker.setStandardOutputFile(QProcess::nullDevice());
  maker.start(QUOREL_SCRIPTS_DIR "/make-demo-prefix",
              {QString::fromStdString(folder_)});
  if (!temporary_.isValid() || !maker.waitForFinished(-1) ||
      maker.exitStatus() != QProcess::NormalExit || maker.exitCode() != 0)
    qFatal("make-demo-prefix failed: %s", qPrintable(maker.errorString()));
}

std::string DemoPrefix::Path(const std::string& inside) const {
  return folder_ + "/" + inside;
}

void DemoPrefix::AppendToHive(const std::string& hiveFile,
                              const std::string& text) const {
  QFile hive(QString::fromStdString(Path(hiveFile)));
  if (!hive.open(QIODevice::Append) || hive.write(text.data(), text.size()) !=
                                           static_cast<qint64>(text.size()))
    qFatal("Cannot append to %s", hiveFile.c_str());
}

QByteArray DemoPrefix::Contents(const std::string& inside) const {
  QFile file(QString::fromStdString(Path(inside)));
  if (!file.open(QIODevice::ReadOnly))
    qFatal("Cannot read %s", inside.c_str());
  return file.readAll();
}

MessageBoxCloser::MessageBoxCloser() {
  timer_.setInterval(10);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    texts_ << box->text();
    box->done(QMessageBox::Ok);
  });
  timer_.start();
}

bool EndsEventLoop(const std::function<void()>& action) {
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  guard.start(10000);
  QTimer::singleShot(0, action);
  return QApplication::exec() == 0;
}
