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
  if (!text) return Append(text, 0);
  return Append(text, static_cast<int64_t>(std::char_traits<char16_t>::length(text)));
}

TJsonWriterString::TJsonWriterString() : buf_(new char16_t[32]), capacity_(32) { buf_[0] = 0; }
TJsonWriterString::~TJsonWriterString() { delete[] buf_; }

void TJsonWriterString::Reserve(size_t count) {
  size_t cap = std::max(capacity_ * 2, position_ + count + 8);
  auto* nb = new char16_t[cap];
  std::memcpy(nb, buf_, (position_ + 1) * sizeof(char16_t));
  delete[] buf_;
  buf_ = nb;
  capacity_ = cap;
}

int64_t TJsonWriterString::Append(const char16_t* buffer, int64_t count) {
  if (count < 1) return count;
  auto n = static_cast<size_t>(count);
  if (n >= capacity_ - position_) Reserve(n);
  std::memcpy(buf_ + position_, buffer, n * sizeof(char16_t));
  position_ += n;
  buf_[position_] = 0;
  return count;
}

void TJsonWriterString::Discard() {
  buf_[0] = 0;
  position_ = 0;
}

TJsonWriterStream::TJsonWriterStream(std::ostream& stream) : stream_(stream) {
  start_ = static_cast<int64_t>(stream_.tellp());
}

void TJsonWriterStream::Discard() {
  // A plain ostream cannot shrink; rewinding makes the next write replace what was written.
  stream_.clear();
  if (start_ >= 0) stream_.seekp(start_);
  written_ = 0;
}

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
  return written_;
}

