/*
 * Keeps a series' points in chunks of 256 points. Each chunk holds its first key in milliseconds,
 * a 32-bit offset per point and a float value per point; a coloured store adds one palette byte
 * per point. Keys that do not fit an offset are kept in `far_`, and colours past the palette in
 * `odd_`. Both lists are ordered by index, because points are only ever pushed at the end. Add
 * appends in key order, or cuts off the later points and pushes them back after the new one.
 */
#include "ui/chart_points.h"

#include <algorithm>
#include <cmath>

namespace tv {

TPointStore::TPointStore(bool coloured) : coloured_(coloured) {}

TPointStore::~TPointStore() = default;

int64_t TPointStore::ToMs(double key) { return std::llround(key * 1000.0); }

int64_t TPointStore::FarKey(int i) const {
  const auto it =
      std::lower_bound(far_.begin(), far_.end(), i,
                       [](const std::pair<int, int64_t>& e, int index) { return e.first < index; });
  // Binary search works because `far_` is ordered by index; a slot marked kFar always has its
  // entry.
  return it != far_.end() && it->first == i ? it->second : 0;
}

QRgb TPointStore::Colour(int i) const {
  if (!coloured_) return 0;
  // For example, i = 600 reads chunk 2, slot 88.
  const uint8_t c = colours_[static_cast<size_t>(i >> kChunkBits)][static_cast<size_t>(i & (kChunkSize - 1))];
  if (c == 0) return 0;
  if (c != kOdd) return palette_[c - 1u];
  const auto it = std::lower_bound(odd_.begin(), odd_.end(), i,
                                   [](const std::pair<int, QRgb>& e, int index) { return e.first < index; });
  return it != odd_.end() && it->first == i ? it->second : 0;
}

uint8_t TPointStore::ColourIndex(QRgb colour, int index) {
  // Alpha 0 is stored as 0, so it reads back as the series' colour.
  if (qAlpha(colour) == 0) return 0;
  const auto it = std::find(palette_.begin(), palette_.end(), colour);
  if (it != palette_.end()) return static_cast<uint8_t>(it - palette_.begin() + 1);
  if (palette_.size() < kPaletteSize) {
    palette_.push_back(colour);
    return static_cast<uint8_t>(palette_.size());
  }
  odd_.emplace_back(index, colour);
  return kOdd;
}

void TPointStore::PushBack(int64_t ms, float value, QRgb colour) {
  const size_t c = static_cast<size_t>(size_ >> kChunkBits);
  const int at = size_ & (kChunkSize - 1);
  if (c == chunks_.size()) {
    chunks_.push_back(std::make_unique<Chunk>());
    if (coloured_) colours_.push_back(std::make_unique<uint8_t[]>(kChunkSize));
  }
  Chunk& chunk = *chunks_[c];
  // The chunk's first point sets the base that later offsets count from.
  if (at == 0) chunk.firstMs = ms;
  const int64_t offset = ms - chunk.firstMs;
  // A key earlier than the chunk's base, or kFar or more milliseconds past it, is stored exactly
  // in `far_`.
  if (offset >= 0 && offset < static_cast<int64_t>(kFar)) {
    chunk.offset[at] = static_cast<uint32_t>(offset);
  } else {
    chunk.offset[at] = kFar;
    far_.emplace_back(size_, ms);
  }
  chunk.value[at] = value;
  if (coloured_) colours_[c][static_cast<size_t>(at)] = ColourIndex(colour, size_);
  ++size_;
}

void TPointStore::Truncate(int size) {
  size_ = size;
  // One chunk stays allocated: series that hold only their newest point are cleared at every sample.
  const size_t keep = std::max<size_t>(1, static_cast<size_t>((size + kChunkSize - 1) >> kChunkBits));
  if (chunks_.size() > keep) chunks_.resize(keep);
  if (colours_.size() > keep) colours_.resize(keep);
  while (!far_.empty() && far_.back().first >= size) far_.pop_back();
  while (!odd_.empty() && odd_.back().first >= size) odd_.pop_back();
}

int TPointStore::Add(double key, double value, QRgb colour) {
  const int64_t ms = ToMs(key);
  const float v = static_cast<float>(value);
  // A key equal to the last one appends, so equal keys keep their arrival order.
  if (size_ == 0 || ms >= KeyMs(size_ - 1)) {
    PushBack(ms, v, colour);
    return size_ - 1;
  }
  // Rare: the point belongs before the last ones, which are taken off and put back after it.
  const int lo = FirstIndexWhere([&](int i) { return KeyMs(i) >= ms; });
  struct Tail {
    int64_t ms;
    float value;
    QRgb colour;
  };
  std::vector<Tail> tail;
  tail.reserve(static_cast<size_t>(size_ - lo));
  // The tail's colours go back through ColourIndex; palette entries survive Truncate, so they get
  // the same indexes.
  for (int i = lo; i < size_; ++i) tail.push_back({KeyMs(i), static_cast<float>(Value(i)), Colour(i)});
  Truncate(lo);
  PushBack(ms, v, colour);
  for (const Tail& t : tail) PushBack(t.ms, t.value, t.colour);
  return lo;
}

void TPointStore::Clear() { Truncate(0); }

int TPointStore::LowerBound(double key) const {
  return FirstIndexWhere([&](int i) { return !(Key(i) < key); });
}

int TPointStore::UpperBound(double key) const {
  return FirstIndexWhere([&](int i) { return key < Key(i); });
}

}  // namespace tv
