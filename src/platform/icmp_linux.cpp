// One blocking ICMP echo over a Linux datagram ("ping") socket or, when the process may not
// open one, a raw ICMP socket. See icmp.h for the contract the probe threads rely on.

#include "platform/icmp_linux.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <linux/filter.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <system_error>

namespace tv {
namespace {

using Clock = std::chrono::steady_clock;

// From <linux/icmp.h>, which clashes with the C library's headers.
constexpr int kIcmpFilter = 1;
struct TIcmpFilter {
  uint32_t data;
};

constexpr uint8_t kEchoReply = 0;
constexpr uint8_t kDestUnreachable = 3;
constexpr uint8_t kSourceQuench = 4;
constexpr uint8_t kRedirect = 5;
constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kTimeExceeded = 11;
constexpr uint8_t kParameterProblem = 12;

uint16_t Checksum(const uint8_t* data, size_t len) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < len; i += 2) sum += uint32_t(data[i]) << 8 | data[i + 1];
  if (len & 1) sum += uint32_t(data[len - 1]) << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return uint16_t(~sum);
}

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

int64_t RealtimeNs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The round trip in whole milliseconds, rounded down, as callers compare it against integer
// time-outs. The kernel's receive stamp leaves out how long this thread took to wake up after
// the answer arrived; the stamp is wall-clock time, so it is used only when it lies between the
// send and now by the steady clock (a clock step in between would fake any value).
uint32_t RoundTripMs(Clock::time_point t0, int64_t sentRealNs, int64_t receivedRealNs) {
  const int64_t elapsedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
  int64_t ns = elapsedNs;
  if (receivedRealNs > 0) {
    const int64_t kernelNs = receivedRealNs - sentRealNs;
    if (kernelNs >= 0 && kernelNs <= elapsedNs) ns = kernelNs;
  }
  return uint32_t(ns / 1000000);
}

std::atomic<uint32_t> g_idCounter{0};

// One datagram with its sender and control messages (TTL, error, receive stamp).
struct TReceived {
  uint8_t data[1500];
  alignas(cmsghdr) uint8_t control[512];
  sockaddr_in from{};
  iovec iov{};
  msghdr msg{};

  ssize_t Receive(int fd, int flags) {
    iov = {data, sizeof data};
    msg = {};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    return recvmsg(fd, &msg, flags);
  }

  // The control messages, read in one pass: the TTL the answer arrived with (0 when the kernel
  // gave none), when the kernel received it (wall clock, ns; 0 without a stamp) and, from the
  // error queue, the error itself.
  struct TControl {
    int ttl = 0;
    int64_t stampNs = 0;
    const sock_extended_err* error = nullptr;
  };
  TControl Control() {
    TControl out;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == SOL_IP && c->cmsg_type == IP_TTL) {
        std::memcpy(&out.ttl, CMSG_DATA(c), sizeof out.ttl);
      } else if (c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR) {
        out.error = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
      } else if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
        timespec ts{};
        std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
        out.stampNs = int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
      }
    }
    return out;
  }
};

}  // namespace

uint32_t WsaCodeFromErrno(int err) {
  switch (err) {
    case EINTR:
      return kErrorInterrupted;
    case EBADF:
      return kErrorBadHandle;
    case EPERM:
    case EACCES:
      return kErrorAccess;
    case EFAULT:
      return 10014;
    case EINVAL:
      return 10022;
    case EMFILE:
    case ENFILE:
      return 10024;
    case EMSGSIZE:
      return 10040;
    case EPROTONOSUPPORT:
      return 10043;
    case ESOCKTNOSUPPORT:
      return 10044;
    case EAFNOSUPPORT:
      return 10047;
    case EADDRNOTAVAIL:
      return 10049;
    case ENETDOWN:
      return 10050;
    case ENETUNREACH:
      return 10051;
    case ENOMEM:
    case ENOBUFS:
      return 10055;
    case ETIMEDOUT:
      return 10060;
    case ECONNREFUSED:
      return 10061;
    case EHOSTDOWN:
      return 10064;
    case EHOSTUNREACH:
      return 10065;
    default:
      return kErrorBase;
  }
}

