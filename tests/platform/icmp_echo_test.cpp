#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "netlab/netlab.h"
#include "platform/icmp.h"
#include "platform/icmp_linux.h"

namespace tv {
namespace {
const char* ModeName(TIcmpSocketMode m);
}  // namespace

// Names the socket mode in test listings instead of a byte dump.
inline void PrintTo(TIcmpSocketMode m, std::ostream* os) { *os << ModeName(m); }

namespace {

using Clock = std::chrono::steady_clock;
using netlab::Addr;

const char* ModeName(TIcmpSocketMode m) {
  return m == TIcmpSocketMode::Datagram ? "datagram" : m == TIcmpSocketMode::Raw ? "raw" : "auto";
}

long long MsSince(Clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

TEchoReply Prefilled() {
  TEchoReply r;
  r.Status = kStatusSentinel;
  r.Address = 0x01020304;
  r.RoundTripTime = 77;
  r.Ttl = 9;
  return r;
}

TEST(IcmpEcho, HandleThatCouldNotOpenAnswers10009AndExplainsWhy) {
  std::thread([] {
    // A fresh namespace refuses datagram ICMP sockets to everyone, root included; where none can
    // be made (no CAP_SYS_ADMIN, as in a container), this one may refuse them as well.
    const bool fresh = unshare(CLONE_NEWNET) == 0;
    const std::string unshareError = fresh ? "" : std::strerror(errno);
    TIcmpSocket socket(TIcmpSocketMode::Datagram);
    if (socket.IsOpen()) {
      if (fresh) GTEST_SKIP() << "datagram ICMP sockets are allowed here";
      GTEST_SKIP() << "datagram ICMP sockets are allowed here, and a fresh network namespace, which "
                      "refuses them, needs CAP_SYS_ADMIN: unshare: "
                   << unshareError;
    }
    EXPECT_EQ(socket.FailureReason(),
              "ICMP not permitted: grant CAP_NET_RAW or widen net.ipv4.ping_group_range");
    EXPECT_TRUE(socket.NotPermitted());
    TEchoReply reply = Prefilled();
    EXPECT_EQ(socket.SendEcho(Addr("127.0.0.1"), reply, 64, 100), 10009u);
    EXPECT_EQ(reply.Status, kStatusSentinel);
    EXPECT_EQ(reply.Address, 0u);
    EXPECT_EQ(reply.RoundTripTime, 0u);
    EXPECT_EQ(reply.Ttl, 0u);
  }).join();
}

// Loopback in both socket kinds inside a test network, whose client allows both; where none can
// be built, here in whichever kinds this namespace allows.
TEST(IcmpEcho, LoopbackAnswersInBothSocketModes) {
  std::string why;
  const std::unique_ptr<netlab::TTestNetwork> net = netlab::TTestNetwork::TryCreate({}, &why);
  auto body = [&] {
    int opened = 0;
    for (auto mode : {TIcmpSocketMode::Datagram, TIcmpSocketMode::Raw}) {
      SCOPED_TRACE(ModeName(mode));
      TIcmpSocket socket(mode);
      if (!socket.IsOpen()) continue;
      ++opened;
      EXPECT_EQ(socket.FailureReason(), "");
      EXPECT_EQ(socket.Mode(), mode);
      for (uint8_t ttl : {uint8_t(0), uint8_t(64)}) {  // TTL 0 is sent as 1
        TEchoReply reply = Prefilled();
        EXPECT_EQ(socket.SendEcho(Addr("127.0.0.1"), reply, ttl, 0), 0u);  // time-out 0 is clamped
        EXPECT_EQ(reply.Status, 0u);
        EXPECT_EQ(reply.Address, Addr("127.0.0.1"));
        EXPECT_EQ(reply.Ttl, 64u);
      }
    }
    if (opened == 0) GTEST_SKIP() << "no ICMP socket can be opened here, and no test network built: " << why;
  };
  if (net) {
    net->RunIn(net->Client(), body);
  } else {
    body();
  }
}

class IcmpNetwork : public testing::TestWithParam<TIcmpSocketMode> {
 protected:
  void SetUp() override {
    std::string why;
    net_ = netlab::TTestNetwork::TryCreate(options_, &why);
    if (!net_) GTEST_SKIP() << why;
  }
  // Runs fn with an open handle of the test's mode inside the client namespace.
  template <class F>
  void WithHandle(F fn) {
    net_->RunIn(net_->Client(), [&] {
      TIcmpSocket socket(GetParam());
      ASSERT_TRUE(socket.IsOpen()) << socket.FailureReason();
      ASSERT_EQ(socket.Mode(), GetParam());
      fn(socket);
    });
  }
  netlab::TNetworkOptions options_;
  std::unique_ptr<netlab::TTestNetwork> net_;
};

TEST_P(IcmpNetwork, TtlDecidesWhichHopAnswers) {
  struct {
    uint8_t ttl;
    uint32_t status;
    const char* from;
    uint8_t replyTtl;
  } const cases[] = {
      {1, 11013, netlab::kHop1, 64}, {2, 11013, netlab::kHop2, 63}, {3, 0, netlab::kServer, 62},
      {128, 0, netlab::kServer, 62}, {1, 11013, netlab::kHop1, 64},  // switching the TTL back down takes
                                                                     // effect
  };
  WithHandle([&](TIcmpSocket& socket) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "ttl " << int(c.ttl));
      TEchoReply reply = Prefilled();
      EXPECT_EQ(socket.SendEcho(Addr(netlab::kServer), reply, c.ttl, 1000), 0u);
      EXPECT_EQ(reply.Status, c.status);
      EXPECT_EQ(IPToStr(reply.Address), c.from);
      EXPECT_EQ(reply.Ttl, c.replyTtl);
    }
  });
}

