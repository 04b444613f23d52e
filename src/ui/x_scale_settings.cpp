/*
 * The time-axis dialog edits a page's custom span as an interval and a unit index. Entered does
 * all the validation, and StorePage, OK and Apply go through it, so a refused span never reaches
 * the page and OK keeps the dialog open. The constructor aliases the base dialog's label, edit and
 * combo into named fields.
 */
#include "ui/x_scale_settings.h"

#include <QComboBox>
#include <cstdint>
#include <limits>

#include "ui/numeric_edit.h"
#include "ui/ui_text.h"

namespace tv {

TXScaleSettings::TXScaleSettings(IAxisScalePages& pages, QWidget* parent)
    : TAxisScaleDialog(pages, {"XScaleSettings", "lTimeInterval", "eTimeInterval", 6, "cbTimeAbbr"}, parent),
      lTimeInterval(fieldLabel_),
      eTimeInterval(field_),
      cbTimeAbbr(unit_) {}

void TXScaleSettings::SetLanguage(unsigned index) {
  SetCaptions(TMsg::TimeAxisDialog, TMsg::TimeAxisInterval, index);
  // Clearing the combo resets its selection, so the unit is kept here and restored after the
  // translated names are loaded.
  const int unit = cbTimeAbbr->currentIndex();
  cbTimeAbbr->clear();
  cbTimeAbbr->addItems(UiText(TMsg::TimeUnits, index).split(QStringLiteral("\r\n")));
  cbTimeAbbr->setCurrentIndex(unit);
}

void TXScaleSettings::LoadPage(int page) {
  const TUserXScale s = pages_.UserXScale(page);
  // A stored unit outside the list falls back to index 0, seconds.
  cbTimeAbbr->setCurrentIndex(s.Abbr >= 0 && s.Abbr < cbTimeAbbr->count() ? s.Abbr : 0);
  eTimeInterval->setText(QString::number(s.Interval));
}

std::optional<TUserXScale> TXScaleSettings::Entered() const {
  TUserXScale s;
  s.Abbr = cbTimeAbbr->currentIndex() < 0 ? 0 : cbTimeAbbr->currentIndex();
  s.Interval = ParseDecimalOr(eTimeInterval->text(), kDefaultInterval);
  // Only seconds are raised to the minimum; minutes and hours are merely checked below for being
  // positive.
  if (s.Abbr == 0 && s.Interval < kMinSeconds) s.Interval = kMinSeconds;
  // A pasted "0" minutes or a huge number of hours would leave the chart without a usable window.
  const int64_t perUnit = s.Abbr == 1 ? 60 : s.Abbr == 2 ? 3600 : 1;
  if (s.Interval <= 0 || s.Interval > std::numeric_limits<int32_t>::max() / perUnit) return std::nullopt;
  return s;
}

bool TXScaleSettings::StorePage(int page) {
  const std::optional<TUserXScale> s = Entered();
  if (!s) return false;
  pages_.SetUserXScale(page, *s);
  return true;
}

void TXScaleSettings::accept() {
  if (!Entered()) {
    RefuseEntry();
    return;
  }
  QDialog::accept();
}

void TXScaleSettings::bApplyClick() {
  if (!StorePage(pages_.ActivePage())) {
    RefuseEntry();
    return;
  }
  pages_.ApplyCustomXSpan();
}

int ExecXScaleSettings(IAxisScalePages& pages, unsigned language, QWidget* parent) {
  const auto store = [&pages](TXScaleSettings& dialog, int page) {
    if (dialog.StorePage(page) && pages.IsCustomXSpan(page)) pages.ApplyCustomXSpan();
  };
  return ExecForActivePage<TXScaleSettings>(pages, language, parent, store);
}

}  // namespace tv
