#pragma once

#include <string>
#include <string_view>

#include "json/json.h"

namespace tv {

// Readable form of a test input for failure messages (control characters shown as \xNN).
inline std::string ToUtf8ForTrace(std::u16string_view text) {
  std::string out;
  for (char16_t c : JsonUtf8ToUtf16(JsonUtf16ToUtf8(text.substr(0, 80)))) {
    if (c < 32) {
      static const char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += JsonUtf16ToUtf8(std::u16string_view(&c, 1));
    }
  }
  return out;
}

}  // namespace tv