uint32_t IcmpErrorStatus(uint8_t type, uint8_t code) {
  switch (type) {
    case kDestUnreachable:
      switch (code) {
        case 0:
        case 6:
        case 9:
        case 11:
          return kStatusNetUnreachable;
        case 1:
        case 7:
        case 8:
        case 10:
        case 12:
        case 13:
        case 14:
        case 15:
          return kStatusHostUnreachable;
        case 2:
          return kStatusProtUnreachable;
        case 3:
          return kStatusPortUnreachable;
        case 4:
          return kStatusPacketTooBig;
        case 5:
          return kStatusBadRoute;
        default:
          return kStatusGeneralFailure;
      }
    case kTimeExceeded:
      return code == 1 ? kStatusTtlExpiredReassembly : kStatusTtlExpiredTransit;
    case kParameterProblem:
      return kStatusParamProblem;
    case kSourceQuench:
      return kStatusSourceQuench;
    case kRedirect:
    case kEchoReply:
    case kEchoRequest:
      return 0;
    default:
      return kStatusGeneralFailure;
  }
}

TIcmpSocket::TIcmpSocket(TIcmpSocketMode mode) { Open(mode); }

std::string TIcmpSocket::FailureReason() const {
  if (fd_ >= 0) return {};
  if (NotPermitted()) return "ICMP not permitted: grant CAP_NET_RAW or widen net.ipv4.ping_group_range";
  return "ICMP socket could not be opened: " + std::generic_category().message(openError_);
}

TIcmpSocket::~TIcmpSocket() {
  if (fd_ >= 0) close(fd_);
  if (wakeFd_ >= 0) close(wakeFd_);
}

bool TIcmpSocket::Open(TIcmpSocketMode mode) {
  int fd = -1;
  if (mode != TIcmpSocketMode::Raw) {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) {
      mode_ = TIcmpSocketMode::Datagram;
    } else {
      openError_ = errno;
      if (mode == TIcmpSocketMode::Datagram || (openError_ != EACCES && openError_ != EPERM)) return false;
    }
  }
  if (fd < 0) {
    fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
      openError_ = errno;
      return false;
    }
    mode_ = TIcmpSocketMode::Raw;
  }
  int on = 1;
  // Receive stamps from the kernel, so that a busy machine's late wake-up is not counted as
  // network time. Only a gain in accuracy: without them the time is read on waking.
  (void)setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  bool ok = true;
  if (mode_ == TIcmpSocketMode::Datagram) {
    // Without IP_RECVERR the kernel drops time-exceeded and unreachable messages for this
    // socket instead of queueing them; IP_RECVTTL hands us the answering packet's TTL.
    ok = ok && setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on) == 0 &&
         setsockopt(fd, SOL_IP, IP_RECVTTL, &on, sizeof on) == 0;
  } else {
    // A raw socket sees every ICMP packet of the host; keep only the kinds we can match.
    TIcmpFilter filter{~((1u << kEchoReply) | (1u << kDestUnreachable) | (1u << kSourceQuench) |
                         (1u << kTimeExceeded) | (1u << kParameterProblem))};
    ok = ok && setsockopt(fd, SOL_RAW, kIcmpFilter, &filter, sizeof filter) == 0;
    id_ = uint16_t((uint32_t(getpid()) ^ (g_idCounter.fetch_add(1) * 0x9E37u)) & 0xFFFF);
    // Every raw ICMP socket of the host gets a copy of every ICMP packet; answers meant for
    // other handles (every ping thread has one) are dropped in the kernel, so that a thread
    // wakes only for its own: echo replies and the errors that quote an echo request, both by
    // the echo id. Anything the filter cannot read is dropped too, as it could not match.
    sock_filter code[] = {
        BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),  // X = IP header length
        BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),   // ICMP type
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kEchoReply, 0, 2),
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),  // echo id
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, id_, 11, 12),
        BPF_STMT(BPF_LD | BPF_B | BPF_IND, 8 + 9),  // protocol of the quoted IP header
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IPPROTO_ICMP, 0, 10),
        BPF_STMT(BPF_LD | BPF_B | BPF_IND, 8),  // X += quoted IP header length
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0x0F),
        BPF_STMT(BPF_ALU | BPF_LSH | BPF_K, 2),
        BPF_STMT(BPF_ALU | BPF_ADD | BPF_X, 0),
        BPF_STMT(BPF_MISC | BPF_TAX, 0),
        BPF_STMT(BPF_LD | BPF_B | BPF_IND, 8),  // quoted ICMP type
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kEchoRequest, 0, 3),
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, 8 + 4),  // quoted echo id
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, id_, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0xFFFF),
        BPF_STMT(BPF_RET | BPF_K, 0),
    };
    sock_fprog program{uint16_t(sizeof code / sizeof code[0]), code};
    ok = ok && setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
  }
  if (ok) wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (!ok || wakeFd_ < 0) {
    openError_ = errno;
    close(fd);
    mode_ = TIcmpSocketMode::Auto;
    return false;
  }
  fd_ = fd;
  openError_ = 0;
  return true;
}

