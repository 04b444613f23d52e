#pragma once
// The program's IDispatcher: closures posted from any thread run on the Qt main thread,
// in the order they were posted.

#include <QObject>

#include "platform/dispatcher.h"

namespace tv {

class TQtDispatcher final : public IDispatcher {
 public:
  // Must be created on the GUI thread; calls still queued when it is destroyed never run.
  TQtDispatcher();
  ~TQtDispatcher() override;

  void Post(std::function<void()> fn) override;

 private:
  QObject context_;
};

}  // namespace tv
