/*
 * Implements the reference-counted JSON value and its helpers. These are: the IJsonValue handles,
 * the per-thread arena that nodes may be carved from, UTF-8/UTF-16 conversion, saturating number
 * parsing, the ordered member table, the array, and the value operations from conversion and path
 * access to clone, merge, compare and templates. A TJsonValue is a union tagged by kind_; its
 * string, table or array is built in place by the constructor and torn down by the destructor,
 * which runs when Release drops the last reference. Containers hold handles, so one value may sit
 * in several places, even inside itself. Clear, Pack and Clone use a processing flag to stop at a
 * value they are already inside.
 */
#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <unordered_set>

#include "json/json.h"
#include "json/json_internal.h"

namespace tv {

// ---- counted references -------------------------------------------------------------------------

IJsonValue::IJsonValue(TJsonValue* value) noexcept : p_(value) {
  if (p_) p_->AddRef();
}
IJsonValue::IJsonValue(const IJsonValue& other) noexcept : p_(other.p_) {
  if (p_) p_->AddRef();
}
IJsonValue& IJsonValue::operator=(const IJsonValue& other) noexcept {
  // The new value is referenced before the old one is released. So assigning a handle to itself,
  // or to another handle of the same value, never drops the count to zero in between.
  if (other.p_) other.p_->AddRef();
  TJsonValue* old = std::exchange(p_, other.p_);
  if (old) old->Release();
  return *this;
}
IJsonValue& IJsonValue::operator=(IJsonValue&& other) noexcept {
  if (this != &other) {
    TJsonValue* old = std::exchange(p_, std::exchange(other.p_, nullptr));
    if (old) old->Release();
  }
  return *this;
}
IJsonValue::~IJsonValue() {
  if (p_) p_->Release();
}
void IJsonValue::reset() noexcept {
  if (TJsonValue* old = std::exchange(p_, nullptr)) old->Release();
}

void TJsonValue::Release() noexcept {
  // fetch_sub returns the count before the drop, so only the caller that takes it from 1 to 0
  // destroys the value. acq_rel makes writes made through other handles visible to that thread.
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // With slot_ 0 the value is freed by delete. Otherwise it sits slot_ * 8 bytes past the start of
  // an arena block (slot_ 5 means 40 bytes). It is then destroyed in place, and its block loses
  // one count.
  if (slot_ == 0) {
    delete this;
    return;
  }
  char* block = reinterpret_cast<char*>(this) - size_t(slot_) * 8;
  this->~TJsonValue();
  TV_ASAN_POISON(this, sizeof(TJsonValue));
  json_detail::TJsonValueArena::Release(block);
}

namespace json_detail {

namespace {
struct BlockHeader {
  // Values still alive, plus kHold while the arena may still carve from the block.
  std::atomic<int64_t> live;
};
constexpr int64_t kHold = int64_t(1) << 40;
}  // namespace

// Block sizes start at kFirstBlock and double with each new block, up to kLargestBlock. The
// current block is retired first, so its hold is dropped before base_ moves on.
void TJsonValueArena::NewBlock() {
  Retire();
  size_ = size_ == 0 ? kFirstBlock : std::min(size_ * 2, kLargestBlock);
  base_ = static_cast<char*>(::operator new(size_));
  static_assert(sizeof(BlockHeader) <= kHeader);
  new (base_) BlockHeader{kHold};
  next_ = base_ + kHeader;
  end_ = base_ + size_;
  count_ = 0;
  // Unused room stays poisoned, so a stray pointer into the block is caught like one into the heap.
  TV_ASAN_POISON(next_, size_ - kHeader);
}

void TJsonValueArena::Retire() noexcept {
  if (!base_) return;
  // Subtracting kHold - count_ leaves the header at count_ less the node releases already made. So
  // the block is freed by whichever release comes last, here or in a later FreeNode or
  // TJsonValue::Release.
  Release(base_, kHold - count_);
  base_ = next_ = end_ = nullptr;
}

TJsonValueArena*& TJsonValueArena::Current() noexcept {
  static thread_local TJsonValueArena* current = nullptr;
  return current;
}

namespace {
// Before each node: its offset in its block, or 0 for a node of its own on the heap.
constexpr size_t kNodeHeader = 8;
constexpr size_t kLargestArenaNode = 1024;
}  // namespace

// Sizes are rounded up to a multiple of 8, so 13 bytes become 16, and 8 more are added for the
// prefix. Only nodes of at most kLargestArenaNode bytes after rounding come from the arena. Larger
// nodes, and all nodes when the thread has no arena, come from the heap with offset 0.
void* AllocateNode(size_t bytes) {
  TJsonValueArena* arena = TJsonValueArena::Current();
  bytes = (bytes + 7) & ~size_t(7);
  char* p;
  uint32_t offset = 0;
  if (arena && bytes <= kLargestArenaNode) {
    p = static_cast<char*>(arena->Allocate(bytes + kNodeHeader, offset));
  } else {
    p = static_cast<char*>(::operator new(bytes + kNodeHeader));
  }
  // The prefix holds the offset Allocate reported, or 0. FreeNode reads it back to learn where the
  // node came from.
  std::memcpy(p, &offset, sizeof offset);
  return p + kNodeHeader;
}

void FreeNode(void* node, size_t bytes) noexcept {
  char* p = static_cast<char*>(node) - kNodeHeader;
  uint32_t offset;
  std::memcpy(&offset, p, sizeof offset);
  if (offset == 0) {
    ::operator delete(p);
    return;
  }
  TV_ASAN_POISON(p, kNodeHeader + bytes);
  TJsonValueArena::Release(p - offset);
}

void TJsonValueArena::Release(char* block, int64_t count) noexcept {
  auto* h = reinterpret_cast<BlockHeader*>(block);
  // fetch_sub returns the value before the drop, so equality with count means this call took the
  // count to zero and frees the block.
  if (h->live.fetch_sub(count, std::memory_order_acq_rel) == count) {
    h->~BlockHeader();
    ::operator delete(block);
  }
}

}  // namespace json_detail

// ---- text conversion ----------------------------------------------------------------------------

TJsonStr::TJsonStr(std::string_view utf8) : owned_(JsonUtf8ToUtf16(utf8)), view_(owned_) {}

// Sizing the output to the input length is enough. One-, two- and three-byte sequences give one
// unit each, a four-byte sequence gives two, and each rejected byte gives one U+FFFD. The string
// is trimmed at the end.
std::u16string JsonUtf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.resize(s.size());
  char16_t* o = out.data();
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    // Eight ASCII bytes at a time: documents are mostly ASCII.
    while (end - p >= 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      if (w & 0x8080808080808080u) break;
      for (int k = 0; k < 8; ++k) o[k] = static_cast<char16_t>(p[k]);
      o += 8;
      p += 8;
    }
    if (p >= end) break;
    unsigned c = *p;
    if (c < 0x80) {
      *o++ = static_cast<char16_t>(c);
      ++p;
      continue;
    }
    // Decode one sequence; anything malformed yields U+FFFD for its first byte.
    unsigned need = 0;
    uint32_t cp = 0;
    uint32_t min = 0;
    // Lead bytes C0 and C1 could only start overlong forms, and bytes above F4 could only start
    // values past U+10FFFF. So these, like stray continuation bytes, are rejected at once.
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3, cp = c & 0x07, min = 0x10000;
    } else {
      *o++ = 0xFFFD;
      ++p;
      continue;
    }
    // need continuation bytes must follow the lead, so end - p must exceed need. A sequence cut
    // off by the end of input gives U+FFFD, and decoding resumes at the next byte.
    if (static_cast<size_t>(end - p) <= need) {
      *o++ = 0xFFFD;
      ++p;
      continue;
    }
    bool ok = true;
    for (unsigned k = 1; k <= need; ++k) {
      if ((p[k] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (p[k] & 0x3F);
    }
    // Only the lead byte is consumed on failure, so each following continuation byte then fails on
    // its own. E0 80 80 decodes to 0, below the three-byte minimum of 0x800, and yields three
    // U+FFFD.
    if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      *o++ = 0xFFFD;
      ++p;
      continue;
    }
    p += need + 1;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      *o++ = static_cast<char16_t>(cp);
    }
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