TEST_P(IcmpNetwork, RouterAndLocalRouteErrorsAreReplyStatuses) {
  net_->Ip(net_->Router2(), "route add unreachable 198.18.9.0/24");
  net_->Ip(net_->Router2(), "route add prohibit 198.18.10.0/24");
  net_->Ip(net_->Client(), "route add unreachable 198.18.8.0/24");
  struct {
    const char* target;
    uint32_t result;
    uint32_t status;
    const char* from;
  } const cases[] = {
      {"198.18.9.1", 0, 11003, netlab::kHop2},   // host unreachable from router 2
      {"198.18.10.1", 0, 11003, netlab::kHop2},  // administratively prohibited
      {"198.18.7.1", 0, 11002, netlab::kHop2},   // router 2 has no route at all
      {"198.18.8.1", 11003, 11003, "0.0.0.0"},   // refused by the client's own table
  };
  // Routers answer route rejections from a small kernel-wide token bucket (5 at once), so each
  // case is sent once.
  WithHandle([&](TIcmpSocket& socket) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.target);
      TEchoReply reply = Prefilled();
      EXPECT_EQ(socket.SendEcho(Addr(c.target), reply, 64, 2000), c.result);
      EXPECT_EQ(reply.Status, c.status);
      EXPECT_EQ(IPToStr(reply.Address), c.from);
      // A queued router error or a failed send must not spoil the next echo.
      reply = Prefilled();
      EXPECT_EQ(socket.SendEcho(Addr(netlab::kServer), reply, 64, 1000), 0u);
      EXPECT_EQ(reply.Status, 0u);
    }
  });
}

