#pragma once
// Base64 with the standard alphabet and "=" padding, as the settings file stores log file names;
// UTF-7 uses the same alphabet without padding.

#include <optional>
#include <string>
#include <string_view>

namespace tv {

inline constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The value 0..63 of a Base64 character, -1 for any other character.
int Base64Value(char c);

std::string EncodeBase64(std::string_view bytes);
// Nothing when the text is not valid padded Base64 (blanks and line breaks are skipped).
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace tv
