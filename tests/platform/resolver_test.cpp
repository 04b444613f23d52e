/*
 * Drives TResolver through a scripted INameLookup to pin down its results: an alias is looked up
 * again under its official name, the resolver's order and duplicates are kept, and each lookup
 * error becomes a numeric code. Every failure leaves the caller's list empty. The last test runs
 * the system resolver in a separate process inside a test network whose client has its own hosts
 * file, so the real C library answers from known entries.
 */
#include <netdb.h>

#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "netlab/netlab.h"
#include "platform/icmp.h"
#include "platform/resolver_linux.h"

namespace tv {
namespace {

uint32_t A(const char* dotted) { return netlab::Addr(dotted); }

// Answers from scripted tables and records every name it was asked for.
class TFakeLookup final : public INameLookup {
 public:
  // A scripted answer for one name: when found is false, HostByName fails with hostError, and
  // otherwise it hands over entry.
  struct THost {
    bool found = true;
    int hostError = 0;
    THostEntry entry;
  };
  // AddrInfo returns this; the addresses in addrInfo are written out only when it is 0.
  int eai = 0;
  std::vector<uint32_t> addrInfo;
  std::map<std::string, THost> hosts;
  // Both AddrInfo and HostByName append to this, so a test can see which names were asked, and in
  // what order.
  std::vector<std::string> asked;
  // The one answer given to every reverse lookup, whatever the address.
  THost byAddr;

  int AddrInfo(const std::string& host, std::vector<uint32_t>& addresses, int& sysErrno) override {
    asked.push_back(host);
    sysErrno = 0;
    if (eai == 0) addresses = addrInfo;
    return eai;
  }
  bool HostByName(const std::string& host, THostEntry& entry, int& hostError) override {
    asked.push_back(host);
    auto it = hosts.find(host);
    if (it == hosts.end() || !it->second.found) {
      // A name missing from hosts fails with HOST_NOT_FOUND; a name present with found false fails
      // with its own hostError.
      hostError = it == hosts.end() ? HOST_NOT_FOUND : it->second.hostError;
      return false;
    }
    entry = it->second.entry;
    return true;
  }
  bool HostByAddr(uint32_t, std::string& name, int& hostError) override {
    hostError = byAddr.hostError;
    if (byAddr.found) name = byAddr.entry.OfficialName;
    return byAddr.found;
  }
};

// Checks that each entry's Text matches its IP and returns the texts in list order.
std::vector<std::string> Texts(const TIPEntryList& list) {
  std::vector<std::string> out;
  for (const auto& e : list) {
    EXPECT_EQ(IPToStr(e.IP), e.Text);
    out.push_back(e.Text);
  }
  return out;
}

TEST(ResolveHostByName, AliasIsResolvedAgainUnderTheOfficialName) {
  TFakeLookup fake;
  fake.hosts["tvalias.tv.test"] = {true, 0, {"server.tv.test", {A("198.18.9.9")}}};
  fake.hosts["server.tv.test"] = {
      true, 0, {"server.tv.test", {A("198.18.3.2"), A("198.18.3.3"), A("198.18.3.2")}}};
  TResolver resolver(fake);
  // A stale entry shows that the list is replaced, not appended to.
  TIPEntryList list = {{1, "stale"}};
  EXPECT_EQ(resolver.ResolveHostByName("tvalias.tv.test", list), 0u);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"198.18.3.2", "198.18.3.3", "198.18.3.2"}));
  EXPECT_EQ(fake.asked, (std::vector<std::string>{"tvalias.tv.test", "server.tv.test"}));
}

TEST(ResolveHostByName, OfficialNameDifferingOnlyInCaseIsNotLookedUpAgain) {
  TFakeLookup fake;
  // The names differ only in letter case, so asked must hold a single name.
  fake.hosts["SERVER.tv.test"] = {true, 0, {"server.TV.test", {A("198.18.3.2")}}};
  TResolver resolver(fake);
  TIPEntryList list;
  EXPECT_EQ(resolver.ResolveHostByName("SERVER.tv.test", list), 0u);
  EXPECT_EQ(Texts(list), std::vector<std::string>{"198.18.3.2"});
  EXPECT_EQ(fake.asked.size(), 1u);
}

