// Names and sentences for echo reply statuses (kind 1) and for resolution and echo-call errors
// (kinds 0 and 2). The texts are English in every interface language.

#include "platform/icmp.h"

namespace tv {
// clang-format off
namespace {

// Symbolic names for echo reply statuses. Both 11050 and 11255 give "IP_GENERAL_FAILURE". Any code
// not listed falls to "IP_OTHERERR", and that includes 0.
const char* ReplyName(uint32_t code) {
  switch (code) {
    case 11001: return "IP_BUF_TOO_SMALL";
    case 11002: return "IP_DEST_NET_UNREACHABLE";
    case 11003: return "IP_DEST_HOST_UNREACHABLE";
    case 11004: return "IP_DEST_PROT_UNREACHABLE";
    case 11005: return "IP_DEST_PORT_UNREACHABLE";
    case 11006: return "IP_NO_RESOURCES";
    case 11007: return "IP_BAD_OPTION";
    case 11008: return "IP_HW_ERROR";
    case 11009: return "IP_PACKET_TOO_BIG";
    case 11010: return "IP_REQ_TIMED_OUT";
    case 11011: return "IP_BAD_REQ";
    case 11012: return "IP_BAD_ROUTE";
    case 11013: return "IP_TTL_EXPIRED_TRANSIT";
    case 11014: return "IP_TTL_EXPIRED_REASSEM";
    case 11015: return "IP_PARAM_PROBLEM";
    case 11016: return "IP_SOURCE_QUENCH";
    case 11017: return "IP_OPTION_TOO_BIG";
    case 11018: return "IP_BAD_DESTINATION";
    case 11019: return "IP_ADDR_DELETED";
    case 11020: return "IP_SPEC_MTU_CHANGE";
    case 11021: return "IP_MTU_CHANGE";
    case 11022: return "IP_UNLOAD";
    case 11050:
    case 11255: return "IP_GENERAL_FAILURE";
    default: return "IP_OTHERERR";
  }
}

// Sentences for reply statuses. 0 is the only code outside the 11001–11050 range with a text.
// Codes 11019–11022 and 11255 have a name in ReplyName but no sentence here, so they get an empty
// string, as any unlisted code does.
const char* ReplyText(uint32_t code) {
  switch (code) {
    case 0: return "The status was success";
    case 11001: return "The reply buffer was too small";
    case 11002: return "The destination network was unreachable";
    case 11003: return "The destination host was unreachable";
    case 11004: return "The destination protocol was unreachable";
    case 11005: return "The destination port was unreachable";
    case 11006: return "Insufficient IP resources were available";
    case 11007: return "A bad IP option was specified";
    case 11008: return "A hardware error occurred";
    case 11009: return "The packet was too big";
    case 11010: return "The request timed out";
    case 11011: return "A bad request";
    case 11012: return "A bad route";
    case 11013: return "The time to live (TTL) expired in transit";
    case 11014: return "The time to live expired during fragment reassembly";
    case 11015: return "A parameter problem";
    case 11016:
      return "Datagrams are arriving too fast to be processed and datagrams may have been discarded";
    case 11017: return "An IP option was too big";
    case 11018: return "A bad destination";
    case 11050: return "A general failure. This error can be returned for some malformed ICMP packets";
    default: return "";
  }
}

// Covers only a few of the codes that ErrorText knows. Codes such as 8, 10040–10109, 11003 and
// 11004 have a sentence but are named "WSA_OTHERERR". 11001 and 11002 also appear in ReplyName
// with another meaning, so the caller's kind must pick the table.
const char* ErrorName(uint32_t code) {
  switch (code) {
    case 10000: return "WSA_BASEERR";
    case 10004: return "WSA_EINTR";
    case 10009: return "WSA_EBADF";
    case 10013: return "WSA_EACCES";
    case 10014: return "WSA_EFAULT";
    case 10022: return "WSA_EINVAL";
    case 10024: return "WSA_EMFILE";
    case 11001: return "WSA_HOST_NOT_FOUND";
    case 11002: return "WSA_TRY_AGAIN";
    default: return "WSA_OTHERERR";
  }
}

// Our own sentences for every code the Linux layer produces; the C library's messages depend
// on the locale, and the program shows English here in both languages.
const char* ErrorText(uint32_t code) {
  // Code 8 is what CodeFromAddrInfoError returns for EAI_MEMORY. The 100xx codes are those
  // WsaCodeFromErrno and the resolver mappings produce. An unlisted code gives an empty string,
  // which callers cannot tell apart from a code that has no text.
  switch (code) {
    case 8: return "Not enough memory is available to complete the operation";
    case 10000: return "An unexpected network error occurred";
    case 10004: return "The operation was interrupted";
    case 10009: return "The ICMP handle could not be opened";
    case 10013: return "Permission to send ICMP packets was denied";
    case 10014: return "A bad address was passed to a network call";
    case 10022: return "An invalid argument was supplied";
    case 10024: return "Too many open files";
    case 10040: return "The message was too long";
    case 10043: return "The protocol is not supported";
    case 10044: return "The socket type is not supported";
    case 10047: return "The address family is not supported";
    case 10049: return "The requested address is not valid here";
    case 10050: return "The network is down";
    case 10051: return "The network is unreachable";
    case 10055: return "Not enough buffer space is available";
    case 10060: return "The connection timed out";
    case 10061: return "The connection was refused";
    case 10064: return "The host is down";
    case 10065: return "There is no route to the host";
    case 10109: return "The service is not supported for this socket type";
    case 11001: return "No such host is known";
    case 11002: return "The name could not be resolved now; try again later";
    case 11003: return "A non-recoverable error occurred during name resolution";
    case 11004: return "The name is valid but has no address of the requested type";
    default: return "";
  }
}

}  // namespace
// clang-format on

std::string IcmpStatusName(uint32_t code, uint8_t kind) {
  // The kind picks the table, since the same number means different things. Code 11001 gives
  // "IP_BUF_TOO_SMALL" for kKindReply and "WSA_HOST_NOT_FOUND" for kKindResolve or kKindEchoCall.
  // Resolution and echo-call errors share one table. Any other kind gives "ERROR".
  switch (kind) {
    case kKindReply:
      return ReplyName(code);
    case kKindResolve:
    case kKindEchoCall:
      return ErrorName(code);
    default:
      return "ERROR";
  }
}

// Uses the same dispatch as IcmpStatusName, but an unknown kind gives an empty string rather than
// a placeholder.
std::string IcmpStatusText(uint32_t code, uint8_t kind) {
  switch (kind) {
    case kKindReply:
      return ReplyText(code);
    case kKindResolve:
    case kKindEchoCall:
      return ErrorText(code);
    default:
      return "";
  }
}

}  // namespace tv
