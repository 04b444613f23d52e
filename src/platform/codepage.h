#pragma once
// Code-page conversion between UTF-8 (the program's own text) and the bytes of a numbered code
// page, over glibc iconv. The one implementation; there is no fake, conversions are pure.
//
// Characters a code page cannot represent become "?"; byte sequences that are not valid in the
// source become U+FFFD (one per offending byte), so a conversion never fails on content.

#include <optional>
#include <string>
#include <string_view>

namespace tv {

// The iconv name of a code page number: 1251 -> "CP1251", 20866 -> "KOI8-R",
// 28595 -> "ISO-8859-5", 65000 -> "UTF-7", 65001 -> "UTF-8" ... ; "CP<n>" for the rest.
std::string CodePageName(int codePage);
// True when iconv can convert between the code page and UTF-8 both ways.
bool IsCodePageAvailable(int codePage);
// Largest number of bytes one character takes in the code page (1 for single-byte pages).
int CodePageMaxCharSize(int codePage);

// Both return nullopt only when the code page is unavailable.
std::optional<std::string> CodePageToUtf8(int codePage, std::string_view bytes);
std::optional<std::string> Utf8ToCodePage(int codePage, std::string_view utf8);

// Replaces every invalid UTF-8 sequence with U+FFFD (one per offending byte); valid text is
// returned unchanged. Overlong forms, surrogates and values above U+10FFFF count as invalid.
std::string SanitizeUtf8(std::string_view text);
// Length of the valid UTF-8 sequence starting at text[pos], 0 when it is invalid there.
size_t Utf8SequenceLength(std::string_view text, size_t pos);

}  // namespace tv
