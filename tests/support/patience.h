#pragma once
// How long a test waits for something that must happen before it counts as never happening. Only
// a backstop against a hang: far above any busy machine's delay, and far above every interval of
// the code under test (a retry, a poll, a ping), so that load can never make a wait run out while
// the code is still on its way. A wait that checks that something does NOT happen is a lower bound
// and takes its own, short time instead.

#include <chrono>

namespace tv::test {

inline constexpr std::chrono::seconds kPatience(60);
inline constexpr int kPatienceMs = 60000;  // for Qt's waits, which count milliseconds in an int

}  // namespace tv::test
