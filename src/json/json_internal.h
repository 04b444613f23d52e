// Helpers shared by the parts of the JSON library; not for callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "json/json.h"

#if defined(__SANITIZE_ADDRESS__)
#define TV_JSON_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TV_JSON_ASAN 1
#endif
#endif
#if defined(TV_JSON_ASAN)
#include <sanitizer/asan_interface.h>
#define TV_ASAN_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define TV_ASAN_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define TV_ASAN_POISON(p, n) ((void)(p), (void)(n))
#define TV_ASAN_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace tv {

namespace json_detail {

// Values read by the parser, and the member nodes of its tables, are carved from shared blocks:
// one allocation for many values, and a document lies side by side in reading order. A block
// goes back to the heap when the last thing in it is released, from whichever thread that is.
class TJsonValueArena {
 public:
  TJsonValueArena() = default;
  TJsonValueArena(const TJsonValueArena&) = delete;
  TJsonValueArena& operator=(const TJsonValueArena&) = delete;
  ~TJsonValueArena() { Retire(); }

  // Room for one value, and its slot for TJsonValue::slot_.
  void* AllocateValue(uint16_t& slot) {
    uint32_t offset = 0;
    void* p = Allocate(kValueSize, offset);
    slot = static_cast<uint16_t>(offset / 8);
    return p;
  }
  // bytes (a multiple of 8) at offset bytes from the start of their block.
  void* Allocate(size_t bytes, uint32_t& offset) {
    if (static_cast<size_t>(end_ - next_) < bytes) NewBlock();
    void* p = next_;
    offset = static_cast<uint32_t>(next_ - base_);
    next_ += bytes;
    ++count_;
    TV_ASAN_UNPOISON(p, bytes);
    return p;
  }
  // Called for each value or node when it is destroyed.
  static void Release(char* block, int64_t count = 1) noexcept;

  // The arena member nodes are taken from on this thread while a parser runs; none otherwise.
  static TJsonValueArena*& Current() noexcept;

  static constexpr size_t kValueSize = (sizeof(TJsonValue) + 7) & ~size_t(7);

 private:
  static constexpr size_t kHeader = 16;  // keeps slot 0 free to mean "not from a block"
  static constexpr size_t kFirstBlock = 4096;
  // Below the heap's threshold for mapping pages of its own, and slots must fit 16 bits.
  static constexpr size_t kLargestBlock = size_t(64) << 10;
  void NewBlock();
  void Retire() noexcept;

  char* base_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
  size_t size_ = 0;
  int64_t count_ = 0;
};

// Makes the arena the current one for member nodes while it is in scope.
class TJsonArenaScope {
 public:
  explicit TJsonArenaScope(TJsonValueArena* arena) noexcept
      : saved_(std::exchange(TJsonValueArena::Current(), arena)) {}
  ~TJsonArenaScope() { TJsonValueArena::Current() = saved_; }
  TJsonArenaScope(const TJsonArenaScope&) = delete;
  TJsonArenaScope& operator=(const TJsonArenaScope&) = delete;

 private:
  TJsonValueArena* saved_;
};

}  // namespace json_detail

// Gives the parser direct access to a value's payload while it builds a tree.
class TJsonParserAccess {
 public:
  static std::u16string& Text(TJsonValue& v) noexcept { return v.s_.text; }
  static TJsonTableString& Table(TJsonValue& v) noexcept { return v.s_.table; }
  static TJsonArray& Array(TJsonValue& v) noexcept { return v.s_.array; }
  static const TJsonMethod& Method(TJsonValue& v) noexcept { return *v.u_.method; }
  // A new value of the kind, carved from the arena.
  static IJsonValue Make(json_detail::TJsonValueArena& arena, TJsonKind kind) {
    uint16_t slot = 0;
    void* p = arena.AllocateValue(slot);
    auto* v = new (p) TJsonValue(kind);
    v->slot_ = slot;
    return IJsonValue(v);
  }
  static void SetBoolean(TJsonValue& v, bool b) noexcept { v.u_.b = b; }
  static void SetDouble(TJsonValue& v, double d) noexcept { v.u_.d = d; }
  static void SetInteger(TJsonValue& v, int64_t i) noexcept { v.u_.i = i; }
  static bool Boolean(const TJsonValue& v) noexcept { return v.u_.b; }
  static double Double(const TJsonValue& v) noexcept { return v.u_.d; }
  static int64_t Integer(const TJsonValue& v) noexcept { return v.u_.i; }
};

class TJsonTokenizerAccess {
 public:
  // Records where parsing stopped: line and column count up to and including that character.
  static void SetStop(TJsonTokenizer& t, std::u16string_view text, size_t pos, int code);
};

namespace json_detail {

IJsonValue NewTextMoved(std::u16string&& text);
int64_t SaturateToInt64(double v) noexcept;
int64_t RoundHalfEven(double v) noexcept;
int64_t SaturatingMul(int64_t a, int64_t b) noexcept;
// Whole-text conversions: false unless the text is wholly a number.
bool TextToInt64(std::u16string_view text, int64_t& value);
bool TextToDouble(std::u16string_view text, double& value);
// from_chars on a prefix; out of range gives the largest double (overflow) or 0 (underflow), with the sign.
bool CharsToDouble(const char* b, const char* e, double& value, const char** stop);

}  // namespace json_detail
}  // namespace tv
