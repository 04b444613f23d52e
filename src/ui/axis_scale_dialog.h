#pragma once
// What the two axis scale dialogs share: one numeric field with its label (and, where the axis
// needs one, a unit box beside it), with OK, Apply and Cancel under it.

#include <QDialog>

#include "settings/messages.h"
#include "ui/axis_scale_pages.h"
#include "ui/held_keys.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace tv {

class TNumericEdit;

class TAxisScaleDialog : public QDialog {
  Q_OBJECT

 public:
  QPushButton* bOK = nullptr;
  QPushButton* bApply = nullptr;
  QPushButton* bCancel = nullptr;

 protected:
  // Qt object names of the dialog and its field; no unitName: no unit box.
  struct TField {
    const char* dialogName;
    const char* labelName;
    const char* editName;
    int maxLength;
    const char* unitName = nullptr;
  };

  TAxisScaleDialog(IAxisScalePages& pages, const TField& field, QWidget* parent);

  // The title, the field's label and the buttons' captions in language 0 or 1.
  void SetCaptions(TMsg title, TMsg label, unsigned language);
  // Puts the cursor back on the field with its text selected, for a value that is refused.
  void RefuseEntry();
  // Apply stores into the active page and shows it there at once.
  virtual void bApplyClick() = 0;

  IAxisScalePages& pages_;
  QLabel* fieldLabel_ = nullptr;
  TNumericEdit* field_ = nullptr;
  QComboBox* unit_ = nullptr;
};

// Opens a scale dialog for the active page in the language, as its menu item does; on OK,
// `accepted(dialog, page)` stores what was entered. Returns the dialog's result.
template <class TDialog, class TAccepted>
int ExecForActivePage(IAxisScalePages& pages, unsigned language, QWidget* parent, TAccepted accepted) {
  TDialog dialog(pages, parent);
  dialog.SetLanguage(language);
  const int page = pages.ActivePage();
  dialog.LoadPage(page);
  const int result = ExecWithoutHeldKeys(dialog);
  if (result == QDialog::Accepted) accepted(dialog, page);
  return result;
}

}  // namespace tv
