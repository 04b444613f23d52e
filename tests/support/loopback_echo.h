#pragma once
// Whether this machine answers a real echo to its own loopback address, for the tests of the
// real ICMP handle and of the whole program, which runs with the test's own rights. Its users
// link tarvelin_platform.

#include <string>

#include "platform/icmp.h"

namespace tv::test {

// Why no echo to 127.0.0.1 is answered here (no ICMP rights, say), or empty when one is.
inline std::string LoopbackEchoUnavailable() {
  auto handle = CreateIcmpHandle();
  TEchoReply reply;
  if (handle->SendEcho(0x0100007F, reply, 64, 1000) == 0 && reply.Status == 0) return {};
  const std::string why = handle->FailureReason();
  return why.empty() ? "no answer from 127.0.0.1" : why;
}

}  // namespace tv::test