// A high surrogate followed by a low one is joined first: D83D DE00 gives 0x10000 + (0x3D << 10) +
// 0x200 = U+1F600, written as four bytes. Any unpaired surrogate is written as U+FFFD.
std::string JsonUtf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

namespace json_detail {

// 2^63 is exact as a double, so anything at or above it, +infinity included, saturates to the
// maximum. -2^63 itself converts exactly, and only values below it saturate to the minimum. NaN
// gives 0.
int64_t SaturateToInt64(double v) noexcept {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (v < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

int64_t RoundHalfEven(double v) noexcept {
  if (std::isnan(v)) return 0;
  // Below 2^52 the fraction is exact, so the tie test is exact too.
  double r = std::round(v);
  // std::round sends halves away from zero. For an exact half, 2 * round(v / 2) picks the even
  // neighbour instead: 2.5 gives 2 * round(1.25) = 2, 3.5 gives 2 * round(1.75) = 4, and -2.5
  // gives -2.
  if (std::fabs(v - std::trunc(v)) == 0.5) r = 2.0 * std::round(v / 2.0);
  return SaturateToInt64(r);
}

int64_t SaturatingMul(int64_t a, int64_t b) noexcept {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r))
    return ((a < 0) != (b < 0)) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  return r;
}

// Narrow ASCII text for the number conversions; false when a non-ASCII unit is present.
static bool NarrowAscii(std::u16string_view text, std::string& out) {
  out.resize(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] >= 0x80) return false;
    out[i] = static_cast<char>(text[i]);
  }
  return true;
}