int64_t TJsonUnicodeWriterStream::Append(const char16_t* buffer, int64_t count) {
  if (count < 1) return count;
  char local[2048];
  while (count > 0) {
    int64_t n = std::min<int64_t>(count, sizeof local / 2);
    for (int64_t i = 0; i < n; ++i) {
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

void StripFractionZeros(std::string& s) {
  // Keeps the point itself: "12.000" becomes "12.".
  size_t dot = s.find('.');
  if (dot == std::string::npos) return;
  size_t end = s.size();
  while (end > dot + 1 && s[end - 1] == '0') --end;
  s.resize(end);
}

}  // namespace

std::string FormatDoubleG15(double value) {
  if (!std::isfinite(value)) return "null";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  std::string sci(buf, r.ptr);
  size_t epos = sci.find('e');
  int exponent = 0;
  std::from_chars(sci.data() + epos + 1 + (sci[epos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
  if (exponent < -1 || exponent > 14) {
    std::string mantissa = sci.substr(0, epos);
    StripFractionZeros(mantissa);
    int a = exponent < 0 ? -exponent : exponent;
    char digits[8];
    auto d = std::to_chars(digits, digits + sizeof digits, a);
    std::string e(digits, d.ptr);
    while (e.size() < 3) e.insert(e.begin(), '0');
    return mantissa + (exponent < 0 ? "e-" : "e+") + e;
  }
  r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 14 - exponent);
  std::string fixed(buf, r.ptr);
  if (fixed.find('.') == std::string::npos) fixed.push_back('.');
  StripFractionZeros(fixed);
  return fixed;
}

namespace {

std::string FormatCurrency(int64_t s) {
  if (s == 0) return "0";
  uint64_t mag = s < 0 ? uint64_t(0) - static_cast<uint64_t>(s) : static_cast<uint64_t>(s);
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, mag);
  std::string digits(buf, r.ptr);
  if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
  std::string frac = digits.substr(digits.size() - 4);
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  std::string out = s < 0 ? "-" : "";
  out += digits.substr(0, digits.size() - 4);
  out += '.';
  out += frac;
  return out;
}

const char16_t kHex[] = u"0123456789abcdef";

// Collects UTF-8 directly, so that writing to a std::string needs no second pass.
class Utf8Sink {
 public:
  explicit Utf8Sink(std::string& out) : out_(out) {}
  ~Utf8Sink() { out_.resize(len_); }
  int64_t Append(const char16_t* p, int64_t count) {
    if (count < 1) return count;
    size_t need = len_ + static_cast<size_t>(count) * 3;
    if (need > out_.size()) out_.resize(std::max(need, out_.size() * 2 + 64));
    char* o = out_.data() + len_;
    for (int64_t k = 0; k < count; ++k) {
      uint32_t c = p[k];
      if (c < 0x80) {
        *o++ = static_cast<char>(c);
        continue;
      }
      if (c >= 0xD800 && c <= 0xDBFF && k + 1 < count && p[k + 1] >= 0xDC00 && p[k + 1] <= 0xDFFF) {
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
    len_ = static_cast<size_t>(o - out_.data());
    return count;
  }

 private:
  std::string& out_;
  size_t len_ = 0;
};

// One writer for every sink type; the string sinks are final, so their appends are inlined.
template <typename W>
class Emitter {
 public:
  Emitter(W& w, bool indent, bool escape) : w_(w), indent_(indent), escape_(escape) {}

  int64_t Value(const TJsonValue& v, int level);

 private:
  int64_t Lit(std::u16string_view s) { return w_.Append(s.data(), static_cast<int64_t>(s.size())); }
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
    if (c >= 32 && c < 128 && c != u'"' && c != u'\\' && c != u'/') continue;
    char16_t esc[6];
    int n = 0;
    if (c == u'"' || c == u'\\' || c == u'/') {
      esc[0] = u'\\', esc[1] = c, n = 2;
    } else if (c == 0) {
      esc[0] = u'\\', esc[1] = u'u', esc[2] = esc[3] = esc[4] = esc[5] = u'0', n = 6;
    } else if (escape_ && (c < 32 || c > 127)) {
      switch (c) {
        case 8: esc[0] = u'\\', esc[1] = u'b', n = 2; break;
        case 9: esc[0] = u'\\', esc[1] = u't', n = 2; break;
        case 10: esc[0] = u'\\', esc[1] = u'n', n = 2; break;
        case 12: esc[0] = u'\\', esc[1] = u'f', n = 2; break;
        case 13: esc[0] = u'\\', esc[1] = u'r', n = 2; break;
        default:
          esc[0] = u'\\', esc[1] = u'u';
          esc[2] = kHex[(c >> 12) & 15], esc[3] = kHex[(c >> 8) & 15];
          esc[4] = kHex[(c >> 4) & 15], esc[5] = kHex[c & 15];
          n = 6;
      }
    } else {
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
  return r;
}

template <typename W>
int64_t Emitter<W>::NewLine(int level) {
  static const char16_t kLine[] = u"\r\n                                                                ";
  int64_t r = w_.Append(kLine, 2 + std::min(level, 64));
  for (level -= 64; level > 0 && r >= 0; level -= 64) r = w_.Append(kLine + 2, std::min(level, 64));
  return r;
}

// Members and items that are methods, or are being written further up, are left out.
inline bool Skipped(const IJsonValue& v) { return v && (v->IsKind(skMethod) || v->GetProcessing()); }

struct WriteGuard {
  explicit WriteGuard(const TJsonValue& v) : v(const_cast<TJsonValue&>(v)) { this->v.SetProcessing(true); }
  ~WriteGuard() { v.SetProcessing(false); }
  TJsonValue& v;
};

template <typename W>
int64_t Emitter<W>::Value(const TJsonValue& v, int level) {
  if (v.GetProcessing()) return Lit(u"null");
  int64_t r = 0;
#define TV_APPEND(expr)   \
  do {                    \
    r = (expr);           \
    if (r < 0) return r;  \
  } while (0)
  switch (v.GetKind()) {
    case skNull: return Lit(u"null");
    case skBoolean: return v.ToBoolean() ? Lit(u"true") : Lit(u"false");
    case skDouble: {
      std::string s = FormatDoubleG15(v.ToDouble());
      return Ascii(s.data(), s.data() + s.size());
    }
    case skCurrency: {
      std::string s = FormatCurrency(v.ToCurrency());
      return Ascii(s.data(), s.data() + s.size());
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
    case skMethod: return 0;
  }
#undef TV_APPEND
  return r;
}

}  // namespace

int64_t TJsonValue::Write(TJsonWriter& w, bool indent, bool escape, int level) const {
  if (auto* s = dynamic_cast<TJsonWriterString*>(&w)) return Emitter<TJsonWriterString>(*s, indent, escape).Value(*this, level);
  return Emitter<TJsonWriter>(w, indent, escape).Value(*this, level);
}

std::u16string TJsonValue::ToJson(bool indent, bool escape) const {
  TJsonWriterString w;
  if (Write(w, indent, escape, 0) < 0) return {};
  return std::u16string(w.Text());
}

std::string TJsonValue::ToJsonUtf8(bool indent, bool escape) const {
  std::string out;
  {
    Utf8Sink sink(out);
    if (Emitter<Utf8Sink>(sink, indent, escape).Value(*this, 0) < 0) return {};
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
    if (r < 0) sink.Discard();
  } else {
    TJsonUnicodeWriterStream sink(stream);
    r = sink.Append(text.Text().data(), static_cast<int64_t>(text.Position()));
    if (r < 0) sink.Discard();
  }
  if (r < 0) return 0;
  stream.flush();
  auto pos = static_cast<int64_t>(stream.tellp());
  return pos >= 0 ? pos : r;
}

int64_t TJsonValue::SaveToFile(const std::string& fileName, bool indent, bool ansi) const {
  std::ofstream f(fileName, std::ios::binary | std::ios::trunc);
  if (!f) return 0;
  int64_t r = SaveToStream(f, indent, ansi);
  f.close();
  return f ? r : 0;
}

int64_t TJsonValue::CalcSize(bool indent, bool escape) const {
  TJsonWriterFake w;
  if (Write(w, indent, escape, 0) < 0) return 0;
  return w.Size();
}

}  // namespace tv