// How late a give-up comes depends on the machine's load; bench_icmp prints it.
TEST_P(IcmpNetwork, SilentTargetNeverTimesOutEarly) {
  net_->Sysctl(net_->Server(), "net/ipv4/icmp_echo_ignore_all", "1");
  WithHandle([&](TIcmpSocket& socket) {
    TEchoReply reply = Prefilled();
    const auto t0 = Clock::now();
    EXPECT_EQ(socket.SendEcho(Addr(netlab::kServer), reply, 64, 300), kStatusTimedOut);
    EXPECT_GE(MsSince(t0), 300);
    EXPECT_EQ(reply.Status, kStatusTimedOut);
    EXPECT_EQ(reply.Address, 0u);
    EXPECT_EQ(reply.RoundTripTime, 0u);
    EXPECT_EQ(reply.Ttl, 0u);
  });
}

// Never below the delay: the clock starts before the send and the time is rounded down. The
// spread above it depends on the machine's load; bench_icmp prints it.
TEST_P(IcmpNetwork, RoundTripTimeIsNeverBelowTheResponderDelay) {
  netlab::TEchoResponder responder(*net_, 40);
  WithHandle([&](TIcmpSocket& socket) {
    for (int i = 0; i < 30; ++i) {
      TEchoReply reply = Prefilled();
      ASSERT_EQ(socket.SendEcho(Addr(netlab::kServer), reply, 64, 1000), 0u);
      ASSERT_EQ(reply.Status, 0u);
      EXPECT_EQ(reply.Ttl, 62u);
      EXPECT_GE(reply.RoundTripTime, 40u);
    }
  });
}

TEST_P(IcmpNetwork, EveryFourthEchoLostIsCountedExactly) {
  netlab::TEchoResponder responder(*net_, 40, 4);
  int lost = 0, answered = 0;
  WithHandle([&](TIcmpSocket& socket) {
    for (int i = 0; i < 40; ++i) {
      TEchoReply reply = Prefilled();
      // A wait far above the 40 ms delay: on a loaded machine a late wake-up of the responder
      // must not pass for a drop.
      const uint32_t rc = socket.SendEcho(Addr(netlab::kServer), reply, 64, 500);
      if (rc == 11010 && reply.Status == 11010) ++lost;
      if (rc == 0 && reply.Status == 0) ++answered;
    }
  });
  EXPECT_EQ(lost, 10);
  EXPECT_EQ(answered, 30);
  EXPECT_EQ(responder.Dropped(), 10);
}

// An answer that arrives after its echo gave up must not be taken for the next echo's answer.
TEST_P(IcmpNetwork, LateReplyIsNotMistakenForTheNextOne) {
  netlab::TEchoResponder responder(*net_, 60);
  WithHandle([&](TIcmpSocket& socket) {
    TEchoReply reply = Prefilled();
    EXPECT_EQ(socket.SendEcho(Addr(netlab::kServer), reply, 64, 30), 11010u);
    reply = Prefilled();
    EXPECT_EQ(socket.SendEcho(Addr(netlab::kServer), reply, 64, 1000), 0u);
    EXPECT_GE(reply.RoundTripTime, 60u);
  });
}

// A router's error that comes after its echo gave up is still on the socket (on a datagram
// socket also as the socket's pending error) when the next echo goes out: that echo must neither
// fail on it nor take it for its own answer.
TEST_P(IcmpNetwork, LateRouterErrorDoesNotSpoilTheNextEcho) {
  netlab::TEchoResponder responder(*net_, 60, 0, netlab::TAnswer::HostUnreachable);
  WithHandle([&](TIcmpSocket& socket) {
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      TEchoReply reply = Prefilled();
      ASSERT_EQ(socket.SendEcho(Addr(netlab::kServer), reply, 64, 30), kStatusTimedOut);
      const auto deadline = Clock::now() + std::chrono::seconds(10);
      while (responder.LatenessUs().size() <= size_t(i) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ASSERT_EQ(responder.LatenessUs().size(), size_t(i) + 1) << "the responder sent no error";
      reply = Prefilled();
      EXPECT_EQ(socket.SendEcho(Addr(netlab::kHop1), reply, 64, 1000), 0u);
      EXPECT_EQ(reply.Status, 0u);
      EXPECT_EQ(IPToStr(reply.Address), netlab::kHop1);
    }
  });
}

