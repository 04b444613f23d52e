#include "ui/hinted_list.h"

#include <QEvent>
#include <QMouseEvent>

namespace tv {

void THintedList::mouseMoveEvent(QMouseEvent* event) {
  TListView::mouseMoveEvent(event);
  ShowRowHint(event->position().toPoint(), [this](QTreeWidgetItem* row, int column) {
    const QString hint = RowHint(row, column);
    return hint.isEmpty() || !WrapHint ? hint : WrapHint(hint);
  });
}

void THintedList::focusOutEvent(QFocusEvent* event) {
  TListView::focusOutEvent(event);
  ClearRowHint();
}

bool THintedList::viewportEvent(QEvent* event) {
  // Hints are shown by the hover handler at once; Qt's delayed one would repeat a stale text.
  if (event->type() == QEvent::ToolTip) return true;
  if (event->type() == QEvent::Leave) ClearRowHint();
  return TListView::viewportEvent(event);
}

}  // namespace tv
