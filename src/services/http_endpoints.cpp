#include "http_endpoints.h"

#include <cstdlib>

namespace tv {

std::string_view ServiceEndpointVariable(TServiceEndpoint endpoint) {
  switch (endpoint) {
    case TServiceEndpoint::Online:
      return "TARVELIN_ONLINE_URL";
    case TServiceEndpoint::Update:
      return "TARVELIN_UPDATE_URL";
    case TServiceEndpoint::Analytics:
      return "TARVELIN_ANALYTICS_URL";
    case TServiceEndpoint::Catalogue:
      return "TARVELIN_CATALOGUE_URL";
  }
  return {};
}

// No service has a real host yet. A made-up one would still cost a name lookup per request, so
// a service is not contacted at all until an address is given.
std::string_view ServiceEndpointDefault(TServiceEndpoint endpoint) {
  switch (endpoint) {
    case TServiceEndpoint::Online:
    case TServiceEndpoint::Update:
    case TServiceEndpoint::Analytics:
    case TServiceEndpoint::Catalogue:
      return "";
  }
  return {};
}

std::string ServiceEndpointBase(TServiceEndpoint endpoint) {
  const std::string variable(ServiceEndpointVariable(endpoint));
  if (const char* value = std::getenv(variable.c_str()); value != nullptr) return value;
  return std::string(ServiceEndpointDefault(endpoint));
}

std::string ServiceUrl(TServiceEndpoint endpoint, std::string_view path) {
  std::string base = ServiceEndpointBase(endpoint);
  if (base.empty()) return {};
  while (!base.empty() && base.back() == '/') base.pop_back();
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return base + "/" + std::string(path);
}

}  // namespace tv
