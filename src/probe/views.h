#pragma once
// What the probe engine writes to on screen, as small interfaces of the core.
// The Qt widgets of src/ui implement them; the engine's tests use fakes.
// All calls happen on the main thread.

#include <cstdint>
#include <string>

#include "platform/datetime.h"

namespace tv {

// 0x00BBGGRR, red in the low byte. A value with the top bit set is a system colour.
using TColor = uint32_t;
inline constexpr TColor kColorNone = 0x1FFFFFFF;     // "no colour": marks a null point
inline constexpr TColor kColorDefault = 0x20000000;  // the series' own colour

// One chart series. X is a TDateTime (days), Y milliseconds.
class ISeries {
 public:
  virtual ~ISeries() = default;
  // Adds a point in the series' own colour (kColorDefault) or in the given colour.
  virtual void Add(TDateTime x, double y, TColor color = kColorDefault) = 0;
  // Adds a null point: it breaks the line there.
  virtual void AddNull(TDateTime x, double y) = 0;
  virtual void Clear() = 0;
  virtual int Count() const = 0;
  // X of the last point; only meaningful when Count() > 0.
  virtual TDateTime LastX() const = 0;
  virtual bool LastIsNull() const = 0;
  virtual bool Active() const = 0;
  virtual void SetActive(bool active) = 0;
};

// The bottom (time) axis of a page's chart.
class IChartAxis {
 public:
  virtual ~IChartAxis() = default;
  virtual double Minimum() const = 0;
  virtual double Maximum() const = 0;
  virtual void SetMinMax(double minimum, double maximum) = 0;
};

// A cluster's node in a page's server tree, with its child lines.
class ITreeNode {
 public:
  virtual ~ITreeNode() = default;
  virtual std::string Text() const = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual int ChildCount() const = 0;
  virtual std::string ChildText(int index) const = 0;
  virtual void SetChildText(int index, const std::string& text) = 0;
  // Appends a child line without a check box (state image 0, image index -1).
  virtual void AddChild(const std::string& text) = 0;
  virtual void DeleteChild(int index) = 0;
};

}  // namespace tv