bool TIcmpSocket::NotPermitted() const { return fd_ < 0 && (openError_ == EACCES || openError_ == EPERM); }

void TIcmpSocket::Wake() {
  woken_ = true;
  if (wakeFd_ >= 0) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
  }
}

bool TIcmpSocket::DrainErrorQueue() {
  TReceived r;
  bool any = false;
  for (int i = 0; i < 256; ++i) {
    if (r.Receive(fd_, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    any = true;
  }
  return any;
}

uint32_t TIcmpSocket::SendEcho(uint32_t ip, TEchoReply& reply, uint8_t ttl, int timeoutMs) {
  reply.Address = 0;
  reply.RoundTripTime = 0;
  reply.Ttl = 0;
  if (fd_ < 0) return kErrorBadHandle;
  if (woken_) return kErrorInterrupted;
  if (ttl == 0) ttl = 1;  // IP_TTL refuses 0
  if (timeoutMs < 1) timeoutMs = 1;

  if (ttl != lastTtl_) {
    int value = ttl;
    if (setsockopt(fd_, IPPROTO_IP, IP_TTL, &value, sizeof value) != 0) return WsaCodeFromErrno(errno);
    lastTtl_ = ttl;
  }
  const uint16_t seq = ++seq_;
  uint8_t packet[8] = {kEchoRequest,      0,           0, 0, uint8_t(id_ >> 8), uint8_t(id_),
                       uint8_t(seq >> 8), uint8_t(seq)};
  if (mode_ == TIcmpSocketMode::Raw) {
    uint16_t sum = Checksum(packet, sizeof packet);
    packet[2] = uint8_t(sum >> 8);
    packet[3] = uint8_t(sum);
  }  // the kernel fills in id and checksum of a datagram socket's echo
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = ip;

  Clock::time_point t0;
  int64_t sentRealNs = 0;
  auto send = [&] {
    t0 = Clock::now();
    sentRealNs = RealtimeNs();
    ssize_t sent;
    do {
      sent = sendto(fd_, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    } while (sent < 0 && errno == EINTR);
    return sent >= 0 ? 0 : errno;
  };
  int err = send();
  // A router's error that came after an earlier echo gave up leaves the datagram socket with a
  // pending error, which fails the next send once; that is old news, not this echo's route.
  if (err != 0 && mode_ == TIcmpSocketMode::Datagram && DrainErrorQueue()) err = send();
  if (err != 0) {
    if (err == ENETUNREACH || err == EHOSTUNREACH) {
      // The local routing table refuses the destination: report it like a router would.
      reply.Status = err == ENETUNREACH ? kStatusNetUnreachable : kStatusHostUnreachable;
      return reply.Status;
    }
    return WsaCodeFromErrno(err);
  }
  const Clock::time_point deadline = t0 + std::chrono::milliseconds(timeoutMs);

  for (;;) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) break;
    const auto leftNs = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec ts{time_t(leftNs / 1000000000), long(leftNs % 1000000000)};
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int n = ppoll(fds, 2, &ts, nullptr);
    if (n < 0) {
      if (errno == EINTR) continue;
      return WsaCodeFromErrno(errno);
    }
    if (n == 0) break;
    if (fds[1].revents) return kErrorInterrupted;

    int matched = 0;
    uint32_t code = 0;
    receivedNs_ = 0;
    if (mode_ == TIcmpSocketMode::Datagram) {
      if (fds[0].revents & POLLERR) matched = ReadDatagramError(ip, seq, reply, &code);
      if (matched == 0 && (fds[0].revents & POLLIN)) matched = ReadDatagramReply(seq, reply);
    } else {
      matched = ReadRaw(ip, seq, reply);
    }
    if (matched < 0) return code;
    if (matched > 0) {
      reply.RoundTripTime = RoundTripMs(t0, sentRealNs, receivedNs_);
      return 0;
    }
  }
  reply.Status = kStatusTimedOut;
  return kStatusTimedOut;
}

int TIcmpSocket::ReadDatagramError(uint32_t ip, uint16_t seq, TEchoReply& reply, uint32_t* code) {
  TReceived r;
  const ssize_t len = r.Receive(fd_, MSG_ERRQUEUE | MSG_DONTWAIT);
  if (len < 0) return 0;

  const TReceived::TControl control = r.Control();
  const sock_extended_err* ee = control.error;
  // The queued data is our own request: only an error about this echo answers it.
  if (!ee || len < 8 || r.data[0] != kEchoRequest || Get16(r.data + 6) != seq) return 0;
  if (r.msg.msg_namelen >= sizeof r.from && r.from.sin_addr.s_addr != ip) return 0;
  if (ee->ee_origin == SO_EE_ORIGIN_ICMP) {
    const uint32_t status = IcmpErrorStatus(ee->ee_type, ee->ee_code);
    if (status == 0) return 0;
    sockaddr_in offender{};
    std::memcpy(&offender, SO_EE_OFFENDER(ee), sizeof offender);
    reply.Status = status;
    reply.Address = offender.sin_addr.s_addr;
    reply.Ttl = uint8_t(control.ttl);
    receivedNs_ = control.stampNs;
    return 1;
  }
  if (ee->ee_origin == SO_EE_ORIGIN_LOCAL) {
    if (ee->ee_errno == ENETUNREACH || ee->ee_errno == EHOSTUNREACH) {
      reply.Status = ee->ee_errno == ENETUNREACH ? kStatusNetUnreachable : kStatusHostUnreachable;
      *code = reply.Status;
    } else {
      *code = WsaCodeFromErrno(int(ee->ee_errno));
    }
    return -1;
  }
  return 0;
}

int TIcmpSocket::ReadDatagramReply(uint16_t seq, TEchoReply& reply) {
  TReceived r;
  // A pending socket error fails a plain read with EHOSTUNREACH: that is news for the error
  // queue, which the next poll reports, not a failure of this echo.
  const ssize_t len = r.Receive(fd_, MSG_DONTWAIT);
  if (len < 8 || r.data[0] != kEchoReply || Get16(r.data + 6) != seq) return 0;
  const TReceived::TControl control = r.Control();
  reply.Status = 0;
  reply.Address = r.from.sin_addr.s_addr;
  reply.Ttl = uint8_t(control.ttl);
  receivedNs_ = control.stampNs;
  return 1;
}

int TIcmpSocket::ReadRaw(uint32_t ip, uint16_t seq, TEchoReply& reply) {
  TReceived r;
  const ssize_t n = r.Receive(fd_, MSG_DONTWAIT);
  const uint8_t* buf = r.data;
  if (n < 20) return 0;
  const size_t len = size_t(n);
  const size_t ihl = size_t(buf[0] & 0x0F) * 4;
  if (ihl < 20 || len < ihl + 8) return 0;
  const uint8_t* icmp = buf + ihl;
  const uint8_t type = icmp[0];
  if (type == kEchoReply) {
    if (Get16(icmp + 4) != id_ || Get16(icmp + 6) != seq) return 0;
    reply.Status = 0;
  } else {
    const uint32_t status = IcmpErrorStatus(type, icmp[1]);
    if (status == 0) return 0;
    // The error quotes the IP header and the first 8 bytes of the packet it is about.
    const uint8_t* inner = icmp + 8;
    const size_t innerAvail = len - ihl - 8;
    if (innerAvail < 20) return 0;
    const size_t innerIhl = size_t(inner[0] & 0x0F) * 4;
    if (innerIhl < 20 || innerAvail < innerIhl + 8 || inner[9] != IPPROTO_ICMP) return 0;
    uint32_t innerDst;
    std::memcpy(&innerDst, inner + 16, 4);
    const uint8_t* echo = inner + innerIhl;
    if (innerDst != ip || echo[0] != kEchoRequest || Get16(echo + 4) != id_ || Get16(echo + 6) != seq)
      return 0;
    reply.Status = status;
  }
  std::memcpy(&reply.Address, buf + 12, 4);
  reply.Ttl = buf[8];
  receivedNs_ = r.Control().stampNs;
  return 1;
}

std::unique_ptr<IIcmpHandle> CreateIcmpHandle(TIcmpSocketMode mode) {
  return std::make_unique<TIcmpSocket>(mode);
}

std::unique_ptr<IIcmpHandle> CreateIcmpHandle() { return CreateIcmpHandle(TIcmpSocketMode::Auto); }

}  // namespace tv
