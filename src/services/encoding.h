#pragma once
// Text encodings: conversion between the program's own text and the bytes of a file or a
// download, byte-order-mark detection, and loading and saving text files.
//
// The program's own ("ANSI") text is UTF-8 in a std::string; a "character" of the counting
// operations is one byte of that text. Encoded bytes are std::vector<uint8_t>, or std::string
// where a byte string travels (file contents, HTTP bodies).
//
// Decoding never alters the caller's bytes, and every count comes from the real conversion, so
// text outside the Basic Multilingual Plane and multi-byte code pages size their buffers right.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

class EEncodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using TBytes = std::vector<uint8_t>;

class TEncoding {
 public:
  virtual ~TEncoding() = default;
  TEncoding(const TEncoding&) = delete;
  TEncoding& operator=(const TEncoding&) = delete;

  // Raw operations on buffers; callers check ranges (the range-checked forms below do).
  virtual int ByteCountOf(const char* chars, int charCount) const = 0;
  // Encodes into bytes[0..byteCount); returns the bytes written. Throws EEncodingError
  // "Invalid destination array" when they do not fit.
  virtual int EncodeChars(const char* chars, int charCount, uint8_t* bytes, int byteCount) const = 0;
  virtual int CharCountOf(const uint8_t* bytes, int byteCount) const = 0;
  // Decodes into chars[0..charCount); returns the characters written (at most charCount).
  virtual int DecodeBytes(const uint8_t* bytes, int byteCount, char* chars, int charCount) const = 0;
  virtual int MaxByteCount(int charCount) const = 0;
  virtual int MaxCharCount(int byteCount) const = 0;
  virtual TBytes Preamble() const = 0;

  bool IsSingleByte() const { return singleByte_; }
  int MaxCharSize() const { return maxCharSize_; }

  // Range-checked operations; text positions count from 1, byte positions from 0. They throw
  // EEncodingError with the messages "Invalid source array", "Character index out of bounds (%d)",
  // "Start index out of bounds (%d)", "Invalid count (%d)", "Invalid destination index (%d)" and
  // "Invalid destination array".
  int ByteCountOf(std::string_view text, int index, int count) const;
  int EncodeText(std::string_view text, int index, int count, TBytes& bytes, int byteIndex) const;
  int CharCountOf(const TBytes& bytes, int index, int count) const;
  std::vector<char> DecodeToChars(const TBytes& bytes, int index, int count) const;
  std::string GetString(const TBytes& bytes, int index, int count) const;
  std::string GetString(const TBytes& bytes) const;

  // Shared instances; made on first use from any thread, never freed by callers.
  static const TEncoding& GetDefault();           // the program's own text, unchanged
  static const TEncoding& GetUnicode();           // UTF-16 little-endian, FF FE
  static const TEncoding& GetBigEndianUnicode();  // UTF-16 big-endian, FE FF
  static const TEncoding& GetUTF8();              // UTF-8, EF BB BF

  // With encoding set: the length of its preamble when bytes begin with it, else 0. With
  // encoding null: picks UTF-16 LE, UTF-16 BE, UTF-8 (first preamble that matches) or the
  // default, stores it in encoding and returns its preamble length.
  static int DetectBufferEncoding(std::string_view bytes, const TEncoding*& encoding);
  // Decodes a byte string, skipping the preamble of the given encoding (null: detect).
  static std::string ConvertToAnsi(std::string_view bytes, const TEncoding* encoding);
  // Encodes text with the encoding (null: the default), preamble first.
  static std::string ConvertFromAnsi(std::string_view text, const TEncoding* encoding);

 protected:
  TEncoding(bool singleByte, int maxCharSize) : singleByte_(singleByte), maxCharSize_(maxCharSize) {}

 private:
  bool singleByte_;
  int maxCharSize_;
};

// A numbered code page; 0 is the program's own text (UTF-8), copied unchanged. Throws
// EEncodingError "Invalid code page" for a page the system cannot convert, std::out_of_range for
// negative arguments.
class TMBCSEncoding : public TEncoding {
 public:
  // The range-checked forms stay visible beside the overrides.
  using TEncoding::ByteCountOf;
  using TEncoding::CharCountOf;