bool TextToInt64(std::u16string_view text, int64_t& value) {
  std::string s;
  if (text.empty() || !NarrowAscii(text, s)) return false;
  const char* b = s.data();
  const char* e = b + s.size();
  // std::from_chars does not accept a leading '+', so one is skipped unless a sign follows it.
  // "+5" reads as 5, while "+-5" and a lone "+" fail.
  if (*b == '+' && s.size() > 1 && s[1] != '-') ++b;
  int64_t v = 0;
  auto r = std::from_chars(b, e, v, 10);
  if (r.ptr != e) return false;
  // Digit strings that are too long still consume the whole text and saturate by sign, so
  // "99999999999999999999" gives the int64 maximum. Trailing characters, as in "12a", and leading
  // spaces fail, and value keeps its old contents.
  if (r.ec == std::errc::result_out_of_range) {
    v = (*b == '-') ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  } else if (r.ec != std::errc()) {
    return false;
  }
  value = v;
  return true;
}

bool CharsToDouble(const char* b, const char* e, double& value, const char** stop) {
  double v = 0;
  auto r = std::from_chars(b, e, v, std::chars_format::general);
  if (stop) *stop = r.ptr;
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value untouched here: decide between overflow and underflow.
    bool negative = (*b == '-');
    bool tinyExponent = false;
    for (const char* p = b; p < r.ptr; ++p) {
      // When the range error comes with a '-' right after an exponent letter, the number
      // underflowed. So "1e-400" gives 0.0, while "-1e400" gives the negative of the largest
      // double.
      if ((*p == 'e' || *p == 'E') && p + 1 < r.ptr && p[1] == '-') tinyExponent = true;
    }
    // Overflow is pinned to the largest double, so that a value written with 15 digits (which
    // may round above it) reads back instead of turning into an infinity.
    v = tinyExponent ? 0.0 : std::numeric_limits<double>::max();
    if (negative) v = -v;
  } else if (r.ec != std::errc()) {
    return false;
  }
  value = v;
  return true;
}

bool TextToDouble(std::u16string_view text, double& value) {
  std::string s;
  if (text.empty() || !NarrowAscii(text, s)) return false;
  // Only plain decimal forms: no "inf", "nan" or hexadecimal.
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) return false;
  }
  const char* b = s.data();
  const char* e = b + s.size();
  // A leading '+' is skipped as in TextToInt64, and the parse must consume every character. So
  // "1.5.2" fails, while "1e5" reads as 100000.
  if (*b == '+' && s.size() > 1 && s[1] != '-') ++b;
  const char* stop = nullptr;
  double v;
  if (!CharsToDouble(b, e, v, &stop) || stop != e) return false;
  value = v;
  return true;
}

}  // namespace json_detail

using namespace json_detail;

// ---- member table -------------------------------------------------------------------------------

uint32_t JsonNameHash(std::u16string_view name) noexcept {
  // Every UTF-16 unit is folded into the hash, so equal names always hash alike. Table lookups
  // probe with this hash together with the name.
  uint32_t h = 0;
  for (char16_t c : name) h = h * 129u + static_cast<uint32_t>(c) + 0x9E370001u;
  return h;
}

// lower_bound finds the first key not ordered before the probe. Only a key with the same hash and
// name is this member, and its value is replaced in place. Otherwise the new key goes in at that
// spot, which is already its place in the table order.
IJsonValue& TJsonTableString::PutMember(std::u16string_view name, IJsonValue value) {
  TJsonKeyOrder::Probe probe{JsonNameHash(name), name};
  auto it = map_.lower_bound(probe);
  if (it != map_.end() && it->first.hash == probe.hash && it->first.name == name) {
    IJsonValue old = std::exchange(it->second, std::move(value));
    return it->second;  // old is released here, after the table no longer holds it
  }
  it = map_.emplace_hint(it, TJsonKey{probe.hash, std::u16string(name)}, std::move(value));
  return it->second;
}

// key.hash must equal JsonNameHash(key.name), since every lookup by name probes with that hash.
IJsonValue& TJsonTableString::PutMember(TJsonKey&& key, IJsonValue value) {
  auto it = map_.lower_bound(key);
  if (it != map_.end() && it->first.hash == key.hash && it->first.name == key.name) {
    IJsonValue old = std::exchange(it->second, std::move(value));
    return it->second;
  }
  it = map_.emplace_hint(it, std::move(key), std::move(value));
  return it->second;
}

IJsonValue TJsonTableString::GetMember(std::u16string_view name) const {
  auto it = map_.find(TJsonKeyOrder::Probe{JsonNameHash(name), name});
  return it == map_.end() ? IJsonValue() : it->second;
}

bool TJsonTableString::HasMember(std::u16string_view name) const {
  return map_.find(TJsonKeyOrder::Probe{JsonNameHash(name), name}) != map_.end();
}

bool TJsonTableString::DeleteMember(std::u16string_view name, IJsonValue* removed) {
  auto it = map_.find(TJsonKeyOrder::Probe{JsonNameHash(name), name});
  if (it == map_.end()) return false;
  // The value leaves the table before the erase. It goes to removed when asked for; otherwise it
  // is released as this call returns.
  IJsonValue value = std::move(it->second);
  map_.erase(it);
  if (removed) *removed = std::move(value);
  return true;
}

