// Host-name resolution over the C library's thread-safe calls, with the resolution codes and
// address lists the probe threads expect.

#include "platform/resolver_linux.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/icmp_linux.h"

namespace tv {
namespace {

// Wraps the C library's reentrant resolver calls. It returns raw EAI_ and h_errno values, which
// TResolver then maps to codes.
class TSystemNameLookup final : public INameLookup {
 public:
  // The hints limit results to IPv4 stream/TCP, so each address comes back once and not once per
  // socket type. errno is cleared before the call so sysErrno holds only what getaddrinfo left.
  // Entries with a short ai_addrlen are skipped.
  int AddrInfo(const std::string& host, std::vector<uint32_t>& addresses, int& sysErrno) override {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* result = nullptr;
    errno = 0;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &result);
    sysErrno = errno;
    if (rc != 0) return rc;
    for (addrinfo* a = result; a; a = a->ai_next) {
      if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in)) continue;
      addresses.push_back(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
    }
    freeaddrinfo(result);
    return 0;
  }

  // On ERANGE the buffer doubles from 2048 bytes. Once it reaches 1 MiB (1u << 20), ERANGE is
  // passed through. A nonzero result with no h_errno becomes NETDB_INTERNAL, and errno is set to
  // the result so CodeFromHostError can map it. An entry that is not AF_INET with 4-byte addresses
  // keeps its name and gets no addresses.
  bool HostByName(const std::string& host, THostEntry& entry, int& hostError) override {
    std::vector<char> buf(2048);
    hostent he{};
    hostent* result = nullptr;
    for (;;) {
      hostError = 0;
      const int rc = gethostbyname_r(host.c_str(), &he, buf.data(), buf.size(), &result, &hostError);
      if (rc == ERANGE && buf.size() < (1u << 20)) {
        buf.resize(buf.size() * 2);
        continue;
      }
      if (rc != 0 && hostError == 0) hostError = NETDB_INTERNAL, errno = rc;
      break;
    }
    if (!result) return false;
    entry.OfficialName = result->h_name ? result->h_name : "";
    if (result->h_addrtype == AF_INET && result->h_length == 4 && result->h_addr_list) {
      for (char** p = result->h_addr_list; *p; ++p) {
        uint32_t ip;
        std::memcpy(&ip, *p, 4);
        entry.Addresses.push_back(ip);
      }
    }
    return true;
  }

  bool HostByAddr(uint32_t ip, std::string& name, int& hostError) override {
    std::vector<char> buf(2048);
    hostent he{};
    hostent* result = nullptr;
    // ip is already in network byte order, which is what in_addr holds.
    in_addr addr{ip};
    for (;;) {
      hostError = 0;
      const int rc =
          gethostbyaddr_r(&addr, sizeof addr, AF_INET, &he, buf.data(), buf.size(), &result, &hostError);
      if (rc == ERANGE && buf.size() < (1u << 20)) {
        buf.resize(buf.size() * 2);
        continue;
      }
      if (rc != 0 && hostError == 0) hostError = NETDB_INTERNAL, errno = rc;
      break;
    }
    if (!result) return false;
    name = result->h_name ? result->h_name : "";
    return true;
  }
};

// Builds the entry's Text with IPToStr, then parses that text back with inet_pton to fill IP. For
// a valid dotted quad this gives the same network-order value as ip.
void Append(TIPEntryList& out, uint32_t ip) {
  TIPEntry e;
  e.Text = IPToStr(ip);
  in_addr parsed{};
  inet_pton(AF_INET, e.Text.c_str(), &parsed);
  e.IP = parsed.s_addr;
  out.push_back(std::move(e));
}

}  // namespace

// EAI_SYSTEM uses errno when one was set, and kResolveNoRecovery when errno is 0. Unknown EAI_
// values also map to kResolveNoRecovery.
uint32_t CodeFromAddrInfoError(int eai, int sysErrno) {
  switch (eai) {
    case 0:
      return 0;
    case EAI_NONAME:
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
      return kHostNotFound;  // no IPv4 address for the name
    case EAI_AGAIN:
      return kResolveTryAgain;
    case EAI_FAIL:
      return kResolveNoRecovery;
    case EAI_MEMORY:
      return 8;
    case EAI_FAMILY:
      return 10047;
    case EAI_SOCKTYPE:
      return 10044;
    case EAI_SERVICE:
      return 10109;
    case EAI_BADFLAGS:
      return 10022;
    case EAI_SYSTEM:
      return sysErrno ? WsaCodeFromErrno(sysErrno) : kResolveNoRecovery;
    default:
      return kResolveNoRecovery;
  }
}

