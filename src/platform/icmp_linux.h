#pragma once
// The Linux echo handle behind CreateIcmpHandle(), and the code mappings it shares with the
// resolver. Callers use icmp.h; this header is for the handle's own tests and the benchmark.

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/icmp.h"

namespace tv {

// A Windows-style error code (10000 + BSD errno, 10055 for ENOBUFS, ...) for a Linux errno, so
// callers and the message tables see one code set on every platform.
uint32_t WsaCodeFromErrno(int err);

// The reply status for an ICMP error message (type, code) that quotes our echo request;
// 0 when the message is not one we report (a redirect, say).
uint32_t IcmpErrorStatus(uint8_t type, uint8_t code);

class TIcmpSocket final : public IIcmpHandle {
 public:
  explicit TIcmpSocket(TIcmpSocketMode mode);
  ~TIcmpSocket() override;
  TIcmpSocket(const TIcmpSocket&) = delete;
  TIcmpSocket& operator=(const TIcmpSocket&) = delete;

  uint32_t SendEcho(uint32_t ip, TEchoReply& reply, uint8_t ttl, int timeoutMs) override;
  void Wake() override;
  bool NotPermitted() const override;
  std::string FailureReason() const override;

  bool IsOpen() const { return fd_ >= 0; }
  // Datagram or Raw once open; Auto while not open.
  TIcmpSocketMode Mode() const { return mode_; }
  // The errno of the failed open, 0 when open.
  int OpenError() const { return openError_; }

 private:
  bool Open(TIcmpSocketMode mode);
  // Reads the error queue empty; true when it held anything.
  bool DrainErrorQueue();
  uint32_t SendRequest(uint32_t ip, uint16_t seq, TEchoReply& reply);
  // 1 = matched (reply filled), 0 = not ours, -1 = local error in *code.
  int ReadDatagramError(uint32_t ip, uint16_t seq, TEchoReply& reply, uint32_t* code);
  int ReadDatagramReply(uint16_t seq, TEchoReply& reply);
  int ReadRaw(uint32_t ip, uint16_t seq, TEchoReply& reply);

  int fd_ = -1;
  int wakeFd_ = -1;
  int openError_ = 0;
  TIcmpSocketMode mode_ = TIcmpSocketMode::Auto;
  uint16_t id_ = 0;  // raw sockets only; the kernel picks the datagram socket's id
  uint16_t seq_ = 0;
  int lastTtl_ = -1;
  int64_t receivedNs_ = 0;  // the kernel's receive stamp of the answer just read, 0 without one
  std::atomic<bool> woken_{false};
};

}  // namespace tv
