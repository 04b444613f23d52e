#pragma once
// The system resolver behind SystemResolver(), split into the resolution rules (TResolver) and
// the C library calls they use (INameLookup), so tests can drive the rules with a fake.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/icmp.h"

namespace tv {

struct THostEntry {
  std::string OfficialName;
  std::vector<uint32_t> Addresses;  // network byte order, in the order the library gave them
};

class INameLookup {
 public:
  virtual ~INameLookup() = default;
  // getaddrinfo for IPv4 stream/TCP: an EAI_ code (0 = success) and, for EAI_SYSTEM, errno.
  virtual int AddrInfo(const std::string& host, std::vector<uint32_t>& addresses, int& sysErrno) = 0;
  // gethostbyname_r: true with an entry, else false with the h_errno value in hostError.
  virtual bool HostByName(const std::string& host, THostEntry& entry, int& hostError) = 0;
  // gethostbyaddr_r: true with the official name, else false with h_errno in hostError.
  virtual bool HostByAddr(uint32_t ip, std::string& name, int& hostError) = 0;
};
INameLookup& SystemNameLookup();

class TResolver final : public IResolver {
 public:
  explicit TResolver(INameLookup& lookup) : lookup_(lookup) {}
  uint32_t ResolveHostByAddrInfo(const std::string& host, TIPEntryList& out) override;
  uint32_t ResolveHostByName(const std::string& host, TIPEntryList& out) override;
  uint32_t ReverseLookup(uint32_t ip, std::string& name) override;

 private:
  INameLookup& lookup_;
};

// Windows-style resolution codes: getaddrinfo's EAI_ values and h_errno values.
uint32_t CodeFromAddrInfoError(int eai, int sysErrno);
uint32_t CodeFromHostError(int hostError, int sysErrno);

}  // namespace tv
