/*
 * Builds the dialog both axis scale dialogs share from the object names a subclass passes in: a
 * label and numeric field, an optional unit box, and OK, Apply and Cancel under them. OK accepts
 * and Cancel rejects the dialog, while Apply goes through the subclass's bApplyClick and leaves
 * the dialog open. The widgets start without text until SetCaptions fills it in one of the two
 * languages. RefuseEntry hands the field back to the user after the subclass refuses a value.
 */
#include "ui/axis_scale_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/numeric_edit.h"
#include "ui/ui_text.h"

namespace tv {

TAxisScaleDialog::TAxisScaleDialog(IAxisScalePages& pages, const TField& field, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      pages_(pages) {
  setObjectName(QLatin1String(field.dialogName));
  // Created in tab order: the field, its unit, then the buttons.
  fieldLabel_ = new QLabel(this);
  fieldLabel_->setObjectName(QLatin1String(field.labelName));
  field_ = new TNumericEdit(this);
  field_->setObjectName(QLatin1String(field.editName));
  field_->setMaxLength(field.maxLength);
  // Without a unit name unit_ stays null, which the layout checks before adding it.
  if (field.unitName) {
    unit_ = new QComboBox(this);
    unit_->setObjectName(QLatin1String(field.unitName));
  }
  bOK = new QPushButton(this);
  bOK->setObjectName(QStringLiteral("bOK"));
  // OK is the default button, so Enter in the field accepts the dialog.
  bOK->setDefault(true);
  bApply = new QPushButton(this);
  bApply->setObjectName(QStringLiteral("bApply"));
  // Apply and Cancel never become default when they take focus, so Enter keeps pressing OK.
  bApply->setAutoDefault(false);
  bCancel = new QPushButton(this);
  bCancel->setObjectName(QStringLiteral("bCancel"));
  bCancel->setAutoDefault(false);

  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(fieldLabel_);
  row->addWidget(field_, 1);
  if (unit_) row->addWidget(unit_);
  layout->addStretch(1);
  layout->addLayout(row);
  layout->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (QPushButton* b : {bOK, bApply, bCancel}) buttons->addWidget(b);
  layout->addLayout(buttons);
  setFixedSize(264, 105);

  connect(bOK, &QPushButton::clicked, this, &QDialog::accept);
  // bApplyClick is protected and pure virtual, so a lambda calls it and the subclass's version
  // runs.
  connect(bApply, &QPushButton::clicked, this, [this] { bApplyClick(); });
  connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TAxisScaleDialog::SetCaptions(TMsg title, TMsg label, unsigned language) {
  setWindowTitle(UiText(title, language));
  fieldLabel_->setText(UiText(label, language));
  bOK->setText(UiText(TMsg::Ok, language));
  bCancel->setText(UiText(TMsg::Cancel, language));
  bApply->setText(UiText(TMsg::Apply, language));
}

void TAxisScaleDialog::RefuseEntry() {
  field_->setFocus();
  field_->selectAll();
}

}  // namespace tv
