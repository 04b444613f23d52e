#pragma once
// Plays the main thread on a TManualDispatcher until a condition holds. Many conditions change
// without a call being queued (an echo going out, a lookup begun, a worker's end), so the pump
// also looks at the condition every few milliseconds. The limit is only a backstop against a
// hang (see patience.h).

#include <chrono>
#include <functional>

#include "platform/dispatcher.h"
#include "support/patience.h"

namespace tv::test {

inline bool PumpUntil(TManualDispatcher& dispatcher, const std::function<bool()>& pred) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < end) {
    if (dispatcher.PumpUntil(pred, std::chrono::milliseconds(5))) return true;
  }
  return pred();
}

}  // namespace tv::test
