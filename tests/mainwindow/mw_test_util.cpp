#include "mw_test_util.h"

#include <arpa/inet.h>
#include <QFile>
#include <QImage>

#include "settings/catalogue_choice.h"
#include "settings/language.h"
#include "settings/settings_model.h"

namespace tv::test {

namespace {

class TFakeHandle final : public IIcmpHandle {
 public:
  explicit TFakeHandle(TFakeNetwork* net) : net_(net) {}
  uint32_t SendEcho(uint32_t ip, TEchoReply& reply, uint8_t ttl, int) override {
    if (woken_) return 11010;
    ++net_->Echoes;
    // Two routers 10.0.0.1 and 10.0.0.2 before every target.
    if (ttl < 3) {
      reply.Address = 0x0A | (uint32_t(ttl) << 24);
      reply.Status = 11013;
      reply.RoundTripTime = ttl;
      reply.Ttl = 255;
      return 0;
    }
    if (net_->Dropped(ip)) {
      reply.Status = 11010;
      reply.Address = 0;
      return 11010;
    }
    reply.Address = ip;
    reply.Status = 0;
    reply.RoundTripTime = ((ip >> 24) & 0xFF) * 10;
    reply.Ttl = 64;
    return 0;
  }
  void Wake() override { woken_ = true; }

 private:
  TFakeNetwork* net_;
  std::atomic<bool> woken_{false};
};

}  // namespace

TIcmpFactory TFakeNetwork::Factory() {
  return [this] { return std::unique_ptr<IIcmpHandle>(new TFakeHandle(this)); };
}

void TFakeNetwork::Drop(uint32_t ip, bool dropped) {
  std::lock_guard lock(mutex_);
  if (dropped)
    dropped_.insert(ip);
  else
    dropped_.erase(ip);
}

bool TFakeNetwork::Dropped(uint32_t ip) const {
  std::lock_guard lock(mutex_);
  return dropped_.count(ip) > 0;
}

uint32_t TFakeResolver::ResolveHostByAddrInfo(const std::string& host, TIPEntryList& out) {
  in_addr a{};
  if (inet_pton(AF_INET, host.c_str(), &a) != 1) return 11001;
  out.push_back({a.s_addr, host});
  return 0;
}

uint32_t TFakeResolver::ResolveHostByName(const std::string& host, TIPEntryList& out) {
  return ResolveHostByAddrInfo(host, out);
}

uint32_t TFakeResolver::ReverseLookup(uint32_t ip, std::string& name) {
  name = "host-" + std::to_string((ip >> 24) & 0xFF);
  return 0;
}

TProgramFolder::TProgramFolder(const std::vector<TTestCluster>& clusters) {
  std::string json =
      "{\"system\": {\"version\": \"1.3\", \"date\": \"01.01.2030\"},\n \"clusters\": {\"list\": [\n";
  for (size_t i = 0; i < clusters.size(); ++i) {
    const TTestCluster& c = clusters[i];
    std::string visible;
    for (int p : c.visiblePages) visible += (visible.empty() ? "" : ", ") + std::to_string(p);
    json += "  {\"name\": \"" + c.name + "\", \"place\": \"Test: " + c.name + "\", \"address\": \"" +
            c.address + "\", \"color\": \"" + c.colour + "\", \"visible\": [" + visible + "], \"api\": \"" +
            c.api + "\"}";
    json += i + 1 < clusters.size() ? ",\n" : "\n";
  }
  json += "]}}\n";
  QFile f(dir_.filePath(QStringLiteral("ClustersList.json")));
  f.open(QIODevice::WriteOnly);
  f.write(json.data(), qint64(json.size()));
}

TMainOptions TProgramFolder::Options() {
  TMainOptions o;
  o.ProgramFolder = Path();
  o.Prompt = &prompt;
  o.Icmp = network.Factory();
  o.Resolver = &resolver;
  o.OnlineFetch = [](const std::string&, const std::shared_ptr<THttpCancel>&) { return std::string(); };
  o.Catalogues = [](const std::string& folder) {
    return TCatalogueSources{[folder] { return LoadLocalClustersList(folder); },
                             [] { return TJsonParseResult(); }, [] { return TJsonParseResult(); }};
  };
  return o;
}

void ResetProgramSettings() {
  TSettingsValues v;
  v.LanguageIndex = kLanguageEnglish;
  v.AutoStartEnable = false;
  v.AutoCheckUpdate = false;
  v.SendStatistics = false;
  v.DownloadOnline = false;
  StoreSettingsValues(v, ProgramSettings);
  StoreProbeParameters(v, ProgramSettings);
  LanguageIndex = kLanguageEnglish;
}

std::vector<TTestCluster> ThreeClusters() {
  return {{"A", "127.0.0.1", {0, 1}, "#FF0000"},
          {"B", "127.0.0.2", {0, 2}, "#00A000"},
          {"C", "127.0.0.3", {0, 3}, "#0000FF"}};
}

}  // namespace tv::test
