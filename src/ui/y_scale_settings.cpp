/*
 * The ping-axis dialog edits a page's fixed maximum. Every stored value passes through Entered,
 * which clamps it, so out-of-range input is corrected rather than refused, unlike in the time-axis
 * dialog.
 */
#include "ui/y_scale_settings.h"

#include <algorithm>

#include "ui/numeric_edit.h"

namespace tv {

TYScaleSettings::TYScaleSettings(IAxisScalePages& pages, QWidget* parent)
    : TAxisScaleDialog(pages, {"YScaleSettings", "lMaxLimit", "eMaxLimit", 4}, parent),
      lMaxLimit(fieldLabel_),
      eMaxLimit(field_) {}

void TYScaleSettings::SetLanguage(unsigned index) {
  SetCaptions(TMsg::PingAxisDialog, TMsg::MaxAxisLimit, index);
}

void TYScaleSettings::LoadPage(int page) { eMaxLimit->setText(QString::number(pages_.YFixedMax(page))); }

int TYScaleSettings::Entered() const {
  // For example, 2 is raised to 5 and 9999 is lowered to 1500.
  return std::clamp(ParseDecimalOr(eMaxLimit->text(), kDefaultMax), kMinMax, kMaxMax);
}

void TYScaleSettings::StorePage(int page) { pages_.SetYFixedMax(page, Entered()); }

void TYScaleSettings::bApplyClick() {
  StorePage(pages_.ActivePage());
  pages_.ApplyFixedY();
}

int ExecYScaleSettings(IAxisScalePages& pages, unsigned language, QWidget* parent) {
  const auto store = [&pages](TYScaleSettings& dialog, int page) {
    dialog.StorePage(page);
    // An auto-scaled axis stays auto-scaled; the stored maximum takes effect only once the axis is
    // fixed.
    if (!pages.IsYAutoScale(page)) pages.ApplyFixedY();
  };
  return ExecForActivePage<TYScaleSettings>(pages, language, parent, store);
}

}  // namespace tv
