/*
 * FakeNetwork stands in for ICMP and keeps its routes, the echo log and a pause flag under a
 * single mutex. Every FakeIcmpHandle made by FakeIcmpFactory forwards to the same FakeNetwork.
 * FakeResolver answers forward lookups from hosts and reverse lookups from names, and logs each
 * reverse lookup. Send and ReverseLookup record the call and notify before they wait on Pause or
 * Block, so a test can see that a call has started while it is held.
 */
#pragma once
// A scripted network for the probe threads: a route of hops to each target, silent hops, and a
// resolver with fixed answers. Echoes return at once; every echo is recorded.

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/icmp.h"

namespace tv::testing {

// The first octet goes in the lowest byte, e.g. Ip(10, 0, 0, 3) = 0x0300000A.
inline uint32_t Ip(int a, int b, int c, int d) {
  return uint32_t(a) | (uint32_t(b) << 8) | (uint32_t(c) << 16) | (uint32_t(d) << 24);
}
inline uint32_t RouterIp(int hop) { return Ip(10, 0, 0, hop); }

struct FakeEcho {
  uint32_t ip;
  int ttl;
};

class FakeNetwork {
 public:
  struct Route {
    int targetHop = 1;          // the target answers to this TTL and above
    std::set<int> silentHops;   // these TTLs get no answer at all
    bool silentTarget = false;  // the target never answers
    int rtt = 5;
    uint32_t answerFrom = 0;  // the target's echo replies come from this address (NAT)
  };

  void SetRoute(uint32_t target, Route r) {
    std::lock_guard l(m);
    routes[target] = std::move(r);
  }

  // Routes are checked in map order. A router address below any route's targetHop answers at once
  // with rtt * hop. Otherwise hop = min(ttl, targetHop): with targetHop 3, ttl 2 gives status
  // 11013 from RouterIp(2), and ttl 5 gives status 0 from the target, or from answerFrom when it
  // is set. Addresses that match no route time out.
  uint32_t Send(uint32_t ip, TEchoReply& reply, int ttl) {
    std::unique_lock l(m);
    echoes.push_back({ip, ttl});
    cv.notify_all();
    cv.wait(l, [&] { return !paused; });
    for (const auto& [target, r] : routes) {
      for (int h = 1; h < r.targetHop; ++h) {
        if (ip == RouterIp(h)) return Answer(reply, ip, 0, r.rtt * h);  // a router pinged directly
      }
      if (ip != target) continue;
      const int hop = std::min(ttl, r.targetHop);
      if (r.silentHops.count(hop) || (hop == r.targetHop && r.silentTarget)) return TimedOut(reply);
      if (ttl < r.targetHop) return Answer(reply, RouterIp(ttl), 11013, r.rtt);
      return Answer(reply, r.answerFrom ? r.answerFrom : target, 0, r.rtt);
    }
    return TimedOut(reply);
  }

  std::vector<FakeEcho> Echoes() const {
    std::lock_guard l(m);
    return echoes;
  }
  void Pause(bool p) {
    {
      std::lock_guard l(m);
      paused = p;
    }
    cv.notify_all();
  }

  mutable std::mutex m;
  std::condition_variable cv;
  std::map<uint32_t, Route> routes;
  std::vector<FakeEcho> echoes;
  bool paused = false;
  std::atomic<int> answered{0};  // echoes that came back from Send

 private:
  static uint32_t Answer(TEchoReply& reply, uint32_t from, uint32_t status, int rtt) {
    reply.Address = from;
    reply.Status = status;
    reply.RoundTripTime = static_cast<uint32_t>(rtt);
    reply.Ttl = 60;
    return 0;
  }
  // Only the status is set; the reply's address and round-trip time keep whatever they held
  // before.
  static uint32_t TimedOut(TEchoReply& reply) {
    reply.Status = 11010;
    return 11010;
  }
};

class FakeIcmpHandle : public IIcmpHandle {
 public:
  explicit FakeIcmpHandle(std::shared_ptr<FakeNetwork> net) : net_(std::move(net)) {}
  uint32_t SendEcho(uint32_t ip, TEchoReply& reply, uint8_t ttl, int) override {
    // Once woken, a handle returns 10004 on every later send and never reaches the network or the
    // answered count.
    if (woken_) return 10004;
    const uint32_t result = net_->Send(ip, reply, ttl);
    // The count goes up only after Send returns, so it falls behind the echo log while the network
    // is paused.
    ++net_->answered;
    return result;
  }
  void Wake() override {
    woken_ = true;
    // Unpausing affects every handle on this network and releases a thread held in Send.
    net_->Pause(false);
  }

 private:
  std::shared_ptr<FakeNetwork> net_;
  std::atomic<bool> woken_{false};
};

inline TIcmpFactory FakeIcmpFactory(std::shared_ptr<FakeNetwork> net) {
  // Each call makes a new handle with its own woken flag, sharing only the network.
  return [net] { return std::make_unique<FakeIcmpHandle>(net); };
}

class FakeResolver : public IResolver {
 public:
  // The output is cleared first, so a miss returns 11001 with an empty list; forward counts misses
  // too.
  uint32_t ResolveHostByAddrInfo(const std::string& host, TIPEntryList& out) override {
    out.clear();
    std::lock_guard l(m);
    ++forward;
    const auto it = hosts.find(host);
    if (it == hosts.end()) return 11001;
    out = it->second;
    return 0;
  }
  uint32_t ResolveHostByName(const std::string& host, TIPEntryList& out) override {
    return ResolveHostByAddrInfo(host, out);
  }
  // The address is logged before the Block wait. A miss returns 11001 and leaves name as it was.
  uint32_t ReverseLookup(uint32_t ip, std::string& name) override {
    std::unique_lock l(m);
    reverse.push_back(ip);
    cv.notify_all();
    cv.wait(l, [&] { return !blockReverse; });
    const auto it = names.find(ip);
    if (it == names.end()) return 11001;
    name = it->second;
    return 0;
  }
  void Block(bool b) {
    {
      std::lock_guard l(m);
      blockReverse = b;
    }
    cv.notify_all();
  }
  size_t ReverseCount() const {
    std::lock_guard l(m);
    return reverse.size();
  }

  mutable std::mutex m;
  std::condition_variable cv;
  std::map<std::string, TIPEntryList> hosts;
  std::map<uint32_t, std::string> names;
  std::vector<uint32_t> reverse;
  int forward = 0;
  bool blockReverse = false;
};

}  // namespace tv::testing
