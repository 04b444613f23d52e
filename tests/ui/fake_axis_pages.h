#pragma once
// A stand-in for the chart pages behind the axis scale dialogs, for the tests of the dialogs
// and of the boxes and dialogs the window opens.

#include <array>
#include <cstddef>

#include "ui/axis_scale_pages.h"

namespace tv::test {

// Six pages of axis settings and a record of the axis commands the dialogs give.
class TFakePages final : public IAxisScalePages {
 public:
  int active = 2;
  std::array<TUserXScale, 6> x{};
  std::array<int, 6> xIndex{1, 1, 1, 1, 1, 1};  // -1: the custom span
  std::array<int, 6> yMax{150, 150, 150, 150, 150, 150};
  std::array<bool, 6> yAuto{true, true, true, true, true, true};
  int customApplied = 0;
  int fixedApplied = 0;

  int ActivePage() const override { return active; }
  TUserXScale UserXScale(int page) const override { return x.at(size_t(page)); }
  void SetUserXScale(int page, const TUserXScale& s) override { x.at(size_t(page)) = s; }
  bool IsCustomXSpan(int page) const override { return xIndex.at(size_t(page)) == -1; }
  void ApplyCustomXSpan() override {
    xIndex.at(size_t(active)) = -1;
    ++customApplied;
  }
  int YFixedMax(int page) const override { return yMax.at(size_t(page)); }
  void SetYFixedMax(int page, int m) override { yMax.at(size_t(page)) = m; }
  bool IsYAutoScale(int page) const override { return yAuto.at(size_t(page)); }
  void ApplyFixedY() override {
    yAuto.at(size_t(active)) = false;
    ++fixedApplied;
  }
};

}  // namespace tv::test
