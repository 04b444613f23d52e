// JSON documents: shared values, the relaxed parser, dotted paths and the writer.
//
// Usage:
//   tv::TJsonParseResult r;
//   tv::ParseJsonChecked(fileTextUtf8, r);            // UTF-8 or UTF-16 text; drop a BOM first
//   if (r.Failed) report("<" + r.BadChar + "> (" + std::to_string(r.Line) + ":" + ...);
//   tv::IJsonValue doc = r.Value;
//   std::string name = doc->GetUtf8("clusters.list.0.name");     // "" when missing
//   int64_t ttl = doc->GetInteger("options.ttl", 128);             // 128 when missing
//   doc->PutInteger("options.ttl", 64);                            // creates "options" on the way
//   doc->Put("list[]", tv::TJsonValue::NewText("x"));               // appends to the array "list"
//   std::string saved = doc->ToJsonUtf8(/*indent=*/true, /*escape=*/true);
//
// Text inside the library is UTF-16 (std::u16string): member order, \u escapes and column counts
// are defined over UTF-16 code units. Every text argument (TJsonStr) also takes UTF-8.
// Members are kept in descending order of their name hash (JsonNameHash), then by name; that is
// the order of iteration and of writing, not the order of insertion.
// Numbers are read and written without regard to the C locale.
// Documents are for one thread at a time; a value may be released from any thread.
// A parsed document's values and members share memory blocks of up to 64 KiB: a part kept after
// the rest of its document is released keeps its block alive.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tv {

enum TJsonKind : uint8_t {
  skNull = 0,
  skBoolean = 1,
  skDouble = 2,
  skCurrency = 3,  // signed 64-bit integer holding the value times 10000
  skInt = 4,
  skObject = 5,
  skArray = 6,
  skString = 7,
  skMethod = 8,
};

enum TJsonOrder : uint8_t { soLess = 0, soEqual = 1, soGreater = 2, soError = 3 };

// Currency values travel as their scaled integer: 1.5 is 15000.
inline constexpr int64_t kJsonCurrencyScale = 10000;

class TJsonValue;
class TJsonArray;
class TJsonTableString;
class TJsonWriter;
class TJsonTokenizer;

// Counted reference to a value; an empty reference is "no value" and counts as kind skNull.
class IJsonValue {
 public:
  IJsonValue() noexcept = default;
  IJsonValue(std::nullptr_t) noexcept {}
  explicit IJsonValue(TJsonValue* value) noexcept;  // takes a reference
  IJsonValue(const IJsonValue& other) noexcept;
  IJsonValue(IJsonValue&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  IJsonValue& operator=(const IJsonValue& other) noexcept;
  IJsonValue& operator=(IJsonValue&& other) noexcept;
  ~IJsonValue();

  TJsonValue* get() const noexcept { return p_; }
  TJsonValue* operator->() const noexcept { return p_; }
  TJsonValue& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  void reset() noexcept;
  friend bool operator==(const IJsonValue& a, const IJsonValue& b) noexcept { return a.p_ == b.p_; }

 private:
  TJsonValue* p_ = nullptr;
};

// A method value: called with the value it is called on, the parameters and a result slot.
using TJsonMethod = std::function<void(const IJsonValue& self, const IJsonValue& params, IJsonValue& result)>;
// Schema validation errors: (code 0-8, path such as ".a[2].b").
using TJsonValidateCallback = std::function<void(int code, const std::u16string& path)>;

// A text argument given as UTF-16 or UTF-8 (UTF-8 is converted; invalid bytes become U+FFFD).
// Only for passing arguments: it may point into the caller's string.
class TJsonStr {
 public:
  TJsonStr(std::u16string_view text) noexcept : view_(text) {}
  TJsonStr(const std::u16string& text) noexcept : view_(text) {}
  TJsonStr(const char16_t* text) noexcept : view_(text ? std::u16string_view(text) : std::u16string_view()) {}
  TJsonStr(std::string_view utf8);
  TJsonStr(const std::string& utf8) : TJsonStr(std::string_view(utf8)) {}
  TJsonStr(const char* utf8) : TJsonStr(utf8 ? std::string_view(utf8) : std::string_view()) {}
  TJsonStr(const TJsonStr&) = delete;
  TJsonStr& operator=(const TJsonStr&) = delete;

  std::u16string_view view() const noexcept { return view_; }
  operator std::u16string_view() const noexcept { return view_; }