// Positions follow the table's own key order. sfExact returns the member itself when it is
// present. Failing that, sfBefore returns the last member ordered before the name's place, or end
// if there is none, and sfAfter returns the first member after it, skipping an exact match. With
// no flag that applies, the result is end.
TJsonTableString::const_iterator TJsonTableString::Search(std::u16string_view name, int flags) const {
  TJsonKeyOrder::Probe probe{JsonNameHash(name), name};
  auto it = map_.lower_bound(probe);
  bool exact = it != map_.end() && it->first.hash == probe.hash && it->first.name == name;
  if ((flags & sfExact) && exact) return it;
  if (flags & sfBefore) return it == map_.begin() ? map_.end() : std::prev(it);
  if (flags & sfAfter) {
    if (exact) ++it;
    return it;
  }
  return map_.end();
}

void TJsonTableString::Clear(bool all) {
  if (all) {
    // With all set, each child is emptied in place first, and every other holder of the same child
    // sees that too.
    for (auto& [key, value] : map_)
      if (value) value->Clear(true);
  }
  // Release values outside the map's own destruction so that a value's destructor never sees
  // a half-destroyed table.
  Map old;
  old.swap(map_);
}

void TJsonTableString::AppendOrdered(TJsonKey key, IJsonValue value) {
  // The hint is end, so inserting is cheapest when keys arrive in table order, as Clone supplies
  // them.
  map_.emplace_hint(map_.end(), std::move(key), std::move(value));
}

// ---- array --------------------------------------------------------------------------------------

void TJsonArray::Grow(int64_t index) {
  // capacity_ is bookkeeping kept beside the vector. It at least doubles, or jumps to index + 1
  // when doubling is not enough, and never exceeds INT32_MAX. Capacity 4 with index 5 becomes 8;
  // with index 10 it becomes 11. An index of INT32_MAX or more throws.
  if (index >= std::numeric_limits<int32_t>::max()) throw std::length_error("JSON array index too large");
  if (index < capacity_) return;
  int64_t cap = static_cast<int64_t>(capacity_) * 2;
  if (cap <= index) cap = index + 1;
  if (cap > std::numeric_limits<int32_t>::max()) cap = std::numeric_limits<int32_t>::max();
  capacity_ = static_cast<int32_t>(cap);
}

IJsonValue TJsonArray::GetItem(int64_t index) const {
  if (index < 0) throw std::out_of_range("negative JSON array index");
  // Reading past the end gives an empty handle rather than an error, while a negative index
  // throws.
  if (index >= Length()) return {};
  return items_[static_cast<size_t>(index)];
}

int64_t TJsonArray::GetInteger(int64_t index) const {
  IJsonValue v = GetItem(index);
  return v ? v->ToInteger() : 0;
}

void TJsonArray::PutItem(int64_t index, IJsonValue value) {
  if (index < 0) throw std::out_of_range("negative JSON array index");
  Grow(index);
  // Writing past the end fills the gap with empty handles: PutItem(5, v) on a two-item array
  // leaves items 2 to 4 empty. The old value is released only after the slot holds the new one.
  if (index >= Length()) items_.resize(static_cast<size_t>(index) + 1);
  IJsonValue old = std::exchange(items_[static_cast<size_t>(index)], std::move(value));
}

int32_t TJsonArray::Add(IJsonValue value) {
  int32_t index = Length();
  Grow(index);
  items_.push_back(std::move(value));
  return index;
}

IJsonValue TJsonArray::Delete(int64_t index) {
  if (index < 0 || index >= Length()) return {};
  IJsonValue v = std::move(items_[static_cast<size_t>(index)]);
  items_.erase(items_.begin() + index);
  return v;
}

void TJsonArray::Clear(bool all) {
  if (all) {
    for (auto& v : items_)
      if (v) v->Clear(true);
  }
  std::vector<IJsonValue> old;
  old.swap(items_);
}

void TJsonArray::Pack(bool all) {
  // Removes empty slots and keeps the order of the rest, so [a, empty, b, empty] becomes [a, b].
  // With all set, each remaining item is then packed in turn.
  size_t kept = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]) {
      if (kept != i) items_[kept] = std::move(items_[i]);
      ++kept;
    }
  }
  items_.resize(kept);
  if (all) {
    for (auto& v : items_) v->Pack(true);
  }
}

// ---- values -------------------------------------------------------------------------------------

TJsonValue::TJsonValue(TJsonKind kind) : kind_(kind) {
  // Only the union member for kind is built. u_.i is zeroed first, so numeric and boolean kinds
  // start at 0 or false. A method lives on the heap behind u_.method.
  u_.i = 0;
  switch (kind) {
    case skString:
      new (&s_.text) std::u16string();
      break;
    case skObject:
      new (&s_.table) TJsonTableString();
      break;
    case skArray:
      new (&s_.array) TJsonArray();
      break;
    case skMethod:
      u_.method = new TJsonMethod();
      break;
    default:
      break;
  }
}

