#include "ui/y_scale_settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "settings/messages.h"
#include "ui/numeric_edit.h"

namespace tv {

namespace {

QString Text(TMsg m, unsigned language) {
  const std::string_view s = MessageText(m, language);
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

TYScaleSettings::TYScaleSettings(IAxisScalePages& pages, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      pages_(pages) {
  setObjectName(QStringLiteral("YScaleSettings"));
  lMaxLimit = new QLabel(this);
  lMaxLimit->setObjectName(QStringLiteral("lMaxLimit"));
  eMaxLimit = new TNumericEdit(this);
  eMaxLimit->setObjectName(QStringLiteral("eMaxLimit"));
  eMaxLimit->setMaxLength(4);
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
  row->addWidget(lMaxLimit);
  row->addWidget(eMaxLimit, 1);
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

void TYScaleSettings::SetLanguage(unsigned index) {
  setWindowTitle(Text(TMsg::PingAxisDialog, index));
  lMaxLimit->setText(Text(TMsg::MaxAxisLimit, index));
  bOK->setText(Text(TMsg::Ok, index));
  bCancel->setText(Text(TMsg::Cancel, index));
  bApply->setText(Text(TMsg::Apply, index));
}

void TYScaleSettings::LoadPage(int page) { eMaxLimit->setText(QString::number(pages_.YFixedMax(page))); }

int TYScaleSettings::Entered() const {
  return std::clamp(ParseDecimalOr(eMaxLimit->text(), kDefaultMax), kMinMax, kMaxMax);
}

void TYScaleSettings::StorePage(int page) { pages_.SetYFixedMax(page, Entered()); }

void TYScaleSettings::bApplyClick() {
  StorePage(pages_.ActivePage());
  pages_.ApplyFixedY();
}

int ExecYScaleSettings(IAxisScalePages& pages, unsigned language, QWidget* parent) {
  TYScaleSettings dialog(pages, parent);
  dialog.SetLanguage(language);
  const int page = pages.ActivePage();
  dialog.LoadPage(page);
  const int result = dialog.exec();
  if (result == QDialog::Accepted) {
    dialog.StorePage(page);
    if (!pages.IsYAutoScale(page)) pages.ApplyFixedY();
  }
  return result;
}

}  // namespace tv
