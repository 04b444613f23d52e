#pragma once
// The time-axis dialog: the custom time span of a chart page with its unit.

#include <optional>

#include "ui/axis_scale_dialog.h"

namespace tv {

class TXScaleSettings : public TAxisScaleDialog {
  Q_OBJECT

 public:
  explicit TXScaleSettings(IAxisScalePages& pages, QWidget* parent = nullptr);

  // Captions in language 0 (Russian) or 1 (English); throws std::out_of_range above 1.
  void SetLanguage(unsigned index);
  void LoadPage(int page);
  // Stores the span shown into the page. Seconds below the minimum are raised to it; a span of
  // no minutes or hours, or one whose seconds do not fit in 32 bits, is refused: false, and
  // nothing is stored.
  bool StorePage(int page);
  // What StorePage would store; nullopt when it would refuse.
  std::optional<TUserXScale> Entered() const;

  QLabel* lTimeInterval = nullptr;
  TNumericEdit* eTimeInterval = nullptr;
  QComboBox* cbTimeAbbr = nullptr;

  static constexpr int kDefaultInterval = 30;
  static constexpr int kMinSeconds = 5;

 public slots:
  // OK keeps the dialog open while the span would be refused.
  void accept() override;

 private:
  void bApplyClick() override;
};

// The time-axis dialog for the active page, as its menu item opens it: OK stores the span and
// re-applies it only when the page already shows its custom span; Apply selects it at once.
// Returns the dialog's result.
int ExecXScaleSettings(IAxisScalePages& pages, unsigned language, QWidget* parent);

}  // namespace tv