  TMBCSEncoding();
  explicit TMBCSEncoding(int codePage);
  TMBCSEncoding(int codePage, int toUnicodeFlags, int fromUnicodeFlags);

  int CodePage() const { return codePage_; }

  int ByteCountOf(const char* chars, int charCount) const override;
  int EncodeChars(const char* chars, int charCount, uint8_t* bytes, int byteCount) const override;
  int CharCountOf(const uint8_t* bytes, int byteCount) const override;
  int DecodeBytes(const uint8_t* bytes, int byteCount, char* chars, int charCount) const override;
  int MaxByteCount(int charCount) const override;
  int MaxCharCount(int byteCount) const override;
  TBytes Preamble() const override { return {}; }

 protected:
  // Conversions of the whole text; the counting and buffer operations derive from them.
  virtual std::string Encode(std::string_view text) const;
  virtual std::string Decode(std::string_view bytes) const;

 private:
  int codePage_;
  int toUnicodeFlags_;
  int fromUnicodeFlags_;
};

// UTF-7 (65000), written and read here: sets D and white space go direct, "+" as "+-", the rest
// as modified base64 of UTF-16.
class TUTF7Encoding : public TMBCSEncoding {
 public:
  TUTF7Encoding();
  int MaxByteCount(int charCount) const override;
  int MaxCharCount(int byteCount) const override;

 protected:
  explicit TUTF7Encoding(int codePage);
  std::string Encode(std::string_view text) const override;
  std::string Decode(std::string_view bytes) const override;
};

// UTF-8 (65001): the text itself, invalid sequences replaced by U+FFFD.
class TUTF8Encoding : public TUTF7Encoding {
 public:
  TUTF8Encoding();
  int MaxByteCount(int charCount) const override;
  int MaxCharCount(int byteCount) const override;
  TBytes Preamble() const override { return {0xEF, 0xBB, 0xBF}; }

 protected:
  std::string Encode(std::string_view text) const override;
  std::string Decode(std::string_view bytes) const override;
};

class TUnicodeEncoding : public TEncoding {
 public:
  // The range-checked forms stay visible beside the overrides.
  using TEncoding::ByteCountOf;
  using TEncoding::CharCountOf;

  TUnicodeEncoding() : TEncoding(false, 4) {}

  int ByteCountOf(const char* chars, int charCount) const override;
  int EncodeChars(const char* chars, int charCount, uint8_t* bytes, int byteCount) const override;
  int CharCountOf(const uint8_t* bytes, int byteCount) const override;
  int DecodeBytes(const uint8_t* bytes, int byteCount, char* chars, int charCount) const override;
  int MaxByteCount(int charCount) const override;
  int MaxCharCount(int byteCount) const override;
  TBytes Preamble() const override { return {0xFF, 0xFE}; }

 protected:
  virtual bool BigEndian() const { return false; }
};

class TBigEndianUnicodeEncoding : public TUnicodeEncoding {
 public:
  TBytes Preamble() const override { return {0xFE, 0xFF}; }

 protected:
  bool BigEndian() const override { return true; }
};

// UTF-8 <-> UTF-16 code units; invalid input becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Reads the file and decodes it (encoding null: detect from its byte-order mark).
std::string LoadStringFromFile(const std::string& fileName, const TEncoding* encoding);
// The encoding the file's first bytes announce (the default when none); null for an empty file.
const TEncoding* DetectFileEncoding(const std::string& fileName);
// Writes text to the file in the encoding (preamble first). Without append, or when the file does
// not exist, the file is replaced as a whole and safely: a crash or a full disk leaves either the
// old or the new file. With append on an existing file, only the new text is added, encoded in
// the file's own encoding (detected from its mark; none means the default), and the bytes the
// file held are never rewritten.
void SaveStringToFile(const std::string& fileName, std::string_view text, const TEncoding* encoding,
                      bool append);

}  // namespace tv
