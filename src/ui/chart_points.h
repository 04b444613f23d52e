#pragma once
// The kept points of one chart series. A run keeps every sample so that the user can scroll back
// through it, and it may last for days, so a point is stored in 8 bytes (9 with a colour): its
// time as whole milliseconds after the first point of its chunk of 256, and its value as a float.
// Times and round-trip times are whole milliseconds, so nothing shown is lost. The rare point that
// does not fit (a page stopped for seven weeks inside one chunk, a 255th distinct colour) is kept
// exactly in a small side list.

#include <QRgb>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace tv {

class TPointStore {
 public:
  // Only a coloured store keeps a colour per point.
  explicit TPointStore(bool coloured);
  ~TPointStore();
  TPointStore(const TPointStore&) = delete;
  TPointStore& operator=(const TPointStore&) = delete;

  int Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  // The key of a point in seconds (the chart's time axis), from its whole milliseconds.
  double Key(int i) const { return static_cast<double>(KeyMs(i)) / 1000.0; }
  int64_t KeyMs(int i) const {
    const SlotRef s = Slot(i);
    const uint32_t offset = s.chunk.offset[s.at];
    return offset != kFar ? s.chunk.firstMs + offset : FarKey(i);
  }
  // NaN for a null point.
  double Value(int i) const {
    const SlotRef s = Slot(i);
    return static_cast<double>(s.chunk.value[s.at]);
  }
  // The point's own colour; alpha 0 stands for the series' colour.
  QRgb Colour(int i) const;

  // Keeps the points ordered by key: a point earlier than the last goes before the first one
  // with an equal or later key. Returns its index.
  int Add(double key, double value, QRgb colour = 0);
  void Clear();

  // First point whose key is not below `key`, and first whose key is above it.
  int LowerBound(double key) const;
  int UpperBound(double key) const;

  static int64_t ToMs(double key);

 private:
  static constexpr int kChunkBits = 8;
  static constexpr int kChunkSize = 1 << kChunkBits;
  static constexpr uint32_t kFar = 0xFFFFFFFFu;  // the key is in far_
  static constexpr uint8_t kOdd = 0xFF;          // the colour is in odd_
  static constexpr size_t kPaletteSize = 254;    // indexes 1..254; 0 is the series' colour

  struct Chunk {
    int64_t firstMs = 0;
    uint32_t offset[kChunkSize];
    float value[kChunkSize];
  };
  struct SlotRef {
    const Chunk& chunk;
    int at;
  };
  SlotRef Slot(int i) const { return {*chunks_[static_cast<size_t>(i >> kChunkBits)], i & (kChunkSize - 1)}; }
  int64_t FarKey(int i) const;
  // The first index whose point passes `test`, which the points fail up to some index and pass
  // from there on (they are ordered by key); Size() when none passes.
  template <class Test>
  int FirstIndexWhere(Test test) const {
    int lo = 0, hi = size_;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (test(mid))
        hi = mid;
      else
        lo = mid + 1;
    }
    return lo;
  }
  void PushBack(int64_t ms, float value, QRgb colour);
  void Truncate(int size);
  uint8_t ColourIndex(QRgb colour, int index);

  const bool coloured_;
  int size_ = 0;
  std::vector<std::unique_ptr<Chunk>> chunks_;
  std::vector<std::unique_ptr<uint8_t[]>> colours_;
  std::vector<QRgb> palette_;
  std::vector<std::pair<int, int64_t>> far_;  // (index, key in ms), by index
  std::vector<std::pair<int, QRgb>> odd_;     // (index, colour), by index
};

}  // namespace tv
