#pragma once
// Runs Qt's event loop until a condition holds, for tests that wait on queued calls, timers and
// modal boxes. The limit is only a backstop against a hang, far above any busy machine's delay.

#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>

#include "support/patience.h"

namespace tv::test {

template <typename Pred>
bool SpinUntil(Pred pred, std::chrono::seconds limit = kPatience) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred() && std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ::usleep(1000);
  }
  return pred();
}

}  // namespace tv::test