TJsonValue::~TJsonValue() {
  assert(refs_.load() == 0);
  switch (kind_) {
    case skString:
      s_.text.~basic_string();
      break;
    case skObject:
      s_.table.~TJsonTableString();
      break;
    case skArray:
      s_.array.~TJsonArray();
      break;
    case skMethod:
      delete u_.method;
      break;
    default:
      break;
  }
}

const std::u16string& TJsonValue::EmptyText() noexcept {
  static const std::u16string empty;
  return empty;
}

IJsonValue TJsonValue::New(TJsonKind kind) {
  // Any kind ordered after skMethod becomes skNull rather than being rejected.
  if (kind > skMethod) kind = skNull;
  return IJsonValue(new TJsonValue(kind));
}
IJsonValue TJsonValue::NewBoolean(bool value) {
  IJsonValue v = New(skBoolean);
  v->u_.b = value;
  return v;
}
IJsonValue TJsonValue::NewInteger(int64_t value) {
  IJsonValue v = New(skInt);
  v->u_.i = value;
  return v;
}
IJsonValue TJsonValue::NewDouble(double value) {
  IJsonValue v = New(skDouble);
  v->u_.d = value;
  return v;
}
IJsonValue TJsonValue::NewCurrency(int64_t scaled) {
  IJsonValue v = New(skCurrency);
  v->u_.i = scaled;
  return v;
}
IJsonValue TJsonValue::NewText(const TJsonStr& text) {
  IJsonValue v = New(skString);
  v->s_.text.assign(text.view());
  return v;
}
IJsonValue TJsonValue::NewMethod(TJsonMethod method) {
  IJsonValue v = New(skMethod);
  *v->u_.method = std::move(method);
  return v;
}

IJsonValue json_detail::NewTextMoved(std::u16string&& text) {
  IJsonValue v = TJsonValue::New(skString);
  TJsonParserAccess::Text(*v) = std::move(text);
  return v;
}

bool TJsonValue::ToBoolean() const {
  switch (kind_) {
    case skNull:
      return false;
    case skBoolean:
      return u_.b;
    case skDouble:
      return u_.d != 0;
    case skCurrency:
    case skInt:
      return u_.i != 0;
    case skObject:
    case skArray:
    case skMethod:
      return true;
    case skString:
      // Only the empty string is false, so the text "false" converts to true. Objects, arrays and
      // methods are always true.
      return !s_.text.empty();
  }
  return false;
}

int64_t TJsonValue::ToInteger() const {
  switch (kind_) {
    case skBoolean:
      return u_.b ? 1 : 0;
    case skDouble:
      return RoundHalfEven(u_.d);
    // The quotient truncates toward zero. A remainder above 5000 in size, or exactly 5000 with an
    // odd quotient, moves the result one step away from zero.
    case skCurrency: {
      int64_t q = u_.i / kJsonCurrencyScale;
      int64_t r = u_.i % kJsonCurrencyScale;
      int64_t ar = r < 0 ? -r : r;
      if (ar > 5000 || (ar == 5000 && (q & 1))) q += (u_.i < 0) ? -1 : 1;
      return q;
    }
    case skInt:
      return u_.i;
    case skString: {
      int64_t v = 0;
      // Only whole-number text converts: "12" gives 12, while "1.5" or "abc" give 0.
      return TextToInt64(s_.text, v) ? v : 0;
    }
    default:
      return 0;
  }
}

double TJsonValue::ToDouble() const {
  switch (kind_) {
    case skBoolean:
      return u_.b ? 1.0 : 0.0;
    case skDouble:
      return u_.d;
    case skCurrency:
      return static_cast<double>(u_.i) / kJsonCurrencyScale;
    case skInt:
      return static_cast<double>(u_.i);
    case skString: {
      double v = 0;
      return TextToDouble(s_.text, v) ? v : 0.0;
    }
    default:
      return 0.0;
  }
}

int64_t TJsonValue::ToCurrency() const {
  switch (kind_) {
    case skBoolean:
      return u_.b ? kJsonCurrencyScale : 0;
    case skDouble:
      return RoundHalfEven(u_.d * kJsonCurrencyScale);
    case skCurrency:
      return u_.i;
    case skInt:
      // Integers are scaled with saturation, so very large ones pin to the int64 limits.
      return SaturatingMul(u_.i, kJsonCurrencyScale);
    case skString: {
      double v = 0;
      return TextToDouble(s_.text, v) ? RoundHalfEven(v * kJsonCurrencyScale) : 0;
    }
    default:
      return 0;
  }
}

std::u16string TJsonValue::ToText() const {
  if (kind_ == skString) return s_.text;
  return ToJson(false, false);
}

// ---- paths --------------------------------------------------------------------------------------

bool TJsonValue::CallPath(const TJsonStr& path, bool strict, bool partial, int options,
                          const IJsonValue& putValue) {
  TJsonTokenizer t;
  ParseWithTokenizer(path.view(), strict, partial, IJsonValue(this), options, putValue, skNull, t);
  return t.ErrorCode() == 0;
}

