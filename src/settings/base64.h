#pragma once
// Base64 with the standard alphabet and "=" padding, as the settings file stores log file names.

#include <optional>
#include <string>
#include <string_view>

namespace tv {

std::string EncodeBase64(std::string_view bytes);
// Nothing when the text is not valid padded Base64 (blanks and line breaks are skipped).
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace tv
