#pragma once
// A list whose rows show their hints at once under the mouse (TListView::ShowRowHint); the hint
// goes when the mouse leaves the rows or the list loses the focus.

#include <QString>
#include <functional>

#include "ui/list_view.h"

namespace tv {

class THintedList : public TListView {
  Q_OBJECT

 public:
  using TListView::TListView;

  // Breaks a hint into the lines shown; the window hands in its hint wrapping. Without it the
  // hint shows as one line.
  std::function<QString(const QString&)> WrapHint;

  // The text of the hint now set (lines joined by CR LF), empty for none.
  QString CurrentHint() const { return toolTip(); }

 protected:
  // The hint of a row for the column under the mouse, before wrapping; empty for none.
  virtual QString RowHint(QTreeWidgetItem* row, int column) const = 0;

  void mouseMoveEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool viewportEvent(QEvent* event) override;
};

}  // namespace tv