// The getters below treat an empty handle from here as absent and fall back to zero or their
// default.
IJsonValue TJsonValue::Get(const TJsonStr& path) {
  return ParseText(path.view(), false, true, IJsonValue(this), 0, {}, skNull);
}
IJsonValue TJsonValue::ForceGet(const TJsonStr& path) {
  IJsonValue v = Get(path);
  // When nothing is found, this returns a new null value that is not placed in this tree.
  return v ? v : New(skNull);
}
IJsonValue TJsonValue::ForcePath(const TJsonStr& path, TJsonKind kind) {
  return ParseText(path.view(), false, true, IJsonValue(this), joCreate, {}, kind);
}
// Put parses the path strictly and not partially; PutOrNull and PutMethod use the lenient
// settings. PutOrNull stores a new null value in place of an empty handle.
bool TJsonValue::Put(const TJsonStr& path, IJsonValue value) {
  return CallPath(path, true, false, joCreate | joPut, value);
}
bool TJsonValue::PutOrNull(const TJsonStr& path, IJsonValue value) {
  return CallPath(path, false, true, joCreate | joPut, value ? value : New(skNull));
}
bool TJsonValue::PutBoolean(const TJsonStr& path, bool value) { return Put(path, NewBoolean(value)); }
bool TJsonValue::PutInteger(const TJsonStr& path, int64_t value) { return Put(path, NewInteger(value)); }
bool TJsonValue::PutDouble(const TJsonStr& path, double value) { return Put(path, NewDouble(value)); }
bool TJsonValue::PutCurrency(const TJsonStr& path, int64_t scaled) { return Put(path, NewCurrency(scaled)); }
bool TJsonValue::PutText(const TJsonStr& path, const TJsonStr& text) { return Put(path, NewText(text)); }
bool TJsonValue::PutMethod(const TJsonStr& path, TJsonMethod method) {
  return CallPath(path, false, true, joCreate | joPut, NewMethod(std::move(method)));
}

bool TJsonValue::GetBoolean(const TJsonStr& path) {
  IJsonValue v = Get(path);
  return v ? v->ToBoolean() : false;
}
int64_t TJsonValue::GetInteger(const TJsonStr& path) {
  IJsonValue v = Get(path);
  return v ? v->ToInteger() : 0;
}
double TJsonValue::GetDouble(const TJsonStr& path) {
  IJsonValue v = Get(path);
  return v ? v->ToDouble() : 0.0;
}
int64_t TJsonValue::GetCurrency(const TJsonStr& path) {
  IJsonValue v = Get(path);
  return v ? v->ToCurrency() : 0;
}
std::u16string TJsonValue::GetText(const TJsonStr& path) {
  IJsonValue v = Get(path);
  return v ? v->ToText() : std::u16string();
}
TJsonMethod TJsonValue::GetMethod(const TJsonStr& path) {
  IJsonValue v = Get(path);
  return JsonIsKind(v, skMethod) ? *v->u_.method : TJsonMethod();
}
TJsonArray* TJsonValue::GetArray(const TJsonStr& path) {
  IJsonValue v = Get(path);
  // The handle is released on return, so the pointer stays valid only while the tree still holds
  // the array.
  return v ? v->ToArray() : nullptr;
}
// The default applies only when nothing is found. A value that is present but does not convert,
// such as "abc" for GetInteger, still gives 0.
bool TJsonValue::GetBoolean(const TJsonStr& path, bool defaultValue) {
  IJsonValue v = Get(path);
  return v ? v->ToBoolean() : defaultValue;
}
int64_t TJsonValue::GetInteger(const TJsonStr& path, int64_t defaultValue) {
  IJsonValue v = Get(path);
  return v ? v->ToInteger() : defaultValue;
}
double TJsonValue::GetDouble(const TJsonStr& path, double defaultValue) {
  IJsonValue v = Get(path);
  return v ? v->ToDouble() : defaultValue;
}
std::u16string TJsonValue::GetText(const TJsonStr& path, std::u16string_view defaultValue) {
  IJsonValue v = Get(path);
  return v ? v->ToText() : std::u16string(defaultValue);
}
std::string TJsonValue::GetUtf8(const TJsonStr& path, std::string_view defaultValue) {
  IJsonValue v = Get(path);
  return v ? v->ToUtf8() : std::string(defaultValue);
}
IJsonValue TJsonValue::Delete(const TJsonStr& path) {
  return ParseText(path.view(), false, true, IJsonValue(this), joDelete, {}, skNull);
}
IJsonValue TJsonValue::CallMethod(const TJsonStr& path, IJsonValue params) {
  return ParseText(path.view(), false, true, IJsonValue(this), joCall, params, skNull);
}
IJsonValue TJsonValue::CallMethodText(const TJsonStr& path, const TJsonStr& paramsText) {
  return CallMethod(path, ParseJsonValue(paramsText.view()));
}

// ---- whole-value operations ---------------------------------------------------------------------

