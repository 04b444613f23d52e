/*
 * Checks the tables that turn a numeric code plus a kind into a symbolic name and an English
 * sentence, the mapping from a router's ICMP type and code to a reply status, and the dotted
 * formatting of addresses. The kind picks the table, so one number can read differently as a reply
 * status, an echo-call error or a resolver error. Codes or kinds missing from a table fall back to
 * a generic name, and the text is then empty.
 */
#include <errno.h>

#include <gtest/gtest.h>

#include "platform/icmp.h"
#include "platform/icmp_linux.h"

namespace tv {
namespace {

// One row: the code, the kind that picks its table, and the name and text expected back; an empty
// text means the pair has no sentence.
struct TNameCase {
  uint32_t code;
  uint8_t kind;
  const char* name;
  const char* text;
};

TEST(IcmpStatusTables, NameAndTextOfEachKind) {
  // 11001 reads as IP_BUF_TOO_SMALL as a reply but WSA_HOST_NOT_FOUND as a resolve; unlisted codes
  // give IP_OTHERERR or WSA_OTHERERR, and kinds 5 and 255 give ERROR for any code.
  const TNameCase cases[] = {
      {0, kKindReply, "IP_OTHERERR", "The status was success"},
      {11001, kKindReply, "IP_BUF_TOO_SMALL", "The reply buffer was too small"},
      {11003, kKindReply, "IP_DEST_HOST_UNREACHABLE", "The destination host was unreachable"},
      {11010, kKindReply, "IP_REQ_TIMED_OUT", "The request timed out"},
      {11013, kKindReply, "IP_TTL_EXPIRED_TRANSIT", "The time to live (TTL) expired in transit"},
      {11016, kKindReply, "IP_SOURCE_QUENCH",
       "Datagrams are arriving too fast to be processed and datagrams may have been discarded"},
      {11018, kKindReply, "IP_BAD_DESTINATION", "A bad destination"},
      {11019, kKindReply, "IP_ADDR_DELETED", ""},
      {11022, kKindReply, "IP_UNLOAD", ""},
      {11050, kKindReply, "IP_GENERAL_FAILURE",
       "A general failure. This error can be returned for some malformed ICMP packets"},
      {11255, kKindReply, "IP_GENERAL_FAILURE", ""},
      {11023, kKindReply, "IP_OTHERERR", ""},
      {kStatusSentinel, kKindReply, "IP_OTHERERR", ""},
      {10009, kKindEchoCall, "WSA_EBADF", "The ICMP handle could not be opened"},
      {10004, kKindEchoCall, "WSA_EINTR", "The operation was interrupted"},
      {11001, kKindResolve, "WSA_HOST_NOT_FOUND", "No such host is known"},
      {11002, kKindResolve, "WSA_TRY_AGAIN", "The name could not be resolved now; try again later"},
      {10055, kKindEchoCall, "WSA_OTHERERR", "Not enough buffer space is available"},
      {11013, kKindResolve, "WSA_OTHERERR", ""},
      {11010, 5, "ERROR", ""},
      {0, 255, "ERROR", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " kind " << int(c.kind));
    EXPECT_EQ(IcmpStatusName(c.code, c.kind), c.name);
    EXPECT_EQ(IcmpStatusText(c.code, c.kind), c.text);
  }
}

TEST(IcmpStatusTables, EveryReplyStatusUpTo11018HasItsOwnNameAndText) {
  // Covers the 18 reply codes 11001 through 11018; none may fall back to the generic name or an
  // empty text.
  for (uint32_t code = 11001; code <= 11018; ++code) {
    SCOPED_TRACE(code);
    EXPECT_NE(IcmpStatusName(code, kKindReply), "IP_OTHERERR");
    EXPECT_FALSE(IcmpStatusText(code, kKindReply).empty());
  }
}

// Whatever the echo handle or the resolver returns must read as a sentence, not a blank.
TEST(IcmpStatusTables, EveryCodeTheLinuxLayerProducesHasAText) {
  // Each errno is first turned into an echo-call code by WsaCodeFromErrno, and that code's text
  // must not be empty.
  const int errors[] = {EINTR,     EBADF,        EPERM,    EACCES,          EFAULT,       EINVAL,
                        EMFILE,    ENFILE,       EMSGSIZE, EPROTONOSUPPORT, EAFNOSUPPORT, EADDRNOTAVAIL,
                        ENETDOWN,  ENETUNREACH,  ENOMEM,   ENOBUFS,         ETIMEDOUT,    ECONNREFUSED,
                        EHOSTDOWN, EHOSTUNREACH, EIO};
  for (int err : errors) {
    SCOPED_TRACE(err);
    EXPECT_FALSE(IcmpStatusText(WsaCodeFromErrno(err), kKindEchoCall).empty());
  }
  // The resolver codes, including 8, 10044 and 10109, which ResolveHostByAddrInfo returns for some
  // getaddrinfo errors.
  for (uint32_t code : {8u, 10044u, 10109u, 11001u, 11002u, 11003u}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(IcmpStatusText(code, kKindResolve).empty());
  }
}

TEST(IcmpErrorStatus, MapsTypeAndCodeOfRouterErrors) {
  struct {
    uint8_t type, code;
    uint32_t status;
  } const cases[] = {
      {3, 0, 11002},  {3, 1, 11003},  {3, 2, 11004},  {3, 3, 11005},  {3, 4, 11009},  {3, 5, 11012},
      {3, 6, 11002},  {3, 7, 11003},  {3, 8, 11003},  {3, 9, 11002},  {3, 10, 11003}, {3, 11, 11002},
      {3, 12, 11003}, {3, 13, 11003}, {3, 14, 11003}, {3, 15, 11003}, {11, 0, 11013}, {11, 1, 11014},
      {12, 0, 11015}, {4, 0, 11016},  {5, 1, 0},      {0, 0, 0},      {8, 0, 0},      {13, 0, 11050},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " code " << int(c.code));
    EXPECT_EQ(IcmpErrorStatus(c.type, c.code), c.status);
  }
}

TEST(IPToStr, FormatsTheBytesInMemoryOrder) {
  // The low-order byte is printed first: 0x020312C6 gives C6=198, 12=18, 03=3, 02=2.
  EXPECT_EQ(IPToStr(0x0100007Fu), "127.0.0.1");  // 127.0.0.1 as the kernel stores it
  EXPECT_EQ(IPToStr(0x020312C6u), "198.18.3.2");
  EXPECT_EQ(IPToStr(kNoAddress), "255.255.255.255");
  EXPECT_EQ(IPToStr(0), "0.0.0.0");
}

}  // namespace
}  // namespace tv
