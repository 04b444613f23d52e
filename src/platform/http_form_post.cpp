/*
 * Builds url-encoded form bodies and sends them as a POST through HttpTransfer. PercentEncode
 * escapes each byte outside the unreserved set, FormUrlEncode joins the encoded pairs in their
 * given order, and HttpFormPost copies the post's settings into a THttpTransfer with the form
 * headers first.
 */
#include "http_form_post.h"

namespace tv {

namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // "a b&c" becomes "a%20b%26c"; byte 0xC3 becomes "%C3", its high and low nibble each looked up
    // in kHex.
    if (Unreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::string FormUrlEncode(const THttpFormFields& fields) {
  std::string body;
  for (const auto& [key, value] : fields) {
    // An empty field list gives an empty body; an empty key still gives "=value".
    if (!body.empty()) body.push_back('&');
    body += PercentEncode(key);
    body.push_back('=');
    body += PercentEncode(value);
  }
  return body;
}

THttpOutcome HttpFormPost(const THttpFormPost& post) {
  THttpTransfer transfer;
  transfer.Url = post.Url;
  transfer.Headers = {"Content-Type: application/x-www-form-urlencoded",
                      // A collector that ignores "100-continue" would cost every larger hit a second's pause.
                      "Expect:"};
  if (!post.UserAgent.empty()) transfer.Headers.push_back("User-Agent: " + post.UserAgent);
  // The caller's headers follow the defaults and the User-Agent, in the caller's order.
  transfer.Headers.insert(transfer.Headers.end(), post.Headers.begin(), post.Headers.end());
  transfer.ConnectTimeoutMs = post.ConnectTimeoutMs;
  transfer.StallTimeoutMs = post.StallTimeoutMs;
  transfer.TotalTimeoutMs = post.TotalTimeoutMs;
  // Bounds even the dropped answer, 65536 bytes by default.
  transfer.MaxBodyBytes = post.MaxResponseBytes;
  transfer.Cancel = post.Cancel;
  transfer.PostBody = FormUrlEncode(post.Fields);
  // The answer is read and dropped.
  return HttpTransfer(transfer);
}

}  // namespace tv
