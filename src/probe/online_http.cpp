/*
 * Performs one cancellable GET of the online-count document, turning any transfer error into an
 * empty body.
 */
#include "online.h"
#include "services/http.h"

namespace tv {

std::string HttpOnlineFetch(const std::string& url, const std::shared_ptr<THttpCancel>& cancel) {
  RIRequest request = DefaultRequest(url);
  request.Cancel = cancel;
  const RIStringResult result = HttpGetString(request);
  return result.Error ? std::string() : result.Body;
}

}  // namespace tv