namespace {
// Holds the processing flag for a scope, also when an exception passes.
struct ProcessingGuard {
  explicit ProcessingGuard(const TJsonValue& v) : v(const_cast<TJsonValue&>(v)) {
    this->v.SetProcessing(true);
  }
  ~ProcessingGuard() { v.SetProcessing(false); }
  TJsonValue& v;
};
}  // namespace

void TJsonValue::Clear(bool all) {
  // A value met again through a cycle while it is being cleared is left alone. The kind is kept
  // and only the contents reset; a method becomes empty.
  if (processing_) return;
  ProcessingGuard guard(*this);
  switch (kind_) {
    case skBoolean:
      u_.b = false;
      break;
    case skDouble:
      u_.d = 0;
      break;
    case skCurrency:
    case skInt:
      u_.i = 0;
      break;
    case skString:
      s_.text.clear();
      break;
    case skMethod:
      *u_.method = nullptr;
      break;
    case skObject:
      s_.table.Clear(all);
      break;
    case skArray:
      s_.array.Clear(all);
      break;
    case skNull:
      break;
  }
}

void TJsonValue::Pack(bool all) {
  if (processing_) return;
  ProcessingGuard guard(*this);
  if (kind_ == skObject) {
    // Empty members are collected first and deleted after the walk, so the table never changes
    // while it is being iterated.
    std::vector<std::u16string> empty;
    for (auto& [key, value] : s_.table)
      if (!value) empty.push_back(key.name);
    for (auto& name : empty) s_.table.DeleteMember(name);
    if (all) {
      for (auto& [key, value] : s_.table) value->Pack(true);
    }
  } else if (kind_ == skArray) {
    s_.array.Pack(all);
  }
}

IJsonValue TJsonValue::Clone() const {
  // Makes a deep copy; a null value copies to an empty handle. A container met again during its
  // own copying copies as an empty container of the same kind. So an array holding itself clones
  // to an array holding an empty array.
  switch (kind_) {
    case skNull:
      return {};
    case skBoolean:
      return NewBoolean(u_.b);
    case skDouble:
      return NewDouble(u_.d);
    case skCurrency:
      return NewCurrency(u_.i);
    case skInt:
      return NewInteger(u_.i);
    case skString:
      return NewText(s_.text);
    case skMethod:
      return NewMethod(*u_.method);
    case skObject: {
      if (processing_) return New(skObject);
      ProcessingGuard guard(*this);
      IJsonValue v = New(skObject);
      for (auto& [key, value] : s_.table)
        v->s_.table.AppendOrdered(key, value ? value->Clone() : IJsonValue());
      return v;
    }
    case skArray: {
      if (processing_) return New(skArray);
      ProcessingGuard guard(*this);
      IJsonValue v = New(skArray);
      for (auto& item : s_.array.Items()) v->s_.array.Add(item ? item->Clone() : IJsonValue());
      return v;
    }
  }
  return {};
}

void TJsonValue::Merge(const IJsonValue& source, bool shareValues) {
  // Changes this value only when source is non-empty and of the same kind. Scalars take the
  // source's value. Objects merge member by member and arrays index by index. Where both sides
  // hold the same kind, the existing value is merged into in place, and every other holder sees
  // the change. Otherwise the source value is put there, shared when shareValues is set and cloned
  // when it is not. Deeper merges always pass false, and members found only on this side stay.
  if (JsonKind(source) != kind_ || !source) return;
  const TJsonValue& s = *source;
  switch (kind_) {
    case skBoolean:
      u_.b = s.ToBoolean();
      break;
    case skDouble:
      u_.d = s.ToDouble();
      break;
    case skCurrency:
      u_.i = s.u_.i;
      break;
    case skInt:
      u_.i = s.ToInteger();
      break;
    case skString:
      s_.text = s.ToText();
      break;
    case skMethod:
      *u_.method = *s.u_.method;
      break;
    case skObject: {
      if (source.get() == this) return;
      for (auto& [key, value] : s.s_.table) {
        IJsonValue mine = s_.table.GetMember(key.name);
        if (mine && value && mine->kind_ == value->kind_) {
          mine->Merge(value, false);
        } else {
          s_.table.PutMember(key.name, shareValues || !value ? value : value->Clone());
        }
      }
      break;
    }
    case skArray: {
      if (source.get() == this) return;
      const auto& items = s.s_.array.Items();
      for (size_t i = 0; i < items.size(); ++i) {
        IJsonValue mine = s_.array.GetItem(static_cast<int64_t>(i));
        const IJsonValue& theirs = items[i];
        if (mine && theirs && mine->kind_ == theirs->kind_) {
          mine->Merge(theirs, false);
        } else {
          s_.array.PutItem(static_cast<int64_t>(i), shareValues || !theirs ? theirs : theirs->Clone());
        }
      }
      break;
    }
    case skNull:
      break;
  }
}

// Values may be shared, since the parsed tree has no other holder.
void TJsonValue::MergeText(const TJsonStr& text) { Merge(ParseJsonValue(text.view()), true); }

