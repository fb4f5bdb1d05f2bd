/*
 * Both helpers keep a test from hanging, with timers that fire inside the very event loop that
 * would otherwise go on waiting.
 */
#include "WizardTesting.h"

#include <QMessageBox>

MessageBoxCloser::MessageBoxCloser() {
  timer_.setInterval(10);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    texts_ << box->text();
    formats_ << box->textFormat();
    box->done(QMessageBox::Ok);
  });
  timer_.start();
}

bool EndsEventLoop(const std::function<void()>& action) {
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  guard.start(kHangGuardMilliseconds);
  // Queued, because an exit asked for before exec starts would have no effect.
  QTimer::singleShot(0, action);
  return QApplication::exec() == 0;
}
