/*
 * Turns a tree of TJsonValue into JSON text, either as UTF-16 pieces appended to a TJsonWriter
 * sink or as UTF-8 written straight into a std::string. The sinks are a growing zero-terminated
 * UTF-16 buffer and two ostream wrappers that write the low byte of each unit or little-endian
 * byte pairs. Emitter<W> and Utf8Emitter walk the same tree with the same rules and share the
 * number formatters. Containers raise their processing flag while their children are written, so a
 * value met again inside itself becomes null. Methods are left out, and a negative result from any
 * append stops the whole write.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <ostream>

#include "json/json.h"
#include "json/json_internal.h"

namespace tv {

// ---- sinks --------------------------------------------------------------------------------------

int64_t TJsonWriter::Append(const char16_t* text) {
  // A null pointer is passed on as an empty append instead of being measured.
  if (!text) return Append(text, 0);
  return Append(text, static_cast<int64_t>(std::char_traits<char16_t>::length(text)));
}

// The buffer holds a terminator from the start, so the text is a valid empty string before
// anything is appended.
TJsonWriterString::TJsonWriterString() : buf_(new char16_t[32]), capacity_(32) { buf_[0] = 0; }
TJsonWriterString::~TJsonWriterString() { delete[] buf_; }

void TJsonWriterString::Reserve(size_t count) {
  // Grows to at least double. For example, capacity 32, position 30 and count 40 give max(64, 78)
  // = 78, which leaves room for the terminator plus slack.
  size_t cap = std::max(capacity_ * 2, position_ + count + 8);
  auto* nb = new char16_t[cap];
  // Copies position_ + 1 units so the terminator moves along with the text.
  std::memcpy(nb, buf_, (position_ + 1) * sizeof(char16_t));
  delete[] buf_;
  buf_ = nb;
  capacity_ = cap;
}

int64_t TJsonWriterString::Append(const char16_t* buffer, int64_t count) {
  if (count < 1) return count;
  auto n = static_cast<size_t>(count);
  // Uses >= rather than > because the terminator needs one more unit. With capacity 32, position
  // 20 and n 12, the zero would land at index 32, so the buffer grows.
  if (n >= capacity_ - position_) Reserve(n);
  std::memcpy(buf_ + position_, buffer, n * sizeof(char16_t));
  position_ += n;
  buf_[position_] = 0;
  // Returns the count just appended, not the running total that the stream sinks return.
  return count;
}

void TJsonWriterString::Discard() {
  buf_[0] = 0;
  position_ = 0;
}

TJsonWriterStream::TJsonWriterStream(std::ostream& stream) : stream_(stream) {
  // tellp gives -1 on a stream that cannot report its position, and Discard then skips the seek.
  start_ = static_cast<int64_t>(stream_.tellp());
}

void TJsonWriterStream::Discard() {
  // A plain ostream cannot shrink; rewinding makes the next write replace what was written.
  stream_.clear();
  if (start_ >= 0) stream_.seekp(start_);
  written_ = 0;
}

// Keeps only the low byte of each UTF-16 unit: U+00E9 survives as 0xE9, but U+20AC becomes 0xAC.
int64_t TJsonAnsiWriterStream::Append(const char16_t* buffer, int64_t count) {
  if (count < 1) return count;
  char local[1024];
  while (count > 0) {
    int64_t n = std::min<int64_t>(count, sizeof local);
    for (int64_t i = 0; i < n; ++i) local[i] = static_cast<char>(buffer[i] & 0xFF);
    if (!stream_.write(local, n)) return -1;
    written_ += n;
    buffer += n;
    count -= n;
  }
  // Returns the running total of bytes written through this sink, so a caller can see the size of
  // everything so far.
  return written_;
}

int64_t TJsonUnicodeWriterStream::Append(const char16_t* buffer, int64_t count) {
  if (count < 1) return count;
  char local[2048];
  while (count > 0) {
    // Each unit takes two bytes, so a chunk holds at most 1024 units.
    int64_t n = std::min<int64_t>(count, sizeof local / 2);
    for (int64_t i = 0; i < n; ++i) {
      // The low byte goes first, which makes the output little-endian UTF-16. No byte-order mark
      // is written here.
      local[2 * i] = static_cast<char>(buffer[i] & 0xFF);
      local[2 * i + 1] = static_cast<char>(buffer[i] >> 8);
    }
    if (!stream_.write(local, 2 * n)) return -1;
    written_ += 2 * n;
    buffer += n;
    count -= n;
  }
  return written_;
}

// ---- number texts -------------------------------------------------------------------------------

namespace {

// Keeps the point itself: "12.000" becomes "12.".
char* StripFractionZeros(char* b, char* e) {
  // With no point there is nothing to strip, so "1e5" stays as it is. "1.2500" becomes "1.25".
  char* dot = std::find(b, e, '.');
  if (dot == e) return e;
  while (e > dot + 1 && e[-1] == '0') --e;
  return e;
}

constexpr size_t kNumberTextMax = 48;

// Into out (kNumberTextMax bytes); returns the end.
char* FormatDoubleTo(char* out, double value) {
  if (!std::isfinite(value)) {
    // NaN and the infinities have no JSON number form, so they are written as null.
    std::memcpy(out, "null", 4);
    return out + 4;
  }
  char buf[64];
  // Fourteen digits after the point give 15 significant digits. The exponent is then read back to
  // choose between fixed and exponent notation.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  char* epos = std::find(buf, r.ptr, 'e');
  int exponent = 0;
  // Skips a leading '+' because from_chars does not accept one.
  std::from_chars(epos + 1 + (epos[1] == '+' ? 1 : 0), r.ptr, exponent);
  // Exponents from -1 to 14 are written in fixed notation and all others in exponent notation. For
  // example, 1e20 gives "1.00000000000000e+20", which is stripped to "1.e+020".
  if (exponent < -1 || exponent > 14) {
    char* o = std::copy(buf, StripFractionZeros(buf, epos), out);
    *o++ = 'e';
    *o++ = exponent < 0 ? '-' : '+';
    int a = exponent < 0 ? -exponent : exponent;
    char digits[8];
    auto d = std::to_chars(digits, digits + sizeof digits, a);
    // Pads the exponent to three digits, so 1.5e-7 becomes "1.5e-007".
    for (auto n = d.ptr - digits; n < 3; ++n) *o++ = '0';
    return std::copy(digits, d.ptr, o);
  }
  // The number of decimals falls as the exponent rises, keeping 15 significant digits. For 12.0
  // the exponent is 1, so there are 13 decimals, giving "12.0000000000000" and then "12.".
  r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 14 - exponent);
  char* e = r.ptr;
  // At exponent 14 the precision is 0 and no point is printed. Adding one keeps the point that
  // every fixed result carries, for example "123456789012345.".
  if (std::find(buf, e, '.') == e) *e++ = '.';
  return std::copy(buf, StripFractionZeros(buf, e), out);
}

// s holds the amount scaled by 10000, giving four fractional digits. For example, 15000 becomes
// "1.5", 20000 becomes "2." and -25 becomes "-0.0025".
char* FormatCurrencyTo(char* out, int64_t s) {
  if (s == 0) {
    *out = '0';
    return out + 1;
  }
  // Negating in unsigned arithmetic also gives the right magnitude for the smallest int64_t.
  uint64_t mag = s < 0 ? uint64_t(0) - static_cast<uint64_t>(s) : static_cast<uint64_t>(s);
  char buf[32];
  char* digits = buf + 8;  // room for the leading zeros of a magnitude below 1
  char* e = std::to_chars(digits, buf + sizeof buf, mag).ptr;
  while (e - digits < 5) *--digits = '0';
  char* o = out;
  if (s < 0) *o++ = '-';
  o = std::copy(digits, e - 4, o);
  *o++ = '.';
  char* fe = e;
  while (fe > e - 4 && fe[-1] == '0') --fe;
  return std::copy(e - 4, fe, o);
}

}  // namespace

// Gives callers the same number text that the emitters write for doubles.
std::string FormatDoubleG15(double value) {
  char buf[kNumberTextMax];
  return std::string(buf, FormatDoubleTo(buf, value));
}

namespace {

const char16_t kHex[] = u"0123456789abcdef";

// Writes UTF-8 straight into one growing buffer: no UTF-16 detour and no calls per piece.
class Utf8Emitter {
 public:
  // Emits a whole tree as UTF-8 through raw pointers into out. The string is only trimmed to the
  // written length when the emitter is destroyed.
  Utf8Emitter(std::string& out, bool indent, bool escape) : out_(out), indent_(indent), escape_(escape) {
    // Sizes the string to its full capacity, at least 256, so writes go through raw pointers
    // without going through the string itself.
    out_.resize(std::max<size_t>(out_.capacity(), 256));
    b_ = out_.data();
    o_ = b_;
    e_ = b_ + out_.size();
  }
  // Cuts off the unused tail, so out holds the final text only after destruction.
  ~Utf8Emitter() { out_.resize(static_cast<size_t>(o_ - b_)); }

  void Value(const TJsonValue& v, int level);

 private:
  void Reserve(size_t n) {
    if (static_cast<size_t>(e_ - o_) < n) Grow(n);
  }
  void Grow(size_t n) {
    size_t used = static_cast<size_t>(o_ - b_);
    // resize may move the data, so all three pointers are rebuilt from the new base below.
    out_.resize(std::max(used + n, out_.size() * 2));
    b_ = out_.data();
    o_ = b_ + used;
    e_ = b_ + out_.size();
  }
  template <size_t N>
  void Lit(const char (&s)[N]) {
    // N - 1 leaves out the literal's terminating zero.
    Reserve(N - 1);
    std::memcpy(o_, s, N - 1);
    o_ += N - 1;
  }
  void Put(char c) {
    Reserve(1);
    *o_++ = c;
  }
  void Quoted(std::u16string_view s);
  void NewLine(int level) {
    // Clamps a negative level to no spaces at all. Each level adds one space after the CR LF.
    if (level < 0) level = 0;
    Reserve(2 + static_cast<size_t>(level));
    *o_++ = '\r';
    *o_++ = '\n';
    std::memset(o_, ' ', static_cast<size_t>(level));
    o_ += level;
  }

  std::string& out_;
  char* b_;
  char* o_;
  char* e_;
  bool indent_;
  bool escape_;
};

void Utf8Emitter::Quoted(std::u16string_view s) {
  // Six bytes per unit is the most any unit needs (\uXXXX); a surrogate pair needs four for two.
  Reserve(s.size() * 6 + 2);
  char* o = o_;
  *o++ = '"';
  const char16_t* p = s.data();
  const size_t n = s.size();
  for (size_t k = 0; k < n; ++k) {
    uint32_t c = p[k];
    if (c >= 32 && c < 128) {
      // The slash is escaped as well as the quote and the backslash.
      if (c == u'"' || c == u'\\' || c == u'/') *o++ = '\\';
      *o++ = static_cast<char>(c);
      continue;
    }
    // NUL is always escaped, even when escape_ is off.
    if (c == 0) {
      std::memcpy(o, "\\u0000", 6);
      o += 6;
      continue;
    }
    // With escape_ on, every unit outside 32..127 is escaped, including each half of a surrogate
    // pair. DEL (127) takes the plain branch above instead.
    if (escape_) {
      *o++ = '\\';
      switch (c) {
        case 8:
          *o++ = 'b';
          break;
        case 9:
          *o++ = 't';
          break;
        case 10:
          *o++ = 'n';
          break;
        case 12:
          *o++ = 'f';
          break;
        case 13:
          *o++ = 'r';
          break;
        default:
          *o++ = 'u';
          *o++ = static_cast<char>(kHex[(c >> 12) & 15]);
          *o++ = static_cast<char>(kHex[(c >> 8) & 15]);
          *o++ = static_cast<char>(kHex[(c >> 4) & 15]);
          *o++ = static_cast<char>(kHex[c & 15]);
      }
      continue;
    }
    // With escape_ off, control characters 1..31 go out raw.
    if (c < 0x80) {
      *o++ = static_cast<char>(c);
      continue;
    }
    // A lone surrogate becomes U+FFFD; a pair is joined only inside one text.
    if (c >= 0xD800 && c <= 0xDBFF && k + 1 < n && p[k + 1] >= 0xDC00 && p[k + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p[k + 1] - 0xDC00);
      ++k;
      *o++ = static_cast<char>(0xF0 | (c >> 18));
      *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
      continue;
    }
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
    if (c < 0x800) {
      *o++ = static_cast<char>(0xC0 | (c >> 6));
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *o++ = static_cast<char>(0xE0 | (c >> 12));
      *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  *o++ = '"';
  o_ = o;
}

// One writer for every sink type; the string sinks are final, so their appends are inlined.
template <typename W>
class Emitter {
 public:
  // Writes through W::Append and returns either the last append's result or the first negative
  // one.
  Emitter(W& w, bool indent, bool escape) : w_(w), indent_(indent), escape_(escape) {}

  int64_t Value(const TJsonValue& v, int level);

 private:
  int64_t Lit(std::u16string_view s) { return w_.Append(s.data(), static_cast<int64_t>(s.size())); }
  // Copies at most 64 bytes, which holds since every number text here is shorter than
  // kNumberTextMax.
  int64_t Ascii(const char* b, const char* e) {
    char16_t buf[64];
    size_t n = std::min<size_t>(static_cast<size_t>(e - b), 64);
    for (size_t i = 0; i < n; ++i) buf[i] = static_cast<unsigned char>(b[i]);
    return w_.Append(buf, static_cast<int64_t>(n));
  }
  int64_t Escaped(std::u16string_view s);
  int64_t NewLine(int level);

  W& w_;
  bool indent_;
  bool escape_;
};

template <typename W>
int64_t Emitter<W>::Escaped(std::u16string_view s) {
  int64_t r = 0;
  const char16_t* p = s.data();
  const char16_t* end = p + s.size();
  const char16_t* run = p;
  for (; p < end; ++p) {
    char16_t c = *p;
    // Plain ASCII is not copied unit by unit. It builds a run that goes out in one append when an
    // escape or the end is reached.
    if (c >= 32 && c < 128 && c != u'"' && c != u'\\' && c != u'/') continue;
    char16_t esc[6];
    int n = 0;
    if (c == u'"' || c == u'\\' || c == u'/') {
      esc[0] = u'\\', esc[1] = c, n = 2;
    } else if (c == 0) {
      esc[0] = u'\\', esc[1] = u'u', esc[2] = esc[3] = esc[4] = esc[5] = u'0', n = 6;
    } else if (escape_ && (c < 32 || c > 127)) {
      switch (c) {
        case 8:
          esc[0] = u'\\', esc[1] = u'b', n = 2;
          break;
        case 9:
          esc[0] = u'\\', esc[1] = u't', n = 2;
          break;
        case 10:
          esc[0] = u'\\', esc[1] = u'n', n = 2;
          break;
        case 12:
          esc[0] = u'\\', esc[1] = u'f', n = 2;
          break;
        case 13:
          esc[0] = u'\\', esc[1] = u'r', n = 2;
          break;
        default:
          esc[0] = u'\\', esc[1] = u'u';
          esc[2] = kHex[(c >> 12) & 15], esc[3] = kHex[(c >> 8) & 15];
          esc[4] = kHex[(c >> 4) & 15], esc[5] = kHex[c & 15];
          n = 6;
      }
    } else {
      // With escape_ off, other units, control characters and surrogates included, stay in the run
      // and pass through unchanged.
      continue;
    }
    if (p > run) {
      r = w_.Append(run, p - run);
      if (r < 0) return r;
    }
    r = w_.Append(esc, n);
    if (r < 0) return r;
    run = p + 1;
  }
  if (end > run) r = w_.Append(run, end - run);
  // An empty string performs no append and returns 0.
  return r;
}

template <typename W>
int64_t Emitter<W>::NewLine(int level) {
  static const char16_t kLine[] = u"\r\n                                                                ";
  // kLine holds CR LF and 64 spaces. Deeper levels are added in further chunks of up to 64, so
  // level 150 writes 2 + 64, then 64, then 22.
  int64_t r = w_.Append(kLine, 2 + std::min(level, 64));
  for (level -= 64; level > 0 && r >= 0; level -= 64) r = w_.Append(kLine + 2, std::min(level, 64));
  return r;
}

// Members and items that are methods, or are being written further up, are left out.
inline bool Skipped(const IJsonValue& v) { return v && (v->IsKind(skMethod) || v->GetProcessing()); }

struct WriteGuard {
  // const_cast is needed because Value receives a const reference. The destructor clears the flag
  // even when TV_APPEND returns early.
  explicit WriteGuard(const TJsonValue& v) : v(const_cast<TJsonValue&>(v)) { this->v.SetProcessing(true); }
  ~WriteGuard() { v.SetProcessing(false); }
  TJsonValue& v;
};

template <typename W>
int64_t Emitter<W>::Value(const TJsonValue& v, int level) {
  // A value whose flag is already set is being written further up, so null is written instead of
  // recursing into it.
  if (v.GetProcessing()) return Lit(u"null");
  int64_t r = 0;
// Stops at the first negative append result and passes it to the caller.
#define TV_APPEND(expr)  \
  do {                   \
    r = (expr);          \
    if (r < 0) return r; \
  } while (0)
  switch (v.GetKind()) {
    case skNull:
      return Lit(u"null");
    case skBoolean:
      return v.ToBoolean() ? Lit(u"true") : Lit(u"false");
    case skDouble: {
      char buf[kNumberTextMax];
      return Ascii(buf, FormatDoubleTo(buf, v.ToDouble()));
    }
    case skCurrency: {
      char buf[kNumberTextMax];
      return Ascii(buf, FormatCurrencyTo(buf, v.ToCurrency()));
    }
    case skInt: {
      char buf[24];
      auto c = std::to_chars(buf, buf + sizeof buf, v.ToInteger());
      return Ascii(buf, c.ptr);
    }
    case skString: {
      TV_APPEND(Lit(u"\""));
      TV_APPEND(Escaped(v.StringRef()));
      return Lit(u"\"");
    }
    case skObject: {
      const TJsonTableString& table = *v.ToTable();
      if (table.Empty()) return Lit(u"{}");
      // Only containers can close a cycle; scalars are written without touching their flag.
      WriteGuard guard(v);
      TV_APPEND(Lit(u"{"));
      // Members go one level deeper, and the closing brace returns to the caller's level.
      if (indent_) ++level;
      bool first = true;
      for (const auto& [key, value] : table) {
        if (Skipped(value)) continue;
        if (!first) TV_APPEND(Lit(u","));
        first = false;
        if (indent_) TV_APPEND(NewLine(level));
        TV_APPEND(Lit(u"\""));
        TV_APPEND(Escaped(key.name));
        TV_APPEND(indent_ ? Lit(u"\": ") : Lit(u"\":"));
        // A null member pointer is written as null rather than being skipped.
        TV_APPEND(value ? Value(*value, level) : Lit(u"null"));
      }
      if (indent_) TV_APPEND(NewLine(level - 1));
      return Lit(u"}");
    }
    case skArray: {
      const auto& items = v.ToArray()->Items();
      if (items.empty()) return Lit(u"[]");
      WriteGuard guard(v);
      TV_APPEND(Lit(u"["));
      // Arrays break the line only once, after the bracket. Items follow on the same line
      // separated by commas.
      if (indent_) TV_APPEND(NewLine(level + 1));
      bool first = true;
      for (const auto& item : items) {
        if (Skipped(item)) continue;
        if (!first) TV_APPEND(Lit(u","));
        first = false;
        TV_APPEND(item ? Value(*item, indent_ ? level + 1 : level) : Lit(u"null"));
      }
      return Lit(u"]");
    }
    case skMethod:
      // A method writes nothing and reports 0 as a success.
      return 0;
  }
#undef TV_APPEND
  // Reached only for a kind that no case above handles.
  return r;
}

void Utf8Emitter::Value(const TJsonValue& v, int level) {
  if (v.GetProcessing()) return Lit("null");
  switch (v.GetKind()) {
    case skNull:
      return Lit("null");
    case skBoolean:
      if (TJsonParserAccess::Boolean(v)) return Lit("true");
      return Lit("false");
    case skDouble:
      Reserve(kNumberTextMax);
      o_ = FormatDoubleTo(o_, TJsonParserAccess::Double(v));
      return;
    case skCurrency:
      Reserve(kNumberTextMax);
      o_ = FormatCurrencyTo(o_, TJsonParserAccess::Integer(v));
      return;
    case skInt:
      Reserve(24);
      // Twenty-four bytes cover the 20 characters of the longest int64_t text.
      o_ = std::to_chars(o_, e_, TJsonParserAccess::Integer(v)).ptr;
      return;
    case skString:
      return Quoted(v.StringRef());
    case skObject: {
      const TJsonTableString& table = *v.ToTable();
      if (table.Empty()) return Lit("{}");
      WriteGuard guard(v);
      Put('{');
      if (indent_) ++level;
      bool first = true;
      for (const auto& [key, value] : table) {
        if (Skipped(value)) continue;
        if (!first) Put(',');
        first = false;
        if (indent_) NewLine(level);
        Quoted(key.name);
        if (indent_) {
          Lit(": ");
        } else {
          Put(':');
        }
        if (value) {
          Value(*value, level);
        } else {
          Lit("null");
        }
      }
      if (indent_) NewLine(level - 1);
      return Put('}');
    }
    case skArray: {
      const auto& items = v.ToArray()->Items();
      if (items.empty()) return Lit("[]");
      WriteGuard guard(v);
      Put('[');
      if (indent_) NewLine(level + 1);
      bool first = true;
      for (const auto& item : items) {
        // A null item is written as null. Unlike the other items it is not checked with Skipped.
        const TJsonValue* iv = item.get();
        if (!iv) {
          if (!first) Put(',');
          Lit("null");
        } else if (iv->IsKind(skInt)) {
          // Rows of numbers are the common bulk: written here without a call per item.
          Reserve(1 + 24);
          if (!first) *o_++ = ',';
          o_ = std::to_chars(o_, e_, TJsonParserAccess::Integer(*iv)).ptr;
        } else {
          // Skipped items return before first is cleared, so the next comma is still placed
          // correctly.
          if (Skipped(item)) continue;
          if (!first) Put(',');
          Value(*iv, indent_ ? level + 1 : level);
        }
        first = false;
      }
      return Put(']');
    }
    case skMethod:
      return;
  }
}

}  // namespace

int64_t TJsonValue::Write(TJsonWriter& w, bool indent, bool escape, int level) const {
  // The string sink gets its own instantiation so that its appends can be inlined. Every other
  // sink goes through the TJsonWriter interface.
  if (auto* s = dynamic_cast<TJsonWriterString*>(&w))
    return Emitter<TJsonWriterString>(*s, indent, escape).Value(*this, level);
  return Emitter<TJsonWriter>(w, indent, escape).Value(*this, level);
}

std::u16string TJsonValue::ToJson(bool indent, bool escape) const {
  TJsonWriterString w;
  // A failed write yields an empty string, not partial text.
  if (Write(w, indent, escape, 0) < 0) return {};
  return std::u16string(w.Text());
}

std::string TJsonValue::ToJsonUtf8(bool indent, bool escape) const {
  std::string out;
  {
    // The block ends the emitter's life so its destructor trims out before it is returned.
    Utf8Emitter e(out, indent, escape);
    e.Value(*this, 0);
  }
  return out;
}

int64_t TJsonValue::SaveToStream(std::ostream& stream, bool indent, bool ansi) const {
  // Rendered in memory first, so a failure leaves nothing half-written behind.
  TJsonWriterString text;
  if (Write(text, indent, ansi, 0) < 0) return 0;
  int64_t r;
  if (ansi) {
    TJsonAnsiWriterStream sink(stream);
    r = sink.Append(text.Text().data(), static_cast<int64_t>(text.Position()));
    // Rewinds to the stream's starting position so that later writes replace the partial output.
    if (r < 0) sink.Discard();
  } else {
    TJsonUnicodeWriterStream sink(stream);
    r = sink.Append(text.Text().data(), static_cast<int64_t>(text.Position()));
    if (r < 0) sink.Discard();
  }
  if (r < 0) return 0;
  stream.flush();
  auto pos = static_cast<int64_t>(stream.tellp());
  // Returns the stream position after the flush, or the sink's byte total when the position is not
  // available.
  return pos >= 0 ? pos : r;
}

int64_t TJsonValue::SaveToFile(const std::string& fileName, bool indent, bool ansi) const {
  // Binary mode keeps the CR LF line breaks and the UTF-16 bytes exactly as written.
  std::ofstream f(fileName, std::ios::binary | std::ios::trunc);
  if (!f) return 0;
  int64_t r = SaveToStream(f, indent, ansi);
  f.close();
  // A failure while closing also returns 0.
  return f ? r : 0;
}

int64_t TJsonValue::CalcSize(bool indent, bool escape) const {
  // Renders through a counting sink and returns that sink's Size.
  TJsonWriterFake w;
  if (Write(w, indent, escape, 0) < 0) return 0;
  return w.Size();
}

}  // namespace tv