namespace {
TJsonOrder OrderOf(bool less, bool greater) { return less ? soLess : greater ? soGreater : soEqual; }

template <typename T>
TJsonOrder Cmp(const T& a, const T& b) {
  return OrderOf(a < b, b < a);
}

TJsonOrder CompareTexts(std::u16string_view a, std::u16string_view b) {
  int c = a.compare(b);
  return c < 0 ? soLess : c > 0 ? soGreater : soEqual;
}
}  // namespace

TJsonOrder TJsonValue::Compare(const IJsonValue& other) const {
  auto numeric = [](TJsonKind k) { return k == skBoolean || k == skDouble || k == skCurrency || k == skInt; };
  TJsonKind a = kind_;
  TJsonKind b = JsonKind(other);
  // Only numbers, booleans and strings can be compared; anything else, or an empty other, gives
  // soError. Booleans count as 0 and 1.
  if (!other || !(numeric(a) || a == skString) || !(numeric(b) || b == skString)) return soError;
  const TJsonValue& o = *other;
  // A string on either side makes the comparison textual, by UTF-16 units, so "10" against "9"
  // gives soLess.
  if (a == skString || b == skString) return CompareTexts(ToText(), o.ToText());
  auto integral = [](const TJsonValue& v) -> int64_t {
    return v.kind_ == skBoolean ? (v.u_.b ? 1 : 0) : v.u_.i;
  };
  if (a == skCurrency || b == skCurrency) {
    // Both sides at currency scale; exact unless a double takes part.
    if (a != skDouble && b != skDouble) {
      auto scaled = [&](const TJsonValue& v) -> __int128 {
        return v.kind_ == skCurrency ? static_cast<__int128>(v.u_.i)
                                     : static_cast<__int128>(integral(v)) * kJsonCurrencyScale;
      };
      return Cmp(scaled(*this), scaled(o));
    }
    auto scaled = [&](const TJsonValue& v) -> long double {
      if (v.kind_ == skCurrency) return static_cast<long double>(v.u_.i);
      if (v.kind_ == skDouble) return static_cast<long double>(v.u_.d) * kJsonCurrencyScale;
      return static_cast<long double>(integral(v)) * kJsonCurrencyScale;
    };
    return Cmp(scaled(*this), scaled(o));
  }
  if (a != skDouble && b != skDouble) return Cmp(integral(*this), integral(o));
  auto real = [&](const TJsonValue& v) -> long double {
    return v.kind_ == skDouble ? static_cast<long double>(v.u_.d) : static_cast<long double>(integral(v));
  };
  return Cmp(real(*this), real(o));
}

TJsonOrder TJsonValue::CompareText(const TJsonStr& text) const {
  return Compare(ParseJsonValue(text.view()));
}

// Each text between openChar and closeChar is read as a path with GetText and replaces the whole
// pair. So "a{x}b", with x holding the string "7", gives "a7b". A path that finds nothing gives
// empty text, and an openChar inside a placeholder becomes part of the path.
std::u16string TJsonValue::FillTemplate(const TJsonStr& text, char16_t openChar, char16_t closeChar) {
  std::u16string_view t = text.view();
  std::u16string out;
  out.reserve(t.size());
  size_t i = 0;
  while (i < t.size()) {
    size_t open = t.find(openChar, i);
    if (open == std::u16string_view::npos) {
      out.append(t.substr(i));
      break;
    }
    out.append(t.substr(i, open - i));
    size_t close = t.find(closeChar, open + 1);
    if (close == std::u16string_view::npos) break;  // the unclosed rest is dropped
    out.append(GetText(t.substr(open + 1, close - open - 1)));
    i = close + 1;
  }
  return out;
}

TJsonEnumerator TJsonValue::CreateEnumerator() { return TJsonEnumerator(IJsonValue(this)); }

TJsonEnumerator::TJsonEnumerator(IJsonValue value) : value_(std::move(value)) {}

// position_ is below zero until the first call. For objects, the first call starts at the first
// member and later calls advance until end. For arrays, position_ is compared with the current
// length on each call, so items added meanwhile are still reached.
bool TJsonEnumerator::MoveNext() {
  if (!value_) return false;
  if (TJsonTableString* t = value_->ToTable()) {
    if (position_ < 0) {
      it_ = t->begin();
    } else if (it_ != t->end()) {
      ++it_;
    }
    ++position_;
    return it_ != t->end();
  }
  if (TJsonArray* a = value_->ToArray()) {
    ++position_;
    return position_ < a->Length();
  }
  return false;
}

IJsonValue TJsonEnumerator::Current() const {
  if (!value_ || position_ < 0) return {};
  // Before the first MoveNext, or past the end, this is an empty handle.
  if (TJsonTableString* t = value_->ToTable()) return it_ != t->end() ? it_->second : IJsonValue();
  if (TJsonArray* a = value_->ToArray()) return a->GetItem(position_);
  return {};
}

std::u16string_view TJsonEnumerator::CurrentName() const {
  if (!value_ || position_ < 0) return {};
  if (TJsonTableString* t = value_->ToTable())
    return it_ != t->end() ? std::u16string_view(it_->first.name) : std::u16string_view();
  return {};
}

}  // namespace tv
