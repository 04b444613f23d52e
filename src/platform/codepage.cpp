/*
 * Converts text between UTF-8 and numbered code pages through iconv, and checks UTF-8 validity.
 * CodePageName turns a number into an iconv name, TIconv owns the descriptor opened for it, and
 * Convert drives that descriptor, handing each rejected input sequence to a callback.
 * CodePageToUtf8 writes U+FFFD for each bad byte. Utf8ToCodePage first runs SanitizeUtf8, which is
 * built on Utf8SequenceLength, so its callback sees only valid characters that the page cannot
 * hold.
 */
#include "codepage.h"

#include <iconv.h>

#include <cerrno>
#include <utility>

namespace tv {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Copying is deleted so the descriptor is closed once, and only when iconv_open succeeded;
// iconv_open reports failure as (iconv_t)-1.
class TIconv {
 public:
  TIconv(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {}
  ~TIconv() {
    if (ok()) iconv_close(cd_);
  }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Converts in, calling onInvalid(in, out) at every byte sequence iconv rejects (EILSEQ, or an
// incomplete sequence at the end); onInvalid appends its substitute and returns the bytes to skip.
template <typename OnInvalid>
std::string Convert(const TIconv& cd, std::string_view in, OnInvalid onInvalid) {
  std::string out;
  out.resize(in.size() * 2 + 16);
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  size_t used = 0;
  iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
  bool flushing = false;
  for (;;) {
    char* outPtr = out.data() + used;
    size_t outLeft = out.size() - used;
    size_t rc = flushing ? iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft)
                         : iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft);
    used = out.size() - outLeft;
    if (rc != static_cast<size_t>(-1)) {
      if (flushing) break;
      flushing = true;  // write any pending shift state (UTF-7 closes its base64 run here)
      continue;
    }
    if (errno == E2BIG) {
      out.resize(out.size() * 2 + 16);
      continue;
    }
    // EILSEQ or EINVAL: substitute and skip the offending input.
    out.resize(used);
    // Example: UTF-8 bytes "a\xC3" stop with EINVAL at the lone \xC3, where inLeft is 1. The
    // callback appends U+FFFD and returns 1, so the result is "a" then U+FFFD. A skip of 0, or one
    // past the end, is clamped to the rest of the input so the loop always ends.
    size_t skip = onInvalid(std::string_view(inPtr, inLeft), out);
    if (skip == 0 || skip > inLeft) skip = inLeft;
    inPtr += skip;
    inLeft -= skip;
    used = out.size();
    out.resize(used + inLeft * 2 + 16);
    iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(used);
  return out;
}

}  // namespace

size_t Utf8SequenceLength(std::string_view text, size_t pos) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const size_t left = text.size() - pos;
  const unsigned char c = b(0);
  // Precondition: pos < text.size(). Lead bytes 0xC0, 0xC1 and those above 0xF4 reach the final
  // else, so every two-byte overlong form is refused by its lead byte alone.
  if (c < 0x80) return 1;
  size_t len;
  char32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else
    return 0;
  if (left < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  // Longer overlong forms need the decoded value: E0 80 80 decodes to 0, and F4 90 80 80 to
  // 0x110000, so both are refused.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
  // Encoded surrogate halves are refused; ED A0 80 decodes to 0xD800.
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  return len;
}

std::string SanitizeUtf8(std::string_view text) {
  std::string out;
  size_t pos = 0;
  // Fast path: most texts are valid and come back as they are.
  while (pos < text.size()) {
    const size_t len = Utf8SequenceLength(text, pos);
    if (len == 0) break;
    pos += len;
  }
  if (pos == text.size()) return std::string(text);
  out.assign(text.substr(0, pos));
  while (pos < text.size()) {
    const size_t len = Utf8SequenceLength(text, pos);
    // Each invalid byte gets its own U+FFFD and scanning resumes at the next byte, so a truncated
    // "\xE2\x82" gives two replacements.
    if (len == 0) {
      out += kReplacement;
      ++pos;
    } else {
      out.append(text.substr(pos, len));
      pos += len;
    }
  }
  return out;
}

std::string CodePageName(int codePage) {
  switch (codePage) {
    case 65000:
      return "UTF-7";
    case 65001:
      return "UTF-8";
    case 1200:
      return "UTF-16LE";
    case 1201:
      return "UTF-16BE";
    case 12000:
      return "UTF-32LE";
    case 12001:
      return "UTF-32BE";
    case 20866:
      return "KOI8-R";
    case 21866:
      return "KOI8-U";
    case 20127:
      return "ASCII";
    case 51932:
      return "EUC-JP";
    case 51949:
      return "EUC-KR";
    case 54936:
      return "GB18030";
    case 932:
      return "CP932";
    case 936:
      return "GBK";
    case 949:
      return "CP949";
    case 950:
      return "BIG5";
    default:
      break;
  }
  // 28595 gives "ISO-8859-5"; any other unnamed number becomes "CP<n>", so 1251 gives "CP1251".
  if (codePage >= 28591 && codePage <= 28606) return "ISO-8859-" + std::to_string(codePage - 28590);
  return "CP" + std::to_string(codePage);
}

bool IsCodePageAvailable(int codePage) {
  if (codePage <= 0) return false;
  const std::string name = CodePageName(codePage);
  // A page that iconv converts only one way counts as unavailable.
  return TIconv(name, "UTF-8").ok() && TIconv("UTF-8", name).ok();
}

int CodePageMaxCharSize(int codePage) {
  switch (codePage) {
    case 65001:
      return 4;
    case 65000:
      return 5;
    case 932:
    case 936:
    case 949:
    case 950:
    case 1361:
    case 51932:
    case 51949:
      return 2;
    case 54936:
      return 4;
    case 1200:
    case 1201:
      return 4;
    default:
      return 1;
  }
}

std::optional<std::string> CodePageToUtf8(int codePage, std::string_view bytes) {
  TIconv cd("UTF-8", CodePageName(codePage));
  if (!cd.ok()) return std::nullopt;
  return Convert(cd, bytes, [](std::string_view, std::string& out) {
    out += kReplacement;
    return size_t{1};
  });
}

std::optional<std::string> Utf8ToCodePage(int codePage, std::string_view utf8) {
  TIconv cd(CodePageName(codePage), "UTF-8");
  if (!cd.ok()) return std::nullopt;
  const std::string clean = SanitizeUtf8(utf8);
  return Convert(cd, clean, [](std::string_view rest, std::string& out) {
    out += '?';
    const size_t len = Utf8SequenceLength(rest, 0);
    // The whole character is skipped, so "é" (two bytes) converted to ASCII gives one "?".
    return len == 0 ? size_t{1} : len;
  });
}

}  // namespace tv