 private:
  std::u16string owned_;
  std::u16string_view view_;
};

std::u16string JsonUtf8ToUtf16(std::string_view utf8);
// A lone surrogate becomes U+FFFD.
std::string JsonUtf16ToUtf8(std::u16string_view text);

// 15 significant digits, a kept decimal point ("12.") and a three-digit exponent ("5.e-002");
// "null" for infinities and NaN so that a written document can always be read back.
std::string FormatDoubleG15(double value);

// ---- member table -------------------------------------------------------------------------------

// h = h * 129 + c + 0x9E370001 over UTF-16 code units, modulo 2^32; "" hashes to 0.
uint32_t JsonNameHash(std::u16string_view name) noexcept;

struct TJsonKey {
  uint32_t hash = 0;
  std::u16string name;
};

// Larger hash first; equal hashes by name in unsigned code units, a shorter prefix first.
struct TJsonKeyOrder {
  using is_transparent = void;
  struct Probe {
    uint32_t hash;
    std::u16string_view name;
  };
  static bool Less(uint32_t ha, std::u16string_view a, uint32_t hb, std::u16string_view b) noexcept {
    if (ha != hb) return ha > hb;
    return a < b;  // char16_t compares unsigned
  }
  bool operator()(const TJsonKey& a, const TJsonKey& b) const noexcept {
    return Less(a.hash, a.name, b.hash, b.name);
  }
  bool operator()(const TJsonKey& a, const Probe& b) const noexcept {
    return Less(a.hash, a.name, b.hash, b.name);
  }
  bool operator()(const Probe& a, const TJsonKey& b) const noexcept {
    return Less(a.hash, a.name, b.hash, b.name);
  }
};

namespace json_detail {
void* AllocateNode(size_t bytes);
void FreeNode(void* p, size_t bytes) noexcept;
}  // namespace json_detail

// Member nodes of a table being read by the parser share its memory blocks; others come from the heap.
template <typename T>
struct TJsonNodeAllocator {
  using value_type = T;
  static_assert(alignof(T) <= 8);
  TJsonNodeAllocator() noexcept = default;
  template <typename U>
  TJsonNodeAllocator(const TJsonNodeAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(json_detail::AllocateNode(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { json_detail::FreeNode(p, n * sizeof(T)); }
  friend bool operator==(const TJsonNodeAllocator&, const TJsonNodeAllocator&) noexcept { return true; }
};

class TJsonTableString {
 public:
  using Map = std::map<TJsonKey, IJsonValue, TJsonKeyOrder,
                       TJsonNodeAllocator<std::pair<const TJsonKey, IJsonValue>>>;
  using const_iterator = Map::const_iterator;
  using iterator = Map::iterator;
  enum : int { sfExact = 1, sfBefore = 2, sfAfter = 4 };

  // Replaces the value of an existing member (keeping its place); returns the held slot.
  IJsonValue& PutMember(std::u16string_view name, IJsonValue value);
  IJsonValue& PutMember(TJsonKey&& key, IJsonValue value);  // key.hash must be JsonNameHash(key.name)
  IJsonValue GetMember(std::u16string_view name) const;
  bool HasMember(std::u16string_view name) const;
  // Removes the member and hands back its value; false when there is no such member.
  bool DeleteMember(std::u16string_view name, IJsonValue* removed = nullptr);
  // Flags sfExact / sfBefore / sfAfter; end() when nothing fits.
  const_iterator Search(std::u16string_view name, int flags) const;
  void Clear(bool all);
  size_t Count() const noexcept { return map_.size(); }
  bool Empty() const noexcept { return map_.empty(); }

  iterator begin() noexcept { return map_.begin(); }
  iterator end() noexcept { return map_.end(); }
  const_iterator begin() const noexcept { return map_.begin(); }
  const_iterator end() const noexcept { return map_.end(); }
  // Appends in table order with an end hint (used by Clone); the caller guarantees the order.
  void AppendOrdered(TJsonKey key, IJsonValue value);

 private:
  Map map_;
};

// ---- array --------------------------------------------------------------------------------------

class TJsonArray {
 public:
  static constexpr int32_t kInitialCapacity = 32;

  int32_t Length() const noexcept { return static_cast<int32_t>(items_.size()); }
  int32_t Capacity() const noexcept { return capacity_; }
  // A negative index throws std::out_of_range; past the end gives no value / 0.
  IJsonValue GetItem(int64_t index) const;
  int64_t GetInteger(int64_t index) const;
  // Grows to hold the index; slots skipped over stay empty.
  void PutItem(int64_t index, IJsonValue value);
  int32_t Add(IJsonValue value);
  // Removes the item and moves the following ones down; no value when out of range.
  IJsonValue Delete(int64_t index);
  void Clear(bool all);
  void Pack(bool all);

  const std::vector<IJsonValue>& Items() const noexcept { return items_; }

 private:
  void Grow(int64_t index);
  std::vector<IJsonValue> items_;
  int32_t capacity_ = kInitialCapacity;
};

// ---- writer sinks -------------------------------------------------------------------------------

class TJsonWriter {
 public:
  virtual ~TJsonWriter() = default;
  // Appends count UTF-16 code units; a negative result means failure.
  virtual int64_t Append(const char16_t* buffer, int64_t count) = 0;
  int64_t Append(const char16_t* text);  // NUL-terminated; null counts 0
  int64_t Append(std::u16string_view text) { return Append(text.data(), static_cast<int64_t>(text.size())); }
  virtual void Discard() = 0;
};

class TJsonWriterString final : public TJsonWriter {
 public:
  TJsonWriterString();
  ~TJsonWriterString() override;
  TJsonWriterString(const TJsonWriterString&) = delete;
  TJsonWriterString& operator=(const TJsonWriterString&) = delete;
  using TJsonWriter::Append;
  int64_t Append(const char16_t* buffer, int64_t count) override;
  void Append(char16_t c) {
    if (capacity_ - position_ <= 1) Reserve(1);
    buf_[position_++] = c;
    buf_[position_] = 0;
  }
  void Discard() override;
  std::u16string_view Text() const noexcept { return {buf_, position_}; }
  size_t Position() const noexcept { return position_; }
  size_t Capacity() const noexcept { return capacity_; }
  void Truncate(size_t position) noexcept {
    if (position < position_) {
      position_ = position;
      buf_[position_] = 0;
    }
  }

 private:
  void Reserve(size_t count);
  char16_t* buf_;
  size_t position_ = 0;
  size_t capacity_;
};

// Writes to a stream it does not own; Discard rewinds to where the sink started.
class TJsonWriterStream : public TJsonWriter {
 public:
  explicit TJsonWriterStream(std::ostream& stream);
  void Discard() override;

 protected:
  std::ostream& stream_;
  int64_t start_;
  int64_t written_ = 0;
};

// One byte per code unit (its low 8 bits).
class TJsonAnsiWriterStream : public TJsonWriterStream {
 public:
  using TJsonWriter::Append;
  using TJsonWriterStream::TJsonWriterStream;
  int64_t Append(const char16_t* buffer, int64_t count) override;
};

// UTF-16 little-endian, no byte-order mark.
class TJsonUnicodeWriterStream : public TJsonWriterStream {
 public:
  using TJsonWriter::Append;
  using TJsonWriterStream::TJsonWriterStream;
  int64_t Append(const char16_t* buffer, int64_t count) override;
};

// Measures only.
class TJsonWriterFake : public TJsonWriter {
 public:
  using TJsonWriter::Append;
  int64_t Append(const char16_t*, int64_t count) override {
    if (count > 0) size_ += count;
    return size_;
  }
  void Discard() override { size_ = 0; }
  int64_t Size() const noexcept { return size_; }

 private:
  int64_t size_ = 0;
};

// ---- values -------------------------------------------------------------------------------------

class TJsonEnumerator;

class TJsonValue {
 public:
  // Values exist only behind IJsonValue.
  static IJsonValue New(TJsonKind kind);
  static IJsonValue NewNull() { return New(skNull); }
  static IJsonValue NewObject() { return New(skObject); }
  static IJsonValue NewArray() { return New(skArray); }
  static IJsonValue NewBoolean(bool value);
  static IJsonValue NewInteger(int64_t value);
  static IJsonValue NewDouble(double value);
  static IJsonValue NewCurrency(int64_t scaled);
  static IJsonValue NewText(const TJsonStr& text);
  static IJsonValue NewMethod(TJsonMethod method);

  TJsonValue(const TJsonValue&) = delete;
  TJsonValue& operator=(const TJsonValue&) = delete;

  TJsonKind GetKind() const noexcept { return kind_; }
  bool IsKind(TJsonKind kind) const noexcept { return kind_ == kind; }
  bool GetProcessing() const noexcept { return processing_; }
  void SetProcessing(bool flag) noexcept { processing_ = flag; }
  void* GetDataPtr() const noexcept { return data_; }
  void SetDataPtr(void* data) noexcept { data_ = data; }

  // Conversions; they never fail (a text that is not wholly a number gives 0).
  bool ToBoolean() const;
  int64_t ToInteger() const;  // doubles round half to even and saturate; NaN gives 0
  double ToDouble() const;
  int64_t ToCurrency() const;     // scaled by 10000, saturating
  std::u16string ToText() const;  // a string's text, else the compact JSON
  std::string ToUtf8() const { return JsonUtf16ToUtf8(ToText()); }
  TJsonArray* ToArray() const noexcept {
    return kind_ == skArray ? const_cast<TJsonArray*>(&s_.array) : nullptr;
  }
  TJsonTableString* ToTable() const noexcept {
    return kind_ == skObject ? const_cast<TJsonTableString*>(&s_.table) : nullptr;
  }
  const TJsonMethod* ToMethod() const noexcept { return kind_ == skMethod ? u_.method : nullptr; }
  // The text of a string value without a copy (empty for other kinds).
  const std::u16string& StringRef() const noexcept { return kind_ == skString ? s_.text : EmptyText(); }

  // Paths: "a.b", "list[0]", "list[]" (append when putting), "list[i]" (index from member i),
  // "f(1,2)" (method call). See ParseText for the full syntax.
  IJsonValue Get(const TJsonStr& path);
  IJsonValue ForceGet(const TJsonStr& path);  // a new unattached null value when missing
  IJsonValue ForcePath(const TJsonStr& path, TJsonKind kind);
  bool Put(const TJsonStr& path, IJsonValue value);
  bool PutOrNull(const TJsonStr& path, IJsonValue value);
  bool PutBoolean(const TJsonStr& path, bool value);
  bool PutInteger(const TJsonStr& path, int64_t value);
  bool PutDouble(const TJsonStr& path, double value);
  bool PutCurrency(const TJsonStr& path, int64_t scaled);
  bool PutText(const TJsonStr& path, const TJsonStr& text);
  bool PutMethod(const TJsonStr& path, TJsonMethod method);
  bool GetBoolean(const TJsonStr& path);
  int64_t GetInteger(const TJsonStr& path);
  double GetDouble(const TJsonStr& path);
  int64_t GetCurrency(const TJsonStr& path);
  std::u16string GetText(const TJsonStr& path);
  TJsonMethod GetMethod(const TJsonStr& path);  // empty unless the value is a method
  TJsonArray* GetArray(const TJsonStr& path);   // valid while the document holds the array
  // The same with a default returned when the path leads nowhere.
  bool GetBoolean(const TJsonStr& path, bool defaultValue);
  int64_t GetInteger(const TJsonStr& path, int64_t defaultValue);
  double GetDouble(const TJsonStr& path, double defaultValue);
  std::u16string GetText(const TJsonStr& path, std::u16string_view defaultValue);
  std::string GetUtf8(const TJsonStr& path, std::string_view defaultValue = {});
  // A member by its exact name, without path syntax: for names that may hold ". [ ( :", blanks,
  // quotes, or equal null/true/false. None when this is not an object or has no such member.
  IJsonValue GetMember(const TJsonStr& name) const {
    return kind_ == skObject ? s_.table.GetMember(name.view()) : IJsonValue();
  }
  // Removes the member or item; gives the value found there afterwards (none for a member).
  IJsonValue Delete(const TJsonStr& path);

  // Writing. Negative on a sink failure.
  int64_t Write(TJsonWriter& writer, bool indent, bool escape, int level = 0) const;
  std::u16string ToJson(bool indent = false, bool escape = false) const;
  std::string ToJsonUtf8(bool indent = false, bool escape = false) const;
  // Escaping is on exactly when ansi is; returns the stream position after writing, 0 on failure.
  int64_t SaveToStream(std::ostream& stream, bool indent, bool ansi) const;
  int64_t SaveToFile(const std::string& fileName, bool indent, bool ansi) const;
  int64_t CalcSize(bool indent, bool escape) const;

  void Clear(bool all);
  void Pack(bool all);
  IJsonValue CallMethod(const TJsonStr& path, IJsonValue params);
  IJsonValue CallMethodText(const TJsonStr& path, const TJsonStr& paramsText);
  IJsonValue Clone() const;
  void Merge(const IJsonValue& source, bool shareValues);
  void MergeText(const TJsonStr& text);
  TJsonOrder Compare(const IJsonValue& other) const;
  TJsonOrder CompareText(const TJsonStr& text) const;
  std::u16string FillTemplate(const TJsonStr& text, char16_t openChar, char16_t closeChar);
  TJsonEnumerator CreateEnumerator();

  // Schema validation; the callback may be empty.
  bool Validate(const IJsonValue& rules, const IJsonValue& defines, const TJsonValidateCallback& callback);
  bool ValidateText(const TJsonStr& rulesText, const TJsonStr& definesText,
                    const TJsonValidateCallback& callback);

 private:
  friend class IJsonValue;
  explicit TJsonValue(TJsonKind kind);
  ~TJsonValue();
  void AddRef() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release() noexcept;
  static const std::u16string& EmptyText() noexcept;
  bool CallPath(const TJsonStr& path, bool strict, bool partial, int options, const IJsonValue& putValue);

  std::atomic<int32_t> refs_{0};
  mutable bool processing_ = false;
  TJsonKind kind_;
  // Where a value read by the parser sits in its block (in 8-byte steps); 0 for a value of its own.
  uint16_t slot_ = 0;
  void* data_ = nullptr;
  union Payload {
    bool b;
    double d;
    int64_t i;
    TJsonMethod* method;
  } u_;
  // Text, members or items live inside the value: one allocation less per container.
  union Storage {
    Storage() noexcept {}
    ~Storage() {}
    std::u16string text;
    TJsonTableString table;
    TJsonArray array;
  } s_;

  friend class TJsonParserAccess;
};

// Walks an array's items or an object's members in order.
class TJsonEnumerator {
 public:
  explicit TJsonEnumerator(IJsonValue value);
  bool MoveNext();
  IJsonValue Current() const;
  std::u16string_view CurrentName() const;  // empty for array items

 private:
  IJsonValue value_;
  int64_t position_ = -1;
  TJsonTableString::const_iterator it_{};
};

inline TJsonKind JsonKind(const IJsonValue& v) noexcept { return v ? v->GetKind() : skNull; }
inline bool JsonIsKind(const IJsonValue& v, TJsonKind kind) noexcept { return JsonKind(v) == kind; }

// ---- parsing ------------------------------------------------------------------------------------

// Options of a path walk.
enum : int { joCreate = 1, joPut = 2, joDelete = 4, joCall = 8 };

// Error codes: 0 none, 1 position limit, 2 nesting too deep, 3 text ended inside a string, name,
// escape or comment, 8 bad character after an array item, 9 bad member name, 10 colon missing,
// 11 bad character after a member, 12 unquoted value in strict mode or bad hex digit, 13 "/" not
// starting a comment, 14 "." on a non-object, 15 "[" on a non-array or unclosed index,
// 16 "(" on a non-method or unclosed list, 17 index not a non-negative integer below 2^31-1.
class TJsonTokenizer {
 public:
  int ErrorCode() const noexcept { return error_; }
  // Of the character at which parsing stopped: index from 0, line from 1, column counting that
  // character (TAB counts 4, a line feed resets to 0).
  int64_t Position() const noexcept { return position_; }
  int32_t Line() const noexcept { return line_; }
  int32_t Column() const noexcept { return column_; }

 private:
  friend class TJsonTokenizerAccess;
  int error_ = 0;
  int64_t position_ = 0;
  int32_t line_ = 1;
  int32_t column_ = 0;
};

// Document mode when base is empty (text is JSON in the relaxed dialect), path mode otherwise.
// strict rejects unquoted names and values; partial ignores text after the first value.
IJsonValue ParseText(std::u16string_view text, bool strict, bool partial, const IJsonValue& base = {},
                     int options = 0, const IJsonValue& putValue = {}, TJsonKind kind = skNull);
IJsonValue ParseWithTokenizer(std::u16string_view text, bool strict, bool partial, const IJsonValue& base,
                              int options, const IJsonValue& putValue, TJsonKind kind,
                              TJsonTokenizer& tokenizer);
// Relaxed and partial: the first value of the text, or none.
IJsonValue ParseJsonValue(const TJsonStr& text);

struct TJsonParseResult {
  IJsonValue Value;
  bool Failed = true;
  int32_t Line = -1;
  int32_t Column = -1;
  int32_t Offset = -1;  // of the failing character, from 1
  std::string BadChar;  // UTF-8; "\0" for an embedded NUL
};

// Never throws; on failure Value is empty and the position names the failing character.
void ParseJsonChecked(const TJsonStr& text, TJsonParseResult& result);

}  // namespace tv
