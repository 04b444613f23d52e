#pragma once
// The system's answer to a program without ICMP rights, for the probe threads' tests.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/icmp.h"
#include "support/fake_icmp.h"

namespace tv::testing {

// Hands out handles refused for lack of rights, which send nothing, until rights are granted;
// then the fake network's handles. Each open is timed, and each echo tried on a refused handle
// counted.
struct TRightsGate {
  class RefusedHandle : public IIcmpHandle {
   public:
    explicit RefusedHandle(std::atomic<int>& tried) : tried_(tried) {}
    uint32_t SendEcho(uint32_t, TEchoReply&, uint8_t, int) override {
      ++tried_;
      return kErrorBadHandle;
    }
    void Wake() override {}
    bool NotPermitted() const override { return true; }

   private:
    std::atomic<int>& tried_;
  };

  TIcmpFactory Factory(std::shared_ptr<FakeNetwork> net) {
    return [this, net]() -> std::unique_ptr<IIcmpHandle> {
      {
        std::lock_guard l(m);
        opens.push_back(std::chrono::steady_clock::now());
      }
      if (granted) return std::make_unique<FakeIcmpHandle>(net);
      return std::make_unique<RefusedHandle>(refusedEchoes);
    };
  }
  size_t Opens() {
    std::lock_guard l(m);
    return opens.size();
  }

  std::atomic<bool> granted{false};
  std::atomic<int> refusedEchoes{0};
  std::mutex m;
  std::vector<std::chrono::steady_clock::time_point> opens;
};

}  // namespace tv::testing
