#pragma once
// Waits for a condition another thread makes true, for tests without an event loop (those with
// one use spin_events.h). The limit is only a backstop against a hang, far above any busy
// machine's delay; when it passes, the assertion fails and names what never happened.
//
//   ASSERT_TRUE(test::WaitUntil([&] { return server.ConnectionCount() >= 1; }, "the request"));

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>
#include <thread>

#include "support/patience.h"

namespace tv::test {

template <typename Pred>
::testing::AssertionResult WaitUntil(Pred pred, std::string_view what,
                                     std::chrono::milliseconds limit = kPatience) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= end) {
      return ::testing::AssertionFailure() << "waited " << limit.count() << " ms in vain for " << what;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tv::test
