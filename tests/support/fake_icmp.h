#pragma once
// The fake network and resolver that the tests of every folder put in place of ICMP and the
// system's name lookup: a route of hops to each target with silent hops, addresses without a
// route that time out or answer behind two routers, one scripted answer for every echo, echoes
// held until released, and a resolver with fixed or scripted answers. Every echo and lookup is
// recorded.

#include <arpa/inet.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/icmp.h"

namespace tv::testing {

inline uint32_t Ip(int a, int b, int c, int d) {
  return uint32_t(a) | (uint32_t(b) << 8) | (uint32_t(c) << 16) | (uint32_t(d) << 24);
}
inline uint32_t RouterIp(int hop) { return Ip(10, 0, 0, hop); }

struct FakeEcho {
  uint32_t ip;
  int ttl;
  int timeout;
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
  // What every echo gets: the routes' answer, or one answer whatever the address (an echo reply
  // after 12 ms, a time-out, or a failing call that leaves the reply's status alone).
  enum class Answer { Routes, Ok, TimedOut, CallFails };

  void SetRoute(uint32_t target, Route r) {
    std::lock_guard l(m);
    routes[target] = std::move(r);
  }
  // Addresses without a route answer behind routers 10.0.0.1 and 10.0.0.2 after (last octet x
  // 10) ms, unless dropped; by default they time out.
  void AnswerUnrouted(bool on) {
    std::lock_guard l(m);
    answerUnrouted = on;
  }
  void Drop(uint32_t ip, bool drop) {
    std::lock_guard l(m);
    if (drop) {
      dropped.insert(ip);
    } else {
      dropped.erase(ip);
    }
  }
  void SetAnswer(Answer a) {
    std::lock_guard l(m);
    answer = a;
  }
  // While paused, every echo waits in the network until released or its handle is woken.
  void Pause(bool p) {
    {
      std::lock_guard l(m);
      paused = p;
    }
    cv.notify_all();
  }

  // One echo; woken is the calling handle's flag, which ends a wait.
  uint32_t Send(uint32_t ip, TEchoReply& reply, int ttl, int timeout, const std::atomic<bool>& woken) {
    std::unique_lock l(m);
    echoes.push_back({ip, ttl, timeout});
    cv.notify_all();
    cv.wait(l, [&] { return !paused || woken.load(); });
    if (woken) return kErrorInterrupted;
    switch (answer) {
      case Answer::Ok:
        return Reply(reply, ip, 0, 12, 60);
      case Answer::TimedOut:
        return TimedOut(reply);
      case Answer::CallFails:
        return 10065;
      case Answer::Routes:
        break;
    }
    for (const auto& [target, r] : routes) {
      for (int h = 1; h < r.targetHop; ++h) {
        if (ip == RouterIp(h)) return Reply(reply, ip, 0, r.rtt * h, 60);  // a router pinged directly
      }
      if (ip != target) continue;
      const int hop = std::min(ttl, r.targetHop);
      if (r.silentHops.count(hop) || (hop == r.targetHop && r.silentTarget)) return TimedOut(reply);
      if (ttl < r.targetHop) return Reply(reply, RouterIp(ttl), kStatusTtlExpiredTransit, r.rtt, 60);
      return Reply(reply, r.answerFrom ? r.answerFrom : target, 0, r.rtt, 60);
    }
    if (!answerUnrouted) return TimedOut(reply);
    if (ttl < 3) return Reply(reply, RouterIp(ttl), kStatusTtlExpiredTransit, ttl, 255);
    if (dropped.count(ip)) return TimedOut(reply);
    return Reply(reply, ip, 0, int((ip >> 24) & 0xFF) * 10, 64);
  }

  std::vector<FakeEcho> Echoes() const {
    std::lock_guard l(m);
    return echoes;
  }
  size_t EchoCount() const {
    std::lock_guard l(m);
    return echoes.size();
  }

  mutable std::mutex m;
  std::condition_variable cv;
  std::map<uint32_t, Route> routes;
  std::set<uint32_t> dropped;
  std::vector<FakeEcho> echoes;
  Answer answer = Answer::Routes;
  bool answerUnrouted = false;
  bool paused = false;
  int handlesOpened = 0;
  int handlesClosed = 0;
  int wakes = 0;
  std::atomic<int> answered{0};  // echoes that came back from Send

