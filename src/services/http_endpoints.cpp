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

std::string_view ServiceEndpointDefault(TServiceEndpoint endpoint) {
  switch (endpoint) {
    case TServiceEndpoint::Online:
      return "https://online.tarvelin.invalid";
    case TServiceEndpoint::Update:
      return "https://update.tarvelin.invalid";
    case TServiceEndpoint::Analytics:
      return "";
    case TServiceEndpoint::Catalogue:
      return "https://catalogue.tarvelin.invalid";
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
