/*
 * Converts the program's UTF-8 text to bytes in a chosen encoding and back: system code pages,
 * UTF-7, UTF-8 and UTF-16 in either byte order. Helpers detect an encoding from a byte-order
 * preamble and read or write whole files. TEncoding's public methods check 1-based text ranges or
 * 0-based byte ranges, then call the virtual raw methods. Those convert the whole range to a
 * string and copy it out. TMBCSEncoding converts code pages through the platform; the UTF-7, UTF-8
 * and UTF-16 classes replace its conversions or raw methods with ones done here.
 */
#include "encoding.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>

#include "encoding_files.h"
#include "platform/codepage.h"
#include "services/base64.h"

namespace tv {
namespace {

constexpr char16_t kReplacementChar = 0xFFFD;

[[noreturn]] void Fail(const char* message) { throw EEncodingError(message); }
// The format must contain "%d", and its first occurrence is replaced by the value; every call here
// passes such a format.
[[noreturn]] void Fail(const char* format, int value) {
  std::string text(format);
  text.replace(text.find("%d"), 2, std::to_string(value));
  throw EEncodingError(text);
}

// Keeps size estimates within int: TUTF8Encoding::MaxByteCount(INT_MAX) computes 3 * 2^31 and
// returns INT_MAX, and negatives give 0.
int Clamp(long long n) { return static_cast<int>(std::min<long long>(std::max<long long>(n, 0), INT_MAX)); }

void CheckCount(int n) {
  if (n < 0) Fail("Invalid count (%d)", n);
}

// Text positions are 1-based: for "abc", index 2 with count 2 passes (3 - 1 >= 2) and count 3
// fails. An empty text accepts only count 0.
void CheckText(std::string_view text, int index, int count) {
  if (text.empty() && count != 0) Fail("Invalid source array");
  if (index < 1) Fail("Character index out of bounds (%d)", index);
  if (count < 0) Fail("Invalid count (%d)", count);
  if (static_cast<long long>(text.size()) - (index - 1) < count) Fail("Invalid count (%d)", count);
}

// Byte positions are 0-based, unlike text; otherwise the checks match CheckText.
void CheckBytes(const TBytes& bytes, int index, int count) {
  if (bytes.empty() && count != 0) Fail("Invalid source array");
  if (index < 0) Fail("Start index out of bounds (%d)", index);
  if (count < 0) Fail("Invalid count (%d)", count);
  if (static_cast<long long>(bytes.size()) - index < count) Fail("Invalid count (%d)", count);
}

std::string_view AsChars(const uint8_t* bytes, int count) {
  return {reinterpret_cast<const char*>(bytes), static_cast<size_t>(std::max(count, 0))};
}

// Encoding into a buffer that is too small throws; the char version below truncates to charCount
// instead.
int CopyOut(std::string_view encoded, uint8_t* bytes, int byteCount) {
  if (static_cast<long long>(encoded.size()) > byteCount) Fail("Invalid destination array");
  if (!encoded.empty()) std::memmove(bytes, encoded.data(), encoded.size());
  return static_cast<int>(encoded.size());
}

int CopyOut(std::string_view decoded, char* chars, int charCount) {
  const size_t n = std::min(decoded.size(), static_cast<size_t>(std::max(charCount, 0)));
  if (n > 0) std::memmove(chars, decoded.data(), n);
  return static_cast<int>(n);
}

// An empty preamble matches any buffer.
bool BeginsWith(std::string_view bytes, const TBytes& preamble) {
  return bytes.size() >= preamble.size() &&
         std::equal(preamble.begin(), preamble.end(), bytes.begin(),
                    [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
}

// UTF-16 units to bytes and back in either byte order.
std::string UnitsToBytes(std::u16string_view units, bool bigEndian) {
  // Each unit becomes two bytes: 0x0416 gives 04 16 big-endian and 16 04 little-endian.
  std::string out(units.size() * 2, '\0');
  for (size_t i = 0; i < units.size(); ++i) {
    const auto hi = static_cast<char>(units[i] >> 8);
    const auto lo = static_cast<char>(units[i] & 0xFF);
    out[2 * i] = bigEndian ? hi : lo;
    out[2 * i + 1] = bigEndian ? lo : hi;
  }
  return out;
}

std::u16string BytesToUnits(std::string_view bytes, bool bigEndian) {
  // An odd trailing byte is dropped, since the unit count is size / 2.
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    const auto a = static_cast<uint8_t>(bytes[2 * i]);
    const auto b = static_cast<uint8_t>(bytes[2 * i + 1]);
    units[i] = static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
  }
  return units;
}

// --- UTF-7 ---------------------------------------------------------------------------------

bool IsDirectUtf7(char16_t c) {
  // Letters, digits and the listed punctuation and white space are written as themselves;
  // everything else, including "+", is not.
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c != 0 && std::u16string_view(u"'(),-./:? \t\r\n").find(c) != std::u16string_view::npos;
}

std::string EncodeUtf7(std::u16string_view units) {
  std::string out;
  size_t i = 0;
  while (i < units.size()) {
    const char16_t c = units[i];
    if (c == u'+') {
      // A "+" alone is written as "+-" so that the decoder does not start a run.
      out += "+-";
      ++i;
    } else if (IsDirectUtf7(c)) {
      out += static_cast<char>(c);
      ++i;
    } else {
      out += '+';
      // A run gathers 16 bits per unit and emits 6 at a time; bits above bitCount are already
      // written. U+00A3 emits "A" and "K", leaves 4 bits padded to "M", and gives "+AKM-" at the
      // end of input.
      uint32_t bits = 0;
      int bitCount = 0;
      while (i < units.size() && !IsDirectUtf7(units[i]) && units[i] != u'+') {
        bits = (bits << 16) | units[i++];
        bitCount += 16;
        while (bitCount >= 6) {
          bitCount -= 6;
          out += kBase64Alphabet[(bits >> bitCount) & 0x3F];
        }
      }
      if (bitCount > 0) out += kBase64Alphabet[(bits << (6 - bitCount)) & 0x3F];
      // The closing "-" may be left out only before a direct character that cannot be read as
      // part of the run.
      if (i == units.size() || units[i] == u'-' || Base64Value(static_cast<char>(units[i])) >= 0) out += '-';
    }
  }
  return out;
}

std::u16string DecodeUtf7(std::string_view bytes) {
  std::u16string units;
  size_t i = 0;
  while (i < bytes.size()) {
    const char c = bytes[i];
    if (c != '+') {
      // Outside a run, bytes of 0x80 and above are not UTF-7 and become U+FFFD.
      units += static_cast<unsigned char>(c) < 0x80 ? static_cast<char16_t>(c) : kReplacementChar;
      ++i;
      continue;
    }
    ++i;
    // "+-" decodes to "+".
    if (i < bytes.size() && bytes[i] == '-') {
      units += u'+';
      ++i;
      continue;
    }
    uint32_t bits = 0;
    int bitCount = 0;
    int value;
    // Each Base64 character adds 6 bits, and a unit is emitted whenever 16 have gathered: "AKM"
    // gives 18 bits, emits 0x00A3 and leaves 2 zero bits.
    while (i < bytes.size() && (value = Base64Value(bytes[i])) >= 0) {
      bits = (bits << 6) | static_cast<uint32_t>(value);
      bitCount += 6;
      if (bitCount >= 16) {
        bitCount -= 16;
        units += static_cast<char16_t>((bits >> bitCount) & 0xFFFF);
      }
      ++i;
    }
    // Leftover bits must be zero padding shorter than one base64 character.
    if (bitCount >= 6 || (bits & ((1u << bitCount) - 1)) != 0) units += kReplacementChar;
    // One "-" ending a run is consumed; any other terminator is read again as a direct character.
    if (i < bytes.size() && bytes[i] == '-') ++i;
  }
  return units;
}

}  // namespace

// --- UTF-8 <-> UTF-16 --------------------------------------------------------------------------

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    const size_t len = Utf8SequenceLength(utf8, pos);
    // A sequence that Utf8SequenceLength rejects yields one U+FFFD per byte, and reading resumes
    // at the next byte.
    if (len == 0) {
      out += kReplacementChar;
      ++pos;
      continue;
    }
    const auto b0 = static_cast<uint8_t>(utf8[pos]);
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<uint8_t>(utf8[pos + k]) & 0x3F);
    // Code points above the BMP become surrogate pairs: U+1F600 minus 0x10000 is 0xF600, giving
    // 0xD83D and then 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    pos += len;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 3);
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    // Only a high surrogate followed by a low one is combined; any other surrogate becomes U+FFFD,
    // written as three bytes.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacementChar;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// --- TEncoding: range-checked operations ------------------------------------------------------

int TEncoding::ByteCountOf(std::string_view text, int index, int count) const {
  CheckText(text, index, count);
  return ByteCountOf(text.data() + index - 1, count);
}

int TEncoding::EncodeText(std::string_view text, int index, int count, TBytes& bytes, int byteIndex) const {
  CheckText(text, index, count);
  // byteIndex may equal the buffer size, leaving zero room, which CopyOut accepts only when there
  // is nothing to write.
  if (byteIndex < 0 || static_cast<size_t>(byteIndex) > bytes.size()) {
    Fail("Invalid destination index (%d)", byteIndex);
  }
  return EncodeChars(text.data() + index - 1, count, bytes.data() + byteIndex,
                     static_cast<int>(bytes.size()) - byteIndex);
}

int TEncoding::CharCountOf(const TBytes& bytes, int index, int count) const {
  CheckBytes(bytes, index, count);
  return CharCountOf(bytes.data() + index, count);
}

std::vector<char> TEncoding::DecodeToChars(const TBytes& bytes, int index, int count) const {
  CheckBytes(bytes, index, count);
  // Decodes once to size the buffer and again to fill it, then trims to what was written.
  std::vector<char> chars(static_cast<size_t>(CharCountOf(bytes.data() + index, count)));
  const int written = DecodeBytes(bytes.data() + index, count, chars.data(), static_cast<int>(chars.size()));
  chars.resize(static_cast<size_t>(written));
  return chars;
}

std::string TEncoding::GetString(const TBytes& bytes, int index, int count) const {
  const std::vector<char> chars = DecodeToChars(bytes, index, count);
  return std::string(chars.begin(), chars.end());
}

std::string TEncoding::GetString(const TBytes& bytes) const {
  return GetString(bytes, 0, static_cast<int>(bytes.size()));
}

// Function-local statics: made once, race-free, on first request from any thread.
const TEncoding& TEncoding::GetDefault() {
  // Code page 0 passes text through unchanged, so the default encoding does no conversion.
  static const TMBCSEncoding instance(0);
  return instance;
}
const TEncoding& TEncoding::GetUnicode() {
  static const TUnicodeEncoding instance;
  return instance;
}
const TEncoding& TEncoding::GetBigEndianUnicode() {
  static const TBigEndianUnicodeEncoding instance;
  return instance;
}
const TEncoding& TEncoding::GetUTF8() {
  static const TUTF8Encoding instance;
  return instance;
}

int TEncoding::DetectBufferEncoding(std::string_view bytes, const TEncoding*& encoding) {
  // With a given encoding, only its preamble is checked; the encoding is kept even when the
  // preamble is absent, and 0 is returned.
  if (encoding != nullptr) {
    const TBytes preamble = encoding->Preamble();
    return BeginsWith(bytes, preamble) ? static_cast<int>(preamble.size()) : 0;
  }
  // Candidates are tried in this order, and the first whose preamble starts the buffer wins. With
  // no match, the default code-page encoding is chosen with no bytes to skip.
  for (const TEncoding* candidate : {&GetUnicode(), &GetBigEndianUnicode(), &GetUTF8()}) {
    const TBytes preamble = candidate->Preamble();
    if (BeginsWith(bytes, preamble)) {
      encoding = candidate;
      return static_cast<int>(preamble.size());
    }
  }
  encoding = &GetDefault();
  return 0;
}

std::string TEncoding::ConvertToAnsi(std::string_view bytes, const TEncoding* encoding) {
  const int preamble = DetectBufferEncoding(bytes, encoding);
  // A buffer holding only a preamble, or nothing at all, gives an empty string.
  if (static_cast<long long>(bytes.size()) - preamble < 1) return {};
  // GetString takes a TBytes, so the buffer is copied once.
  const TBytes copy(bytes.begin(), bytes.end());
  return encoding->GetString(copy, preamble, static_cast<int>(copy.size()) - preamble);
}

std::string TEncoding::ConvertFromAnsi(std::string_view text, const TEncoding* encoding) {
  if (encoding == nullptr) encoding = &GetDefault();
  // The length is checked before the int conversion that the counts use.
  if (text.size() > static_cast<size_t>(INT_MAX)) Fail("Invalid count (%d)", INT_MAX);
  const int count = static_cast<int>(text.size());
  const TBytes preamble = encoding->Preamble();
  // The output is the preamble followed by the encoded text; empty text yields the preamble alone.
  std::string out(preamble.begin(), preamble.end());
  // The text is encoded twice: once to size the buffer and once to fill it.
  const int byteCount = encoding->ByteCountOf(text, 1, count);
  if (byteCount > 0) {
    TBytes bytes(static_cast<size_t>(byteCount));
    const int written = encoding->EncodeText(text, 1, count, bytes, 0);
    out.append(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(written));
  }
  return out;
}

// --- TMBCSEncoding ------------------------------------------------------------------------------

TMBCSEncoding::TMBCSEncoding() : TMBCSEncoding(0, 0, 0) {}
TMBCSEncoding::TMBCSEncoding(int codePage) : TMBCSEncoding(codePage, 0, 0) {}

// Code page 0 takes its maximum character size from code page 65001 and is never treated as
// single-byte.
TMBCSEncoding::TMBCSEncoding(int codePage, int toUnicodeFlags, int fromUnicodeFlags)
    : TEncoding(codePage != 0 && CodePageMaxCharSize(codePage) == 1,
                codePage == 0 ? CodePageMaxCharSize(65001) : CodePageMaxCharSize(codePage)),
      codePage_(codePage),
      toUnicodeFlags_(toUnicodeFlags),
      fromUnicodeFlags_(fromUnicodeFlags) {
  if (codePage < 0 || toUnicodeFlags < 0 || fromUnicodeFlags < 0) {
    throw std::out_of_range("code page and flags must not be negative");
  }
  // UTF-7 and UTF-8 are converted here, not by the system.
  if (codePage != 0 && codePage != 65000 && codePage != 65001 && !IsCodePageAvailable(codePage)) {
    throw EEncodingError("Invalid code page");
  }
}

std::string TMBCSEncoding::Encode(std::string_view text) const {
  if (codePage_ == 0) return std::string(text);
  // A conversion the platform rejects yields no bytes at all, not an error.
  return Utf8ToCodePage(codePage_, text).value_or(std::string());
}

std::string TMBCSEncoding::Decode(std::string_view bytes) const {
  if (codePage_ == 0) return std::string(bytes);
  return CodePageToUtf8(codePage_, bytes).value_or(std::string());
}

int TMBCSEncoding::ByteCountOf(const char* chars, int charCount) const {
  return static_cast<int>(Encode({chars, static_cast<size_t>(std::max(charCount, 0))}).size());
}

int TMBCSEncoding::EncodeChars(const char* chars, int charCount, uint8_t* bytes, int byteCount) const {
  return CopyOut(Encode({chars, static_cast<size_t>(std::max(charCount, 0))}), bytes, byteCount);
}

int TMBCSEncoding::CharCountOf(const uint8_t* bytes, int byteCount) const {
  return static_cast<int>(Decode(AsChars(bytes, byteCount)).size());
}

int TMBCSEncoding::DecodeBytes(const uint8_t* bytes, int byteCount, char* chars, int charCount) const {
  return CopyOut(Decode(AsChars(bytes, byteCount)), chars, charCount);
}

int TMBCSEncoding::MaxByteCount(int charCount) const {
  CheckCount(charCount);
  // Allows one character more than asked: 10 characters at a maximum size of 2 give 22.
  return Clamp((charCount + 1LL) * MaxCharSize());
}

int TMBCSEncoding::MaxCharCount(int byteCount) const {
  CheckCount(byteCount);
  return byteCount;
}

// --- TUTF7Encoding, TUTF8Encoding -------------------------------------------------------------

TUTF7Encoding::TUTF7Encoding() : TMBCSEncoding(65000) {}
TUTF7Encoding::TUTF7Encoding(int codePage) : TMBCSEncoding(codePage) {}

std::string TUTF7Encoding::Encode(std::string_view text) const { return EncodeUtf7(Utf8ToUtf16(text)); }
std::string TUTF7Encoding::Decode(std::string_view bytes) const { return Utf16ToUtf8(DecodeUtf7(bytes)); }

int TUTF7Encoding::MaxByteCount(int charCount) const {
  CheckCount(charCount);
  // 10 characters give 32 bytes.
  return Clamp(3LL * charCount + 2);
}

int TUTF7Encoding::MaxCharCount(int byteCount) const {
  CheckCount(byteCount);
  return byteCount;
}

// Passes code page 65001, which the base constructor accepts without a system check; Encode,
// Decode and both limits are overridden.
TUTF8Encoding::TUTF8Encoding() : TUTF7Encoding(65001) {}

std::string TUTF8Encoding::Encode(std::string_view text) const { return SanitizeUtf8(text); }
std::string TUTF8Encoding::Decode(std::string_view bytes) const { return SanitizeUtf8(bytes); }

int TUTF8Encoding::MaxByteCount(int charCount) const {
  CheckCount(charCount);
  // 10 characters give 33 bytes, and 10 bytes give at most 11 characters.
  return Clamp(3LL * (charCount + 1LL));
}

int TUTF8Encoding::MaxCharCount(int byteCount) const {
  CheckCount(byteCount);
  return Clamp(byteCount + 1LL);
}

// --- TUnicodeEncoding, TBigEndianUnicodeEncoding ----------------------------------------------

int TUnicodeEncoding::ByteCountOf(const char* chars, int charCount) const {
  // Two bytes per UTF-16 unit, so a character outside the BMP takes four.
  return static_cast<int>(2 * Utf8ToUtf16({chars, static_cast<size_t>(std::max(charCount, 0))}).size());
}

int TUnicodeEncoding::EncodeChars(const char* chars, int charCount, uint8_t* bytes, int byteCount) const {
  const std::u16string units = Utf8ToUtf16({chars, static_cast<size_t>(std::max(charCount, 0))});
  return CopyOut(UnitsToBytes(units, BigEndian()), bytes, byteCount);
}

// The source is read, never swapped in place: the caller's bytes stay as they were.
int TUnicodeEncoding::CharCountOf(const uint8_t* bytes, int byteCount) const {
  return static_cast<int>(Utf16ToUtf8(BytesToUnits(AsChars(bytes, byteCount), BigEndian())).size());
}

int TUnicodeEncoding::DecodeBytes(const uint8_t* bytes, int byteCount, char* chars, int charCount) const {
  return CopyOut(Utf16ToUtf8(BytesToUnits(AsChars(bytes, byteCount), BigEndian())), chars, charCount);
}

int TUnicodeEncoding::MaxByteCount(int charCount) const {
  CheckCount(charCount);
  return Clamp(2LL * (charCount + 1LL));
}

int TUnicodeEncoding::MaxCharCount(int byteCount) const {
  CheckCount(byteCount);
  // Half the bytes rounded up, plus one: 5 bytes give 2 + 1 + 1 = 4.
  return byteCount / 2 + byteCount % 2 + 1;
}

// --- Files --------------------------------------------------------------------------------------

std::string LoadStringFromFile(const std::string& fileName, const TEncoding* encoding) {
  // The whole file is read, and when no encoding is given its preamble decides it.
  return TEncoding::ConvertToAnsi(ReadFileRaw(fileName), encoding);
}

const TEncoding* DetectFileEncoding(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) ReadFileRaw(fileName);  // throws the file system's error
  char head[4096];
  // Only up to 4096 bytes are read for the check.
  in.read(head, sizeof head);
  const auto got = static_cast<size_t>(in.gcount());
  // An empty file gives nullptr, which SaveStringToFile treats as the default encoding.
  if (got == 0) return nullptr;
  const TEncoding* encoding = nullptr;
  TEncoding::DetectBufferEncoding({head, got}, encoding);
  return encoding;
}

void SaveStringToFile(const std::string& fileName, std::string_view text, const TEncoding* encoding,
                      bool append) {
  // When appending to an existing file, the encoding argument is ignored.
  if (append && FileExistsEx(fileName)) {
    // Only the new text is encoded, in the file's own encoding; its earlier bytes stay as they are.
    const TEncoding* own = DetectFileEncoding(fileName);
    if (own == nullptr) own = &TEncoding::GetDefault();
    std::string bytes = TEncoding::ConvertFromAnsi(text, own);
    // The preamble that ConvertFromAnsi adds is cut off so it is not written into the middle of
    // the file.
    bytes.erase(0, own->Preamble().size());
    if (!bytes.empty()) WriteFileRaw(fileName, bytes, true);
    return;
  }
  // A new or overwritten file gets the preamble of the given encoding, or of the default encoding
  // when none is given.
  WriteFileRaw(fileName, TEncoding::ConvertFromAnsi(text, encoding), false);
}

}  // namespace tv