 private:
  static uint32_t Reply(TEchoReply& reply, uint32_t from, uint32_t status, int rtt, uint8_t ttl) {
    reply.Address = from;
    reply.Status = status;
    reply.RoundTripTime = static_cast<uint32_t>(rtt);
    reply.Ttl = ttl;
    return 0;
  }
  static uint32_t TimedOut(TEchoReply& reply) {
    reply.Status = kStatusTimedOut;
    return kStatusTimedOut;
  }
};

class FakeIcmpHandle : public IIcmpHandle {
 public:
  explicit FakeIcmpHandle(std::shared_ptr<FakeNetwork> net) : net_(std::move(net)) {
    std::lock_guard l(net_->m);
    ++net_->handlesOpened;
  }
  ~FakeIcmpHandle() override {
    std::lock_guard l(net_->m);
    ++net_->handlesClosed;
  }
  uint32_t SendEcho(uint32_t ip, TEchoReply& reply, uint8_t ttl, int timeoutMs) override {
    reply.Address = 0;
    reply.RoundTripTime = 0;
    reply.Ttl = 0;
    if (woken_) return kErrorInterrupted;
    const uint32_t result = net_->Send(ip, reply, ttl, timeoutMs, woken_);
    ++net_->answered;
    return result;
  }
  void Wake() override {
    {
      std::lock_guard l(net_->m);
      woken_ = true;
      ++net_->wakes;
    }
    net_->cv.notify_all();
  }

 private:
  std::shared_ptr<FakeNetwork> net_;
  std::atomic<bool> woken_{false};
};

inline TIcmpFactory FakeIcmpFactory(std::shared_ptr<FakeNetwork> net) {
  return [net] { return std::make_unique<FakeIcmpHandle>(net); };
}

class FakeResolver : public IResolver {
 public:
  // One scripted answer: the error and the addresses as text.
  struct Step {
    uint32_t error;
    std::vector<std::string> addresses;
  };

  // Answers from the scripts while they hold steps (the last one repeats), else from hosts; an
  // IPv4 literal resolves to itself when literalAddresses is set.
  uint32_t ResolveHostByAddrInfo(const std::string& host, TIPEntryList& out) override {
    std::lock_guard l(m);
    ++forward;
    return Answer(host, addrInfoScript, out);
  }
  uint32_t ResolveHostByName(const std::string& host, TIPEntryList& out) override {
    std::lock_guard l(m);
    ++byName;
    return Answer(host, byNameScript, out);
  }
  // From names; else "host-<last octet>" when octetNames is set, else not found.
  uint32_t ReverseLookup(uint32_t ip, std::string& name) override {
    std::unique_lock l(m);
    reverse.push_back(ip);
    cv.notify_all();
    cv.wait(l, [&] { return !blockReverse; });
    const auto it = names.find(ip);
    if (it != names.end()) {
      name = it->second;
      return 0;
    }
    if (!octetNames) return kHostNotFound;
    name = "host-" + std::to_string((ip >> 24) & 0xFF);
    return 0;
  }
  // While blocked, reverse lookups wait.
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
  int AddrInfoCalls() const {
    std::lock_guard l(m);
    return forward;
  }
  int ByNameCalls() const {
    std::lock_guard l(m);
    return byName;
  }

  mutable std::mutex m;
  std::condition_variable cv;
  std::map<std::string, TIPEntryList> hosts;
  std::map<uint32_t, std::string> names;
  std::deque<Step> addrInfoScript;
  std::deque<Step> byNameScript;
  bool literalAddresses = false;
  bool octetNames = false;
  std::vector<uint32_t> reverse;
  std::vector<std::string> asked;  // every host asked for, in order
  int forward = 0;
  int byName = 0;
  bool blockReverse = false;

 private:
  uint32_t Answer(const std::string& host, std::deque<Step>& script, TIPEntryList& out) {
    out.clear();
    asked.push_back(host);
    if (!script.empty()) {
      const Step step = script.front();
      if (script.size() > 1) script.pop_front();
      for (const auto& a : step.addresses) out.push_back({::inet_addr(a.c_str()), a});
      return step.error;
    }
    const auto it = hosts.find(host);
    if (it != hosts.end()) {
      out = it->second;
      return 0;
    }
    in_addr a{};
    if (literalAddresses && inet_pton(AF_INET, host.c_str(), &a) == 1) {
      out.push_back({a.s_addr, host});
      return 0;
    }
    return kHostNotFound;
  }
};

}  // namespace tv::testing
