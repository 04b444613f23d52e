#pragma once
// What the two axis scale dialogs read and change of the chart pages. The window implements it
// over its per-page settings and its axis commands, so the dialogs know no window.

namespace tv {

// The custom time span of a page: an amount in a unit (0 seconds, 1 minutes, 2 hours).
struct TUserXScale {
  int Abbr = 0;
  int Interval = 30;
  friend bool operator==(const TUserXScale&, const TUserXScale&) = default;
};

class IAxisScalePages {
 public:
  virtual ~IAxisScalePages() = default;
  // The chart page the dialogs work on (0..5).
  virtual int ActivePage() const = 0;

  virtual TUserXScale UserXScale(int page) const = 0;
  virtual void SetUserXScale(int page, const TUserXScale& scale) = 0;
  // Whether the page shows its custom span rather than a preset.
  virtual bool IsCustomXSpan(int page) const = 0;
  // Selects the custom span on the active page and applies it to the chart.
  virtual void ApplyCustomXSpan() = 0;

  virtual int YFixedMax(int page) const = 0;
  virtual void SetYFixedMax(int page, int maximum) = 0;
  virtual bool IsYAutoScale(int page) const = 0;
  // Switches the active page to the fixed ping axis, 0..its maximum.
  virtual void ApplyFixedY() = 0;
};

}  // namespace tv
