#include "ui/x_scale_settings.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdint>
#include <limits>

#include "settings/messages.h"
#include "ui/numeric_edit.h"

namespace tv {

namespace {

QString Text(TMsg m, unsigned language) {
  const std::string_view s = MessageText(m, language);
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

TXScaleSettings::TXScaleSettings(IAxisScalePages& pages, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      pages_(pages) {
  setObjectName(QStringLiteral("XScaleSettings"));
  lTimeInterval = new QLabel(this);
  lTimeInterval->setObjectName(QStringLiteral("lTimeInterval"));
  eTimeInterval = new TNumericEdit(this);
  eTimeInterval->setObjectName(QStringLiteral("eTimeInterval"));
  eTimeInterval->setMaxLength(6);
  cbTimeAbbr = new QComboBox(this);
  cbTimeAbbr->setObjectName(QStringLiteral("cbTimeAbbr"));
  bOK = new QPushButton(this);
  bOK->setObjectName(QStringLiteral("bOK"));
  bOK->setDefault(true);
  bApply = new QPushButton(this);
  bApply->setObjectName(QStringLiteral("bApply"));
  bApply->setAutoDefault(false);
  bCancel = new QPushButton(this);
  bCancel->setObjectName(QStringLiteral("bCancel"));
  bCancel->setAutoDefault(false);

  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(lTimeInterval);
  row->addWidget(eTimeInterval, 1);
  row->addWidget(cbTimeAbbr);
  layout->addStretch(1);
  layout->addLayout(row);
  layout->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (QPushButton* b : {bOK, bApply, bCancel}) buttons->addWidget(b);
  layout->addLayout(buttons);
  setFixedSize(264, 105);

  connect(bOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(bApply, &QPushButton::clicked, this, [this] { bApplyClick(); });
  connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TXScaleSettings::SetLanguage(unsigned index) {
  setWindowTitle(Text(TMsg::TimeAxisDialog, index));
  lTimeInterval->setText(Text(TMsg::TimeAxisInterval, index));
  const int unit = cbTimeAbbr->currentIndex();
  cbTimeAbbr->clear();
  cbTimeAbbr->addItems(Text(TMsg::TimeUnits, index).split(QStringLiteral("\r\n")));
  cbTimeAbbr->setCurrentIndex(unit);
  bOK->setText(Text(TMsg::Ok, index));
  bCancel->setText(Text(TMsg::Cancel, index));
  bApply->setText(Text(TMsg::Apply, index));
}

void TXScaleSettings::LoadPage(int page) {
  const TUserXScale s = pages_.UserXScale(page);
  cbTimeAbbr->setCurrentIndex(s.Abbr >= 0 && s.Abbr < cbTimeAbbr->count() ? s.Abbr : 0);
  eTimeInterval->setText(QString::number(s.Interval));
}

std::optional<TUserXScale> TXScaleSettings::Entered() const {
  TUserXScale s;
  s.Abbr = cbTimeAbbr->currentIndex() < 0 ? 0 : cbTimeAbbr->currentIndex();
  s.Interval = ParseDecimalOr(eTimeInterval->text(), kDefaultInterval);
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
    eTimeInterval->setFocus();
    eTimeInterval->selectAll();
    return;
  }
  QDialog::accept();
}

void TXScaleSettings::bApplyClick() {
  if (!StorePage(pages_.ActivePage())) {
    eTimeInterval->setFocus();
    eTimeInterval->selectAll();
    return;
  }
  pages_.ApplyCustomXSpan();
}

int ExecXScaleSettings(IAxisScalePages& pages, unsigned language, QWidget* parent) {
  TXScaleSettings dialog(pages, parent);
  dialog.SetLanguage(language);
  const int page = pages.ActivePage();
  dialog.LoadPage(page);
  const int result = dialog.exec();
  if (result == QDialog::Accepted && dialog.StorePage(page) && pages.IsCustomXSpan(page))
    pages.ApplyCustomXSpan();
  return result;
}

}  // namespace tv
