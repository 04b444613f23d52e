#pragma once
// The network services the program talks to, in one place. Each base address is given through
// an environment variable; callers append their own path to it. An empty address means the
// service is not configured: it is never contacted, nor its host looked up, and nothing tells
// the user about it. No address is built in, so out of the box the program talks to no service.

#include <string>
#include <string_view>

namespace tv {

enum class TServiceEndpoint {
  Online,     // online counts per cluster
  Update,     // version file and change lists
  Analytics,  // usage statistics
  Catalogue,  // the cluster catalogue repository
};

// The environment variable that overrides the endpoint's base address.
std::string_view ServiceEndpointVariable(TServiceEndpoint endpoint);
// The compiled-in base address: empty for every service.
std::string_view ServiceEndpointDefault(TServiceEndpoint endpoint);
// The base address in effect: the variable's value when set (even when empty), else the default.
std::string ServiceEndpointBase(TServiceEndpoint endpoint);
// Base address + path, with exactly one "/" between them; empty when the base address is empty.
std::string ServiceUrl(TServiceEndpoint endpoint, std::string_view path);

}  // namespace tv
