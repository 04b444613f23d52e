#pragma once
// The network services the program talks to, in one place. Each base address can be replaced
// through an environment variable so that tests and local services can point the program
// elsewhere; callers append their own path to it. The defaults lie under the reserved
// ".invalid" domain until real hosts are chosen; the analytics address is empty by default,
// and an empty address means the service is not contacted at all.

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
// The compiled-in base address.
std::string_view ServiceEndpointDefault(TServiceEndpoint endpoint);
// The base address in effect: the variable's value when set (even when empty), else the default.
std::string ServiceEndpointBase(TServiceEndpoint endpoint);
// Base address + path, with exactly one "/" between them; empty when the base address is empty.
std::string ServiceUrl(TServiceEndpoint endpoint, std::string_view path);

}  // namespace tv
