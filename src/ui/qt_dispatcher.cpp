#include "ui/qt_dispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace tv {

TQtDispatcher::TQtDispatcher() {
  if (QCoreApplication::instance() != nullptr) {
    context_.moveToThread(QCoreApplication::instance()->thread());
  }
}

TQtDispatcher::~TQtDispatcher() = default;

void TQtDispatcher::Post(std::function<void()> fn) {
  if (!fn) return;
  // Events posted to one receiver are delivered in posting order; destroying the
  // context object discards whatever is still queued for it.
  QMetaObject::invokeMethod(&context_, std::move(fn), Qt::QueuedConnection);
}

}  // namespace tv
