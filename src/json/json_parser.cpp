/*
 * Turns UTF-16 JSON text into value trees, and walks paths of names, indexes and method calls over
 * an existing value. TJsonParser reads a document with a state machine and a fixed stack of open
 * containers, inserting each container into its parent before its contents are read.
 * TJsonPathWalker follows, creates, replaces or deletes members and items along a path, and hands
 * any value written in the path to a TJsonParser. ParseWithTokenizer chooses between the two by
 * whether a base value is given, and on failure turns the failing index into a line and column.
 * Both readers stop at the first NUL in their text.
 */
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "json/json.h"
#include "json/json_internal.h"

namespace tv {

namespace {

// Sizes stack_; Parse refuses a value once 32 containers are open, while the path walker
// separately allows 30 nested indexes or parameters.
constexpr int kMaxLevels = 32;

// Backspace, tab, LF, form feed, CR and space. NUL is not blank, so the At() sentinel past the end
// stops every skip loop.
inline bool IsBlank(char16_t c) { return c == 8 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// Characters that end a path name and may not start an unquoted member name.
inline bool IsDelimiter(char16_t c) {
  switch (c) {
    // NUL is listed so the At() sentinel ends a path name at the end of the text.
    case 0:
    case 8:
    case 9:
    case 10:
    case 12:
    case 13:
    case 32:
    case u'"':
    case u'(':
    case u')':
    case u',':
    case u'.':
    case u':':
    case u'[':
    case u']':
    case u'{':
    case u'}':
      return true;
    default:
      return false;
  }
}

// A number token is taken greedily over these characters and may be malformed (e.g. "1-2"), which
// NumberValue resolves; all are ASCII, so narrowing to char there loses nothing.
inline bool IsNumberChar(char16_t c) {
  return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' || c == u'e' || c == u'E';
}

// A literal counts only if none of these follows it, so "nullable" or "true.x" is not read as a
// literal.
inline bool ContinuesLiteral(char16_t c) {
  return c == u'.' || c == u'_' || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Returns -1 for anything that is not a hex digit; ReadEscape turns that into a failure.
inline int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

using json_detail::CharsToDouble;

// An embedded NUL ends the text: its length up to the first NUL.
size_t FirstNul(std::u16string_view text) {
  const char16_t* p = text.data();
  size_t n = text.size(), k = 0;
  // Four units at a time; the test is exact for a word without a zero unit.
  for (; k + 4 <= n; k += 4) {
    uint64_t w;
    // memcpy reads the four units regardless of alignment.
    std::memcpy(&w, p + k, 8);
    // Subtracting 1 per 16-bit lane borrows into the top bit only for a zero lane; lanes with the
    // top bit already set are masked out by ~w. On a hit, the unit loop below finds the exact
    // index starting from k.
    if ((w - 0x0001000100010001u) & ~w & 0x8000800080008000u) break;
  }
  // Also covers the last 0 to 3 units the word loop leaves.
  for (; k < n; ++k)
    if (p[k] == 0) return k;
  return n;
}

// Number token to value: int, currency (at most four fraction digits, no exponent) or double.
// Numbers that do not fit their kind become doubles; a malformed token reads its longest valid
// prefix, or the int 0. make(kind) gives a new value of that kind.
template <typename Make>
IJsonValue NumberValue(const char16_t* p, size_t n, Make&& make) {
  // from_chars needs chars, so tokens of up to 64 units are copied into the stack buffer and
  // longer ones into a string.
  char local[64];
  std::string large;
  char* small = local;
  if (n > sizeof local) {
    large.resize(n);
    small = large.data();
  }
  // The counts pick the kind: no dot and no exponent gives an int, exactly one dot with no
  // exponent tries currency, and anything else becomes a double.
  size_t dots = 0;
  bool exponent = false;
  for (size_t k = 0; k < n; ++k) {
    char c = static_cast<char>(p[k]);
    small[k] = c;
    if (c == '.') ++dots;
    if (c == 'e' || c == 'E') exponent = true;
  }
  const char* b = small;
  const char* e = b + n;
  auto integer = [&](TJsonKind kind, int64_t i) {
    IJsonValue v = make(kind);
    TJsonParserAccess::SetInteger(*v, i);
    return v;
  };
  auto asDouble = [&]() -> IJsonValue {
    double d;
    // With no valid prefix at all, such as "-.", the result is the int 0 rather than a failure.
    if (!CharsToDouble(b, e, d, nullptr)) return integer(skInt, 0);
    IJsonValue v = make(skDouble);
    TJsonParserAccess::SetDouble(*v, d);
    return v;
  };
  if (!exponent && dots == 0) {
    int64_t v = 0;
    // from_chars reads the longest prefix, so "12-3" gives 12; with no digits, as in "-", the
    // result is the int 0.
    auto r = std::from_chars(b, e, v);
    if (r.ec == std::errc()) return integer(skInt, v);
    // E.g. 9223372036854775808 is one past the int64 maximum and becomes a double.
    if (r.ec == std::errc::result_out_of_range) return asDouble();
    return integer(skInt, 0);
  }
  if (!exponent && dots == 1) {
    const char* q = b;
    bool negative = false;
    if (*q == '-') negative = true, ++q;
    bool wellFormed = true;
    // Magnitude in unsigned arithmetic so that the most negative currency still fits.
    const uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
    uint64_t mantissa = 0;
    // Stays -1 until the dot is seen, then counts the digits after it.
    int fraction = -1;
    int digits = 0;
    bool overflow = false;
    auto times10 = [&](uint64_t add) {
      // Checked before multiplying so that mantissa*10+add stays within limit; once set, overflow
      // sticks and later digits leave mantissa unchanged.
      if (mantissa > (limit - add) / 10) {
        overflow = true;
      } else {
        mantissa = mantissa * 10 + add;
      }
    };
    for (; q < e; ++q) {
      if (*q == '.') {
        fraction = 0;
        continue;
      }
      // A sign or other character after the start (e.g. "1.2-") marks the token malformed, and it
      // falls through to the double reading.
      if (*q < '0' || *q > '9') {
        wellFormed = false;
        break;
      }
      ++digits;
      if (fraction >= 0) ++fraction;
      times10(static_cast<uint64_t>(*q - '0'));
    }
    // Scales to four fraction digits: "1.25" gives mantissa 125 with fraction 2, and two more
    // times10(0) make 12500; "5." gives 50000; five or more fraction digits go to a double.
    if (wellFormed && digits > 0 && fraction <= 4) {
      for (int k = fraction; k < 4 && !overflow; ++k) times10(0);
      // The largest magnitude, 9223372036854775808 from "-922337203685477.5808", negates in
      // unsigned arithmetic to the most negative int64; the same digits without a sign exceed
      // limit and become a double.
      if (!overflow)
        return integer(skCurrency, negative ? static_cast<int64_t>(uint64_t(0) - mantissa)
                                            : static_cast<int64_t>(mantissa));
    }
  }
  return asDouble();
}

}  // namespace

// The document reader: an explicit stack of at most 32 levels, never recursion, so no input can
// exhaust the C++ stack. Positions are counted as indexes and turned into line and column only
// when parsing stops with an error.
class TJsonParser {
 public:
  // A document's values share blocks (useArena); a value inside a path gets its own allocation.
  TJsonParser(std::u16string_view text, bool strict, bool useArena)
      : s_(text.data()), n_(FirstNul(text)), strict_(strict), useArena_(useArena) {}

  // Reads one value starting at start; on success end is the index after it.
  IJsonValue Parse(size_t start, bool partial, size_t& end);
  // Set only by Fail; errorPos is an index into the text that SetStop later turns into a line and
  // column.
  int error = 0;
  size_t errorPos = 0;

 private:
  // One open container. container is owned by its parent or by result_, which keeps the raw
  // pointer valid; name holds an object's pending member name until Deliver moves it into the key.
  struct Level {
    TJsonValue* container = nullptr;
    bool isArray = false;
    std::u16string name;
  };

  // Reads past n_ as NUL, so every lookahead near the end sees a terminator instead of leaving the
  // text.
  char16_t At(size_t k) const { return k < n_ ? s_[k] : char16_t(0); }
  // Returns false so that a bool method can end with return Fail(...); Parse pairs it with
  // IJsonValue() through the comma operator.
  bool Fail(int code, size_t pos) {
    error = code;
    errorPos = pos;
    return false;
  }
  bool SkipBlanks();
  bool ReadQuoted(std::u16string& out);
  bool ReadEscape(std::u16string& out);
  bool ReadUnquotedValue(std::u16string& out);
  bool ReadUnquotedName(std::u16string& out);
  void Deliver(IJsonValue v);
  // Arena values share blocks; the path walker turns the arena off for values it parses out of a
  // path.
  IJsonValue Make(TJsonKind kind) {
    return useArena_ ? TJsonParserAccess::Make(arena_, kind) : TJsonValue::New(kind);
  }
  IJsonValue MakeText(const char16_t* p, size_t n) {
    IJsonValue v = Make(skString);
    TJsonParserAccess::Text(*v).assign(p, n);
    return v;
  }

  const char16_t* s_;
  size_t n_;
  bool strict_;
  bool useArena_;
  // Parse makes this the Current arena for member nodes while it runs.
  json_detail::TJsonValueArena arena_;
  // Index of the next unread unit.
  size_t i_ = 0;
  int top_ = 0;  // open containers
  std::array<Level, kMaxLevels> stack_;
  // The top-level value; Deliver puts it here when no container is open.
  IJsonValue result_;
  // Reused buffer for escaped strings and unquoted values, so its capacity carries over between
  // tokens.
  std::u16string token_;
};

// Skips blanks and both comment forms in either mode; returns false only through Fail.
bool TJsonParser::SkipBlanks() {
  for (;;) {
    char16_t c = At(i_);
    if (IsBlank(c)) {
      ++i_;
      continue;
    }
    // A slash that does not start a comment fails at the unit after it: code 3 if the text ends
    // there, 13 otherwise.
    if (c != u'/') return true;
    char16_t d = At(i_ + 1);
    if (d == u'/') {
      i_ += 2;
      while (i_ < n_ && s_[i_] != u'\n') ++i_;
      // A line comment must end with LF; one that runs to the end of the text fails at n_.
      if (i_ >= n_) return Fail(3, n_);
      continue;
    }
    if (d == u'*') {
      i_ += 2;
      for (;;) {
        if (i_ >= n_) return Fail(3, n_);
        if (s_[i_] == u'*' && At(i_ + 1) == u'/') {
          i_ += 2;
          break;
        }
        ++i_;
      }
      continue;
    }
    if (d == 0) return Fail(3, i_ + 1);
    return Fail(13, i_ + 1);
  }
}

// At a backslash; appends the escaped code unit.
bool TJsonParser::ReadEscape(std::u16string& out) {
  // Skips the backslash so that c is the escape letter.
  ++i_;
  char16_t c = At(i_);
  int digits = 0;
  switch (c) {
    case 0:
      return Fail(3, i_);
    case u'b':
      out.push_back(8);
      break;
    case u'f':
      out.push_back(12);
      break;
    case u'n':
      out.push_back(10);
      break;
    case u'r':
      out.push_back(13);
      break;
    case u't':
      out.push_back(9);
      break;
    case u'u':
      digits = 4;
      break;
    case u'x':
      digits = 2;
      break;
    default:
      out.push_back(c);
      break;
  }
  ++i_;
  if (digits) {
    unsigned v = 0;
    for (int k = 0; k < digits; ++k, ++i_) {
      char16_t h = At(i_);
      if (h == 0) return Fail(3, i_);
      int x = HexValue(h);
      if (x < 0) return Fail(12, i_);
      v = v * 16 + static_cast<unsigned>(x);
    }
    out.push_back(static_cast<char16_t>(v));
  }
  return true;
}

bool TJsonParser::ReadQuoted(std::u16string& out) {
  // Called at the opening quote; either ' or " may delimit, and the other kind is plain text
  // inside.
  char16_t quote = s_[i_++];
  out.clear();
  for (;;) {
    size_t run = i_;
    while (i_ < n_ && s_[i_] != quote && s_[i_] != u'\\') ++i_;
    out.append(s_ + run, i_ - run);
    if (i_ >= n_) return Fail(3, n_);
    if (s_[i_] == quote) {
      ++i_;
      return true;
    }
    if (!ReadEscape(out)) return false;
  }
}

// Runs to the end of the value at this level; nested brackets are counted, trailing spaces, CR
// and LF dropped (not TAB, nor an escaped character).
bool TJsonParser::ReadUnquotedValue(std::u16string& out) {
  out.clear();
  // Inside an array the value ends at ',' or ']', inside an object at ',' or '}'; at top level
  // (closer NUL) only the end of the text ends it.
  char16_t closer = top_ == 0 ? char16_t(0) : stack_[top_ - 1].isArray ? u']' : u'}';
  int nesting = 0;
  size_t keep = 0;
  for (;;) {
    if (i_ >= n_) break;
    char16_t c = s_[i_];
    // Only brackets opened within this value are counted, so "f[1,2]" inside an array stays one
    // value.
    if (top_ > 0 && nesting == 0 && (c == u',' || c == closer)) break;
    if (c == u'\\') {
      if (!ReadEscape(out)) return false;
      keep = out.size();
      continue;
    }
    if (c == u'[' || c == u'{') {
      ++nesting;
    } else if ((c == u']' || c == u'}') && nesting > 0) {
      --nesting;
    }
    out.push_back(c);
    // keep marks the end of the last unit that is not a space, CR or LF: for "ab \r\n", keep is 2
    // and the value is cut to "ab".
    if (c != u' ' && c != u'\r' && c != u'\n') keep = out.size();
    ++i_;
  }
  out.resize(keep);
  return true;
}

// Reads up to and including the colon, so Parse goes straight to the value; blanks belong to the
// name, so "a b :1" gives the name "a b ".
bool TJsonParser::ReadUnquotedName(std::u16string& out) {
  out.clear();
  for (;;) {
    if (i_ >= n_) return Fail(3, n_);
    char16_t c = s_[i_];
    if (c == u':') {
      ++i_;
      return true;
    }
    if (c == u'\\') {
      if (!ReadEscape(out)) return false;
      continue;
    }
    size_t run = i_;
    while (i_ < n_ && s_[i_] != u':' && s_[i_] != u'\\') ++i_;
    out.append(s_ + run, i_ - run);
  }
}

// For objects, the pending name becomes the key with its hash and is cleared for the next member.
void TJsonParser::Deliver(IJsonValue v) {
  if (top_ == 0) {
    result_ = std::move(v);
    return;
  }
  Level& l = stack_[top_ - 1];
  if (l.isArray) {
    TJsonParserAccess::Array(*l.container).Add(std::move(v));
  } else {
    uint32_t hash = JsonNameHash(l.name);
    TJsonParserAccess::Table(*l.container).PutMember(TJsonKey{hash, std::move(l.name)}, std::move(v));
    l.name.clear();
  }
}

IJsonValue TJsonParser::Parse(size_t start, bool partial, size_t& end) {
  // Restores the previous Current on every return, failures included.
  json_detail::TJsonArenaScope scope(useArena_ ? &arena_ : nullptr);
  // kValue reads one value; kArrayItem and kMemberName also accept a close; kArrayAfter and
  // kObjectAfter expect a comma or a close.
  enum State { kValue, kArrayItem, kArrayAfter, kMemberName, kColon, kObjectAfter, kDone };
  i_ = start;
  top_ = 0;
  // Each call starts at start with no open containers, even if the parser was used before.
  result_.reset();
  State state = kValue;
  while (state != kDone) {
    switch (state) {
      case kValue: {
        if (!SkipBlanks()) return {};
        // Items and member values sit one level below their container; 32 levels in all.
        if (top_ > 31) return Fail(2, i_), IJsonValue();
        char16_t c = At(i_);
        // An opening parenthesis before a value is skipped.
        if (c == u'(') {
          ++i_;
          continue;
        }
        // The container goes into its parent before its items are read; Deliver still sees the
        // parent's level because top_ is raised afterwards.
        if (c == u'[' || c == u'{') {
          IJsonValue v = Make(c == u'[' ? skArray : skObject);
          Level& l = stack_[top_];
          l.container = v.get();
          l.isArray = c == u'[';
          Deliver(std::move(v));
          ++top_;
          ++i_;
          state = l.isArray ? kArrayItem : kMemberName;
          continue;
        }
        IJsonValue v;
        // Both quote kinds are accepted in strict mode too.
        if (c == u'"' || c == u'\'') {
          // Most strings hold no escape: take them straight from the text.
          size_t b = i_ + 1, k = b;
          while (k < n_ && s_[k] != c && s_[k] != u'\\') ++k;
          // The closing quote came before any backslash, so one copy from the text is enough;
          // otherwise ReadQuoted rescans from the opening quote.
          if (k < n_ && s_[k] == c) {
            v = MakeText(s_ + b, k - b);
            i_ = k + 1;
          } else {
            if (!ReadQuoted(token_)) return {};
            v = MakeText(token_.data(), token_.size());
          }
        } else if (c == u'-' || (c >= u'0' && c <= u'9')) {
          size_t b = i_;
          while (i_ < n_ && IsNumberChar(s_[i_])) ++i_;
          v = NumberValue(s_ + b, i_ - b, [this](TJsonKind kind) { return Make(kind); });
        } else {
          if (c == u'n' || c == u't' || c == u'f') {
            std::u16string_view lit = c == u'n' ? u"null" : c == u't' ? u"true" : u"false";
            // The view is clipped to the remaining text, so "nul" at the end compares unequal
            // instead of reading past n_.
            if (std::u16string_view(s_ + i_, std::min(lit.size(), n_ - i_)) == lit &&
                !ContinuesLiteral(At(i_ + lit.size()))) {
              i_ += lit.size();
              v = Make(c == u'n' ? skNull : skBoolean);
              // Also writes false into a null value's payload.
              TJsonParserAccess::SetBoolean(*v, c == u't');
            }
          }
          if (!v) {
            // Strict mode rejects any other start; otherwise everything up to the next separator
            // or closer becomes a string.
            if (strict_) return Fail(12, i_), IJsonValue();
            if (!ReadUnquotedValue(token_)) return {};
            v = MakeText(token_.data(), token_.size());
          }
        }
        Deliver(std::move(v));
        // After a value, the next state depends on the container that is now innermost; with none
        // open, parsing is done.
        state = top_ == 0 ? kDone : stack_[top_ - 1].isArray ? kArrayAfter : kObjectAfter;
        continue;
      }
      case kArrayItem: {
        if (!SkipBlanks()) return {};
        // Closes "[]" and also a ']' right after a comma, so "[1,]" closes with one item.
        if (At(i_) == u']') {
          ++i_;
          --top_;
          state = top_ == 0 ? kDone : stack_[top_ - 1].isArray ? kArrayAfter : kObjectAfter;
          continue;
        }
        state = kValue;
        continue;
      }
      case kArrayAfter: {
        if (!SkipBlanks()) return {};
        char16_t c = At(i_);
        if (c == u',') {
          ++i_;
          state = kArrayItem;
        } else if (c == u']') {
          ++i_;
          --top_;
          state = top_ == 0 ? kDone : stack_[top_ - 1].isArray ? kArrayAfter : kObjectAfter;
        } else {
          return Fail(8, i_), IJsonValue();
        }
        continue;
      }
      case kMemberName: {
        if (!SkipBlanks()) return {};
        char16_t c = At(i_);
        Level& l = stack_[top_ - 1];
        // Closes "{}" and also an object whose last member is followed by a comma.
        if (c == u'}') {
          ++i_;
          --top_;
          state = top_ == 0 ? kDone : stack_[top_ - 1].isArray ? kArrayAfter : kObjectAfter;
          continue;
        }
        if (c == u'"' || c == u'\'') {
          if (!ReadQuoted(l.name)) return {};
          state = kColon;
          continue;
        }
        // Unquoted names are refused in strict mode, or when they would start with a delimiter.
        if (IsDelimiter(c) || strict_) return Fail(9, i_), IJsonValue();
        // The colon is consumed with the name, so kColon is skipped.
        if (!ReadUnquotedName(l.name)) return {};
        state = kValue;
        continue;
      }
      case kColon: {
        if (!SkipBlanks()) return {};
        if (At(i_) != u':') return Fail(10, i_), IJsonValue();
        ++i_;
        state = kValue;
        continue;
      }
      case kObjectAfter: {
        if (!SkipBlanks()) return {};
        char16_t c = At(i_);
        if (c == u',') {
          ++i_;
          state = kMemberName;
        } else if (c == u'}') {
          ++i_;
          --top_;
          state = top_ == 0 ? kDone : stack_[top_ - 1].isArray ? kArrayAfter : kObjectAfter;
        } else {
          return Fail(11, i_), IJsonValue();
        }
        continue;
      }
      case kDone:
        break;
    }
  }
  // With partial, the caller gets the index just after the value and may read on from there.
  end = i_;
  if (!partial) {
    if (!SkipBlanks()) return {};
    end = i_;
    // Leftover text makes the result empty without setting error.
    if (i_ < n_) return {};
  }
  return std::move(result_);
}

// ---- path walker --------------------------------------------------------------------------------

class TJsonPathWalker {
 public:
  TJsonPathWalker(std::u16string_view text, bool strict, const IJsonValue& base, int options,
                  const IJsonValue& putValue, TJsonKind kind)
      : text_(text),
        s_(text.data()),
        n_(text.size()),
        strict_(strict),
        base_(base),
        options_(options),
        put_(putValue),
        kind_(kind) {
    // The path stops at its first NUL, as the document text does.
    for (size_t k = 0; k < n_; ++k) {
      if (s_[k] == 0) {
        n_ = k;
        break;
      }
    }
  }

  IJsonValue Run(bool partial);
  int error = 0;
  size_t errorPos = 0;

 private:
  // Where cur came from (the container plus a member name or an item index), so put, delete and
  // create can write back; name views the path text, which must outlive the walk.
  struct Slot {
    IJsonValue container;
    bool isIndex = false;
    std::u16string_view name;
    int64_t index = 0;
  };

  char16_t At(size_t k) const { return k < n_ ? s_[k] : char16_t(0); }
  // Returns an empty value rather than false, so Walk and Inner can return it directly.
  IJsonValue Fail(int code, size_t pos) {
    error = code;
    errorPos = pos;
    return {};
  }
  // Unlike the parser's version, comments are not skipped between path parts.
  void SkipBlanks() {
    while (i_ < n_ && IsBlank(s_[i_])) ++i_;
  }
  bool StartsValue(char16_t c) const {
    return c == u'"' || c == u'\'' || c == u'[' || c == u'{' || c == u'-' || (c >= u'0' && c <= u'9');
  }
  // True when null, true or false stands at k as a whole word.
  bool LiteralAt(size_t k) const {
    for (std::u16string_view lit :
         {std::u16string_view(u"null"), std::u16string_view(u"true"), std::u16string_view(u"false")}) {
      if (std::u16string_view(s_ + k, std::min(lit.size(), n_ - k)) == lit &&
          !ContinuesLiteral(At(k + lit.size())))
        return true;
    }
    return false;
  }
  IJsonValue ParseValueHere();
  IJsonValue Walk(bool nested);
  IJsonValue Inner();
  static IJsonValue SlotValue(const Slot& slot);
  static void Store(const Slot& slot, IJsonValue v);

  std::u16string_view text_;
  const char16_t* s_;
  size_t n_;
  bool strict_;
  IJsonValue base_;
  int options_;
  IJsonValue put_;
  TJsonKind kind_;
  size_t i_ = 0;
  int depth_ = 0;
};

// Reads the slot's content again, after a write may have changed it.
IJsonValue TJsonPathWalker::SlotValue(const Slot& slot) {
  if (slot.isIndex) return slot.container->ToArray()->GetItem(slot.index);
  return slot.container->ToTable()->GetMember(slot.name);
}

void TJsonPathWalker::Store(const Slot& slot, IJsonValue v) {
  if (slot.isIndex) {
    slot.container->ToArray()->PutItem(slot.index, std::move(v));
  } else {
    slot.container->ToTable()->PutMember(slot.name, std::move(v));
  }
}

// A value written in the path itself (rule of quoted, bracketed and numeric starts).
IJsonValue TJsonPathWalker::ParseValueHere() {
  // Parses partially from i_ over the whole path, so the walk resumes after the value, and the
  // parser's error index is already an index into the path.
  TJsonParser p(std::u16string_view(s_, n_), strict_, false);
  size_t end = i_;
  IJsonValue v = p.Parse(i_, true, end);
  if (p.error) return Fail(p.error, p.errorPos);
  i_ = end;
  return v;
}

// An index or a parameter: a value, or a path looked up from the base value.
IJsonValue TJsonPathWalker::Inner() {
  // Each index or parameter nests one level, and the 31st fails.
  if (++depth_ > 30) return Fail(2, i_);
  SkipBlanks();
  IJsonValue v;
  char16_t c = At(i_);
  // A literal starts a value here only as a whole word, so "nullx" is a path.
  if (StartsValue(c) || LiteralAt(i_)) {
    v = ParseValueHere();
  } else {
    // A nested walk starts again from base_ and never writes.
    v = Walk(true);
  }
  --depth_;
  return v;
}

static bool IsIndexText(std::u16string_view name, int64_t& index) {
  // At most 18 digits, so v*10 cannot overflow int64: 999999999999999999 is below 9.22e18.
  if (name.empty() || name.size() > 18) return false;
  int64_t v = 0;
  for (char16_t c : name) {
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + (c - u'0');
  }
  index = v;
  return true;
}

IJsonValue TJsonPathWalker::Walk(bool nested) {
  // Only the outer walk writes; paths used as indexes or parameters only read.
  const bool create = !nested && (options_ & joCreate);
  const bool put = !nested && (options_ & joPut);
  IJsonValue cur = base_;
  Slot slot;
  bool hasSlot = false;
  bool afterSelector = false;
  bool first = true;
  for (;;) {
    size_t ns = i_;
    while (!IsDelimiter(At(i_))) ++i_;
    std::u16string_view name(s_ + ns, i_ - ns);
    char16_t c = At(i_);
    // The walk stops at any other delimiter, such as ']' or ')' closing a nested walk, or at the
    // end of the text.
    bool terminal = !(c == u'.' || c == u'[' || c == u'(');
    // An empty name is looked up only as the last part, and not right after ']' or a call: in
    // "a[0]" the item stays cur, while an empty path looks up the member with the empty name.
    if (!name.empty() || (terminal && !afterSelector)) {
      int64_t index = 0;
      if (JsonIsKind(cur, skObject)) {
        slot = Slot{cur, false, name, 0};
        hasSlot = true;
        cur = cur->ToTable()->GetMember(name);
      } else if (first && JsonIsKind(cur, skArray) && IsIndexText(name, index)) {
        if (index >= std::numeric_limits<int32_t>::max()) return Fail(17, ns);
        slot = Slot{cur, true, {}, index};
        hasSlot = true;
        cur = cur->ToArray()->GetItem(index);
      } else {
        // Any other value has no members, so the walk goes on with nothing, and a following '.',
        // '[' or '(' fails.
        hasSlot = false;
        cur.reset();
      }
    }
    first = false;
    afterSelector = false;
    if (terminal) break;
    size_t at = i_++;
    if (c == u'.') {
      // With create, a missing member or item before '.' becomes a new object stored in its slot.
      if (!cur && create && hasSlot) {
        cur = TJsonValue::New(skObject);
        Store(slot, cur);
      }
      if (!JsonIsKind(cur, skObject)) return Fail(14, at);
      continue;
    }
    if (c == u'[') {
      if (!cur && create && hasSlot) {
        cur = TJsonValue::New(skArray);
        Store(slot, cur);
      }
      if (!JsonIsKind(cur, skArray)) return Fail(15, at);
      TJsonArray* array = cur->ToArray();
      SkipBlanks();
      // Empty brackets with put append an object or array if the path goes on with '.' or '[', and
      // the put value otherwise; without put they select the last item, or nothing for an empty
      // array.
      if (At(i_) == u']') {
        ++i_;
        char16_t next = At(i_);
        if (put) {
          IJsonValue v = next == u'.'   ? TJsonValue::New(skObject)
                         : next == u'[' ? TJsonValue::New(skArray)
                                        : put_;
          int32_t index = array->Add(v);
          slot = Slot{cur, true, {}, index};
          hasSlot = true;
          cur = v;
        } else if (array->Length() > 0) {
          // E.g. with three items this selects index 2.
          slot = Slot{cur, true, {}, array->Length() - 1};
          hasSlot = true;
          cur = array->GetItem(array->Length() - 1);
        } else {
          hasSlot = false;
          cur.reset();
        }
        afterSelector = true;
        continue;
      }
      // The index may be a value or a path from the base: "a[b]" uses the int found at member b.
      IJsonValue indexValue = Inner();
      if (error) return {};
      SkipBlanks();
      if (At(i_) != u']') return Fail(15, i_);
      // Only an int from 0 to just below the int32 maximum is an index; a double such as 1.0
      // fails.
      if (!JsonIsKind(indexValue, skInt) || indexValue->ToInteger() < 0 ||
          indexValue->ToInteger() >= std::numeric_limits<int32_t>::max())
        return Fail(17, i_);
      ++i_;
      int64_t index = indexValue->ToInteger();
      slot = Slot{cur, true, {}, index};
      hasSlot = true;
      cur = array->GetItem(index);
      afterSelector = true;
      continue;
    }
    // c == '(': a method call; the walk goes on from its result.
    if (!JsonIsKind(cur, skMethod) || !TJsonParserAccess::Method(*cur)) return Fail(16, at);
    // With no parameters the argument stays empty, one is passed as it is, and several are packed
    // into a new array.
    std::vector<IJsonValue> params;
    SkipBlanks();
    if (At(i_) == u')') {
      ++i_;
    } else {
      for (;;) {
        IJsonValue v = Inner();
        if (error) return {};
        params.push_back(std::move(v));
        SkipBlanks();
        if (At(i_) == u',') {
          ++i_;
          continue;
        }
        if (At(i_) == u')') {
          ++i_;
          break;
        }
        return Fail(16, i_);
      }
    }
    IJsonValue arg;
    if (params.size() == 1) {
      arg = params[0];
    } else if (params.size() > 1) {
      arg = TJsonValue::New(skArray);
      for (auto& p : params) arg->ToArray()->Add(p);
    }
    // The method gets the container it was found in, or the base when there is no slot, as for a
    // call on a value returned by another call.
    IJsonValue self = hasSlot ? slot.container : base_;
    IJsonValue result;
    TJsonMethod method = TJsonParserAccess::Method(*cur);
    method(self, arg, result);
    cur = std::move(result);
    // A call's result has no slot, so a put or delete at the end of "x.f()" changes nothing.
    hasSlot = false;
    afterSelector = true;
  }
  // Nested walks return what they found without writing.
  if (nested) return cur;
  if (hasSlot) {
    // When several options are set, put takes precedence over delete, and delete over create.
    if (options_ & joPut) {
      Store(slot, put_);
    } else if (options_ & joDelete) {
      if (slot.isIndex) {
        slot.container->ToArray()->Delete(slot.index);
      } else {
        slot.container->ToTable()->DeleteMember(slot.name);
      }
    } else if ((options_ & joCreate) && !cur) {
      // Create stores a new value of kind_ only when the slot is empty; an existing value is kept.
      Store(slot, TJsonValue::New(kind_));
    }
    // Read back from the slot after any write.
    cur = SlotValue(slot);
  }
  // With joCall, a method found at the end is called with the put value as its argument.
  if ((options_ & joCall) && JsonIsKind(cur, skMethod) && TJsonParserAccess::Method(*cur)) {
    IJsonValue self = hasSlot ? slot.container : base_;
    IJsonValue result;
    TJsonMethod method = TJsonParserAccess::Method(*cur);
    method(self, put_, result);
    cur = std::move(result);
  }
  return cur;
}

IJsonValue TJsonPathWalker::Run(bool partial) {
  SkipBlanks();
  char16_t c = At(i_);
  std::u16string_view rest(s_ + i_, n_ - i_);
  // A leading digit is a value only when the base has no members or items; on an object or array,
  // "0" is a name or an index.
  bool container = JsonIsKind(base_, skObject) || JsonIsKind(base_, skArray);
  IJsonValue v;
  if (c == u'"' || c == u'\'' || c == u'[' || c == u'{' || c == u'-' ||
      (c >= u'0' && c <= u'9' && !container) || rest == u"null" || rest == u"true" || rest == u"false") {
    v = ParseValueHere();
  } else {
    v = Walk(false);
  }
  if (error) return {};
  // Unread path text gives an empty value without an error.
  if (!partial && i_ < n_) return {};
  return v;
}

// ---- entries ------------------------------------------------------------------------------------

void TJsonTokenizerAccess::SetStop(TJsonTokenizer& t, std::u16string_view text, size_t pos, int code) {
  t.error_ = code;
  t.position_ = static_cast<int64_t>(pos);
  t.line_ = 1;
  t.column_ = 0;
  for (size_t k = 0; k <= pos; ++k) {
    char16_t c = k < text.size() ? text[k] : char16_t(0);
    if (c == 9) {
      t.column_ += 4;
    } else if (c == 10) {
      ++t.line_;
      t.column_ = 0;
    } else {
      ++t.column_;
    }
  }
}

IJsonValue ParseWithTokenizer(std::u16string_view text, bool strict, bool partial, const IJsonValue& base,
                              int options, const IJsonValue& putValue, TJsonKind kind,
                              TJsonTokenizer& tokenizer) {
  // Clears any earlier stop, so a success leaves error code 0.
  tokenizer = TJsonTokenizer();
  IJsonValue v;
  int code = 0;
  size_t pos = 0;
  // Without a base the text is a document read with the arena; with one, it is a path over that
  // base.
  if (!base) {
    TJsonParser p(text, strict, true);
    size_t end = 0;
    v = p.Parse(0, partial, end);
    code = p.error;
    pos = p.errorPos;
  } else {
    TJsonPathWalker w(text, strict, base, options, putValue, kind);
    v = w.Run(partial);
    code = w.error;
    pos = w.errorPos;
  }
  // Only a nonzero code records a stop; an empty result with code 0 means leftover text or nothing
  // found.
  if (code != 0) {
    TJsonTokenizerAccess::SetStop(tokenizer, text, pos, code);
    return {};
  }
  return v;
}

IJsonValue ParseText(std::u16string_view text, bool strict, bool partial, const IJsonValue& base, int options,
                     const IJsonValue& putValue, TJsonKind kind) {
  TJsonTokenizer t;
  return ParseWithTokenizer(text, strict, partial, base, options, putValue, kind, t);
}

// Non-strict and partial, so text after the first value is ignored and errors leave only an empty
// value.
IJsonValue ParseJsonValue(const TJsonStr& text) { return ParseText(text.view(), false, true); }

void ParseJsonChecked(const TJsonStr& text, TJsonParseResult& result) {
  // Starts in the failed state with -1 fields, and these stand if an exception escapes.
  result.Value.reset();
  result.Failed = true;
  result.Line = result.Column = result.Offset = -1;
  result.BadChar.clear();
  try {
    TJsonTokenizer t;
    std::u16string_view s = text.view();
    IJsonValue v = ParseWithTokenizer(s, false, true, {}, 0, {}, skNull, t);
    result.Failed = t.ErrorCode() != 0;
    if (result.Failed) {
      result.Line = t.Line();
      result.Column = t.Column();
      // Offset is 1-based and clamped to the int32 maximum.
      result.Offset =
          static_cast<int32_t>(std::min<int64_t>(t.Position() + 1, std::numeric_limits<int32_t>::max()));
      // Also the last character of the text is named (Offset equal to the length).
      if (t.Position() < static_cast<int64_t>(s.size())) {
        char16_t c = s[static_cast<size_t>(t.Position())];
        // A NUL here is the one that cut the text short; it is shown as a backslash and 0.
        if (c == 0) {
          result.BadChar = "\\0";
        } else if (c >= 0xD800 && c <= 0xDBFF && static_cast<size_t>(t.Position()) + 1 < s.size()) {
          result.BadChar = JsonUtf16ToUtf8(s.substr(static_cast<size_t>(t.Position()), 2));
        } else {
          result.BadChar = JsonUtf16ToUtf8(std::u16string_view(&c, 1));
        }
      }
    }
    result.Value = std::move(v);
  } catch (const std::exception&) {
    result.Value.reset();
    result.Failed = true;
    result.Line = result.Column = result.Offset = -1;
    result.BadChar.clear();
  }
}

}  // namespace tv