// Every failure returns a non-zero code with an empty list; a code of 0 with no address would
// be taken for success by the ping thread.
TEST(ResolveHostByName, FailuresNeverReportSuccessWithoutAnAddress) {
  // first answers for "name"; when hasSecond is set, second answers for "official", the name the
  // first entry gives.
  struct {
    const char* label;
    TFakeLookup::THost first;
    bool hasSecond;
    TFakeLookup::THost second;
    uint32_t code;
  } const cases[] = {
      {"unknown name", {false, HOST_NOT_FOUND, {}}, false, {}, 11001},
      {"try again", {false, TRY_AGAIN, {}}, false, {}, 11002},
      {"no recovery", {false, NO_RECOVERY, {}}, false, {}, 11003},
      {"no IPv4 address", {false, NO_DATA, {}}, false, {}, 11001},
      {"entry without addresses", {true, 0, {"name", {}}}, false, {}, 11001},
      {"alias, official name unknown",
       {true, 0, {"official", {A("198.18.3.2")}}},
       true,
       {false, HOST_NOT_FOUND, {}},
       11001},
      {"alias, official name try again",
       {true, 0, {"official", {A("198.18.3.2")}}},
       true,
       {false, TRY_AGAIN, {}},
       11002},
      {"alias, official entry without addresses",
       {true, 0, {"official", {A("198.18.3.2")}}},
       true,
       {true, 0, {"official", {}}},
       11001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TFakeLookup fake;
    fake.hosts["name"] = c.first;
    if (c.hasSecond) fake.hosts["official"] = c.second;
    TResolver resolver(fake);
    // The stale entry must be gone after every failure.
    TIPEntryList list = {{1, "stale"}};
    EXPECT_EQ(resolver.ResolveHostByName("name", list), c.code);
    EXPECT_TRUE(list.empty());
  }
}

TEST(ResolveHostByAddrInfo, KeepsResolverOrderAndMapsErrors) {
  TFakeLookup fake;
  fake.addrInfo = {A("198.18.3.2"), A("10.0.0.1"), A("198.18.3.2")};
  TResolver resolver(fake);
  TIPEntryList list;
  EXPECT_EQ(resolver.ResolveHostByAddrInfo("server", list), 0u);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"198.18.3.2", "10.0.0.1", "198.18.3.2"}));
  EXPECT_EQ(list[0].IP, A("198.18.3.2"));

  struct {
    int eai;
    uint32_t code;
  } const errors[] = {{0, 11001},
                      {EAI_NONAME, 11001},
                      {EAI_NODATA, 11001},
                      {EAI_ADDRFAMILY, 11001},
                      {EAI_AGAIN, 11002},
                      {EAI_FAIL, 11003},
                      {EAI_MEMORY, 8},
                      {EAI_FAMILY, 10047},
                      {EAI_SOCKTYPE, 10044},
                      {EAI_SERVICE, 10109},
                      {EAI_BADFLAGS, 10022}};
  for (const auto& e : errors) {
    SCOPED_TRACE(e.eai);
    fake.eai = e.eai;
    fake.addrInfo.clear();  // eai 0 with nothing found
    list = {{1, "stale"}};
    EXPECT_EQ(resolver.ResolveHostByAddrInfo("server", list), e.code);
    EXPECT_TRUE(list.empty());
  }
}

TEST(ReverseLookup, EmptyNameIsNotFound) {
  TFakeLookup fake;
  TResolver resolver(fake);
  std::string name = "stale";
  // A found entry with an empty name counts as not found (11001); TRY_AGAIN gives 11002.
  fake.byAddr = {true, 0, {"hop1.tv.test", {}}};
  EXPECT_EQ(resolver.ReverseLookup(A("198.18.1.2"), name), 0u);
  EXPECT_EQ(name, "hop1.tv.test");
  fake.byAddr = {true, 0, {"", {}}};
  EXPECT_EQ(resolver.ReverseLookup(A("198.18.1.2"), name), 11001u);
  fake.byAddr = {false, TRY_AGAIN, {}};
  EXPECT_EQ(resolver.ReverseLookup(A("198.18.1.2"), name), 11002u);
  EXPECT_EQ(name, "");
}

// The real C library resolver, reading a hosts file of the test's own namespace.
TEST(SystemResolver, ResolvesFromTheNamespaceHostsFile) {
  netlab::TNetworkOptions options;
  options.ClientHosts =
      "198.18.1.2 hop1.tv.test\n"
      "198.18.3.2 server.tv.test tvalias.tv.test\n"
      "::2 v6only.tv.test\n";
  std::string why;
  auto net = netlab::TTestNetwork::TryCreate(options, &why);
  if (!net) GTEST_SKIP() << why;

  // The lambda writes its report into out and returns 0; the result carries that exit code and
  // output.
  const auto result = net->RunProcess(net->Client(), [](std::string& out) {
    std::ostringstream s;
    auto& r = SystemResolver();
    for (const char* host : {"server.tv.test", "tvalias.tv.test", "v6only.tv.test", "nothere.tv.test"}) {
      TIPEntryList a, b;
      const uint32_t ca = r.ResolveHostByAddrInfo(host, a);
      const uint32_t cb = r.ResolveHostByName(host, b);
      s << host << " " << ca << (a.empty() ? "" : " " + a[0].Text) << " / " << cb
        << (b.empty() ? "" : " " + b[0].Text) << "\n";
    }
    std::string name;
    const uint32_t rc = r.ReverseLookup(netlab::Addr("198.18.1.2"), name);
    s << "reverse " << rc << " " << name << "\n";
    out = s.str();
    return 0;
  });
  // The exit code is checked first, with the output shown, so a failure inside the process is not
  // read as a wrong report.
  ASSERT_EQ(result.ExitCode, 0) << result.Output;
  EXPECT_EQ(result.Output,
            "server.tv.test 0 198.18.3.2 / 0 198.18.3.2\n"
            "tvalias.tv.test 0 198.18.3.2 / 0 198.18.3.2\n"
            "v6only.tv.test 11001 / 11001\n"
            "nothere.tv.test 11001 / 11001\n"
            "reverse 0 hop1.tv.test\n");
}

}  // namespace
}  // namespace tv