// Handles of several threads share the host's ICMP traffic; each must take only its own
// answers even when their sequence numbers run in step.
TEST_P(IcmpNetwork, ConcurrentHandlesTakeOnlyTheirOwnReplies) {
  netlab::TEchoResponder responder(*net_, 20);
  struct TTarget {
    const char* address;
    bool slow;  // behind the responder's delay
  } const targets[] = {{netlab::kServer, true}, {netlab::kHop1, false}, {netlab::kHop2, false}};
  net_->RunIn(net_->Client(), [&] {
    std::vector<std::thread> threads;
    for (const auto& target : targets) {
      threads.emplace_back([&, target] {
        TIcmpSocket socket(GetParam());
        ASSERT_TRUE(socket.IsOpen());
        for (int i = 0; i < 10; ++i) {
          TEchoReply reply = Prefilled();
          ASSERT_EQ(socket.SendEcho(Addr(target.address), reply, 64, 1000), 0u);
          EXPECT_EQ(reply.Status, 0u);
          EXPECT_EQ(IPToStr(reply.Address), target.address);
          if (target.slow) {
            EXPECT_GE(reply.RoundTripTime, 20u);
          }
        }
      });
    }
    for (auto& t : threads) t.join();
  });
}

// The echo's time-out is far away: only the wake can end it with kErrorInterrupted.
TEST_P(IcmpNetwork, WakeInterruptsABlockedEcho) {
  net_->Sysctl(net_->Server(), "net/ipv4/icmp_echo_ignore_all", "1");
  WithHandle([&](TIcmpSocket& socket) {
    TEchoReply reply = Prefilled();
    std::promise<void> sending;
    auto result = std::async(std::launch::async, [&] {
      sending.set_value();
      return socket.SendEcho(Addr(netlab::kServer), reply, 64, 600000);
    });
    sending.get_future().wait();
    // Give the echo time to block in its wait; Wake must work wherever it lands.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    socket.Wake();
    EXPECT_EQ(result.get(), kErrorInterrupted);
    EXPECT_EQ(reply.Status, kStatusSentinel);
    TEchoReply again = Prefilled();
    EXPECT_EQ(socket.SendEcho(Addr(netlab::kServer), again, 64, 10000), kErrorInterrupted);
  });
}

INSTANTIATE_TEST_SUITE_P(BothSockets, IcmpNetwork,
                         testing::Values(TIcmpSocketMode::Datagram, TIcmpSocketMode::Raw),
                         [](const auto& info) { return std::string(ModeName(info.param)); });

TEST(IcmpNetworkFallback, FreshNamespaceWithoutPingGroupFallsBackToRaw) {
  netlab::TNetworkOptions options;
  options.WidePingGroupRange = false;
  std::string why;
  auto net = netlab::TTestNetwork::TryCreate(options, &why);
  if (!net) GTEST_SKIP() << why;
  net->RunIn(net->Client(), [&] {
    TIcmpSocket datagram(TIcmpSocketMode::Datagram);
    EXPECT_FALSE(datagram.IsOpen());
    EXPECT_EQ(datagram.OpenError(), EACCES);
    EXPECT_TRUE(datagram.NotPermitted());

    auto handle = CreateIcmpHandle();
    auto* socket = dynamic_cast<TIcmpSocket*>(handle.get());
    ASSERT_NE(socket, nullptr);
    EXPECT_EQ(socket->Mode(), TIcmpSocketMode::Raw);
    EXPECT_FALSE(socket->NotPermitted());
    EXPECT_EQ(handle->FailureReason(), "");
    TEchoReply reply = Prefilled();
    EXPECT_EQ(handle->SendEcho(Addr(netlab::kServer), reply, 64, 1000), 0u);
    EXPECT_EQ(reply.Status, 0u);
    EXPECT_EQ(reply.Ttl, 62u);
  });
}

}  // namespace
}  // namespace tv