// NETDB_INTERNAL is the value HostByName and HostByAddr set when the call failed without an
// h_errno. The errno they stored is mapped in that case.
uint32_t CodeFromHostError(int hostError, int sysErrno) {
  switch (hostError) {
    case 0:
      return 0;
    case HOST_NOT_FOUND:
    case NO_DATA:
      return kHostNotFound;  // a name without an IPv4 address counts as not found
    case TRY_AGAIN:
      return kResolveTryAgain;
    case NO_RECOVERY:
      return kResolveNoRecovery;
    case NETDB_INTERNAL:
      return sysErrno ? WsaCodeFromErrno(sysErrno) : kResolveNoRecovery;
    default:
      return kResolveNoRecovery;
  }
}

// A failed call never reports 0: a mapping of 0 is replaced by kHostNotFound. A successful call
// that gives no IPv4 address also returns kHostNotFound.
uint32_t TResolver::ResolveHostByAddrInfo(const std::string& host, TIPEntryList& out) {
  out.clear();
  std::vector<uint32_t> addresses;
  int sysErrno = 0;
  const int rc = lookup_.AddrInfo(host, addresses, sysErrno);
  if (rc != 0) {
    const uint32_t code = CodeFromAddrInfoError(rc, sysErrno);
    return code ? code : kHostNotFound;
  }
  for (uint32_t ip : addresses) Append(out, ip);
  return out.empty() ? kHostNotFound : 0;
}

// errno is read right after the lookup, so it reflects what HostByName left, including the value
// it sets on the NETDB_INTERNAL path.
uint32_t TResolver::ResolveHostByName(const std::string& host, TIPEntryList& out) {
  out.clear();
  THostEntry entry;
  int hostError = 0;
  bool found = lookup_.HostByName(host, entry, hostError);
  uint32_t result = found ? 0 : CodeFromHostError(hostError, errno);
  // The second lookup runs only when the first one found addresses and the official name differs
  // from the query, ignoring case. Example: "web" with official name "Server1" is looked up again
  // as "Server1", and only that lookup's addresses are used.
  if (found && !entry.Addresses.empty() && strcasecmp(entry.OfficialName.c_str(), host.c_str()) != 0) {
    // An alias: the addresses come from a second lookup under the official name.
    const std::string official = entry.OfficialName;
    entry = THostEntry{};
    found = lookup_.HostByName(official, entry, hostError);
    result = found ? 0 : CodeFromHostError(hostError, errno);
    if (!found || entry.Addresses.empty()) return result ? result : kHostNotFound;
  }
  if (found) {
    for (uint32_t ip : entry.Addresses) Append(out, ip);
  }
  // A successful lookup with no IPv4 addresses is reported as not found.
  if (out.empty() && result == 0) result = kHostNotFound;
  return result;
}

// A failed lookup clears any partial name. A success that returns an empty name is reported as
// kHostNotFound, so a 0 result always comes with a name.
uint32_t TResolver::ReverseLookup(uint32_t ip, std::string& name) {
  name.clear();
  int hostError = 0;
  uint32_t result = 0;
  if (!lookup_.HostByAddr(ip, name, hostError)) {
    name.clear();
    result = CodeFromHostError(hostError, errno);
  }
  if (name.empty() && result == 0) result = kHostNotFound;
  return result;
}

INameLookup& SystemNameLookup() {
  static TSystemNameLookup lookup;
  return lookup;
}

// Wraps the single SystemNameLookup instance. Both are function-local statics, so they are created
// on first use.
IResolver& SystemResolver() {
  static TResolver resolver(SystemNameLookup());
  return resolver;
}

std::string IPToStr(uint32_t ip) {
  const auto* b = reinterpret_cast<const uint8_t*>(&ip);
  return std::to_string(b[0]) + '.' + std::to_string(b[1]) + '.' + std::to_string(b[2]) + '.' +
         std::to_string(b[3]);
}

}  // namespace tv
