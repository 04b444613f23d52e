#pragma once
// ICMP echo and host-name resolution: the network primitives of the probe engine.
//
// Implementations: the Linux one (icmp_linux.cpp: an ICMP datagram "ping" socket where
// net.ipv4.ping_group_range allows it, else a raw socket) picked by CreateIcmpHandle(), and the
// system resolver (getaddrinfo, gethostbyname_r, getnameinfo) behind SystemResolver(). Tests
// substitute fakes of IIcmpHandle and IResolver.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tv {

// One resolved IPv4 address: IP in network byte order (first octet in the lowest byte).
struct TIPEntry {
  uint32_t IP = 0;
  std::string Text;
};
inline constexpr uint32_t kNoAddress = 0xFFFFFFFFu;  // with Text "-": a hop that did not answer
using TIPEntryList = std::vector<TIPEntry>;

// Stored in TEchoReply::Status before every echo; still there when no reply was written.
inline constexpr uint32_t kStatusSentinel = 2147483647u;

// The status and error numbers of echoes and resolutions. The message tables, the error list and
// the CSV logs know them by these values, so they are fixed; each is named once, here.
// clang-format off
// Reply statuses (TEchoReply::Status, kind kKindReply).
inline constexpr uint32_t kStatusNetUnreachable      = 11002;
inline constexpr uint32_t kStatusHostUnreachable     = 11003;
inline constexpr uint32_t kStatusProtUnreachable     = 11004;
inline constexpr uint32_t kStatusPortUnreachable     = 11005;
inline constexpr uint32_t kStatusPacketTooBig        = 11009;
inline constexpr uint32_t kStatusTimedOut            = 11010;
inline constexpr uint32_t kStatusBadRoute            = 11012;
inline constexpr uint32_t kStatusTtlExpiredTransit   = 11013;
inline constexpr uint32_t kStatusTtlExpiredReassembly = 11014;
inline constexpr uint32_t kStatusParamProblem        = 11015;
inline constexpr uint32_t kStatusSourceQuench        = 11016;
inline constexpr uint32_t kStatusGeneralFailure      = 11050;
// Resolution errors (kind kKindResolve).
inline constexpr uint32_t kHostNotFound              = 11001;  // also when no IPv4 address came back
inline constexpr uint32_t kResolveTryAgain           = 11002;
inline constexpr uint32_t kResolveNoRecovery         = 11003;
// Errors of the echo call itself (kind kKindEchoCall): a system error as 10000 + its number.
inline constexpr uint32_t kErrorBase                 = 10000;  // no closer equivalent
inline constexpr uint32_t kErrorInterrupted          = 10004;
inline constexpr uint32_t kErrorBadHandle            = 10009;
inline constexpr uint32_t kErrorAccess               = 10013;
// clang-format on

// True for a status of the unreachable group: a router (or the local table) refuses the route.
inline constexpr bool IsUnreachableStatus(uint32_t s) {
  return s >= kStatusNetUnreachable && s <= kStatusPortUnreachable;
}
// True for a TTL expiry: a router on the way answered, which is how a hop is found.
inline constexpr bool IsTtlExpiredStatus(uint32_t s) {
  return s == kStatusTtlExpiredTransit || s == kStatusTtlExpiredReassembly;
}

// Code kinds of the name and text tables.
enum TCodeKind : uint8_t { kKindResolve = 0, kKindReply = 1, kKindEchoCall = 2 };

struct TEchoReply {
  uint32_t Address = 0;        // who answered (network order), 0 when nobody did
  uint32_t Status = 0;         // 0, or one of the kStatus values above
  uint32_t RoundTripTime = 0;  // whole milliseconds
  uint8_t Ttl = 0;             // TTL of the packet that answered, 0 when unknown
};

// One thread's echo handle. Not shared between threads, except Wake().
class IIcmpHandle {
 public:
  virtual ~IIcmpHandle() = default;
  // One blocking echo without payload. Returns 0 when a reply (echo reply or a router's ICMP
  // error about this echo) was received, its Status telling which; kStatusTimedOut with that
  // Status on time-out; else an error code (kErrorBadHandle for a handle that could not be
  // opened, kErrorInterrupted once woken).
  virtual uint32_t SendEcho(uint32_t ip, TEchoReply& reply, uint8_t ttl, int timeoutMs) = 0;
  // Any thread: makes a blocked SendEcho return at once (and every later one) with an error.
  virtual void Wake() = 0;
  // True when the system refused the handle for lack of rights (no CAP_NET_RAW and outside
  // net.ipv4.ping_group_range): every echo would fail at once, and nothing reached the network.
  // Rights can come while the program runs, which a handle opened later then has.
  virtual bool NotPermitted() const { return false; }
  // Why this handle cannot send, in plain words with the system's reason (for example "ICMP not
  // permitted: grant CAP_NET_RAW or widen net.ipv4.ping_group_range"); empty when it can.
  virtual std::string FailureReason() const { return {}; }
};
using TIcmpFactory = std::function<std::unique_ptr<IIcmpHandle>()>;

// Opens the real handle (never null; an unusable one answers kErrorBadHandle).
std::unique_ptr<IIcmpHandle> CreateIcmpHandle();

// Which socket the real handle uses. Auto takes the datagram ("ping") socket when
// net.ipv4.ping_group_range lets this process open one, else a raw socket (CAP_NET_RAW).
enum class TIcmpSocketMode : uint8_t { Auto, Datagram, Raw };
std::unique_ptr<IIcmpHandle> CreateIcmpHandle(TIcmpSocketMode mode);

class IResolver {
 public:
  virtual ~IResolver() = default;
  virtual uint32_t ResolveHostByAddrInfo(const std::string& host, TIPEntryList& out) = 0;
  virtual uint32_t ResolveHostByName(const std::string& host, TIPEntryList& out) = 0;
  virtual uint32_t ReverseLookup(uint32_t ip, std::string& name) = 0;
};
IResolver& SystemResolver();

std::string IPToStr(uint32_t ip);
std::string IcmpStatusName(uint32_t code, uint8_t kind);
std::string IcmpStatusText(uint32_t code, uint8_t kind);

}  // namespace tv
