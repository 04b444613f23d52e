#pragma once
// The ping-axis dialog: the fixed maximum of a chart page's ping axis.

#include "ui/axis_scale_dialog.h"

namespace tv {

class TYScaleSettings : public TAxisScaleDialog {
  Q_OBJECT

 public:
  explicit TYScaleSettings(IAxisScalePages& pages, QWidget* parent = nullptr);

  // Captions in language 0 (Russian) or 1 (English); throws std::out_of_range above 1.
  void SetLanguage(unsigned index);
  void LoadPage(int page);
  void StorePage(int page);
  // What StorePage stores: the number entered (150 when it is none), clamped to 5..1500.
  int Entered() const;

  QLabel* lMaxLimit = nullptr;
  TNumericEdit* eMaxLimit = nullptr;

  static constexpr int kDefaultMax = 150;
  static constexpr int kMinMax = 5;
  static constexpr int kMaxMax = 1500;

 private:
  void bApplyClick() override;
};

// The ping-axis dialog for the active page, as its menu item opens it: OK stores the maximum and
// re-applies it only when the page's ping axis is already fixed; Apply fixes it at once.
// Returns the dialog's result.
int ExecYScaleSettings(IAxisScalePages& pages, unsigned language, QWidget* parent);

}  // namespace tv
