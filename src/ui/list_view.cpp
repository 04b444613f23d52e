/*
 * Turns a Qt tree widget into a flat list that the probe engine's tables fill through IListView
 * and the window uses for hints, clipboard copies and in-place editing. Rows are top-level items
 * only. Column 0 holds the caption and the image index (in Qt::UserRole), and columns 1 and up
 * hold the cells. A filter on the header's viewport reports the column under the mouse through
 * OnHeaderColumn. HotItem and EditItem point into the rows, so every path that deletes rows clears
 * them first.
 */
#include "ui/list_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>
#include <QToolTip>

namespace tv {

// Mouse tracking must be on for the header and for its viewport, or moves made without a pressed
// button never reach the filter on the viewport.
TListView::TListView(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSortingEnabled(false);
  header()->setMouseTracking(true);
  header()->viewport()->setMouseTracking(true);
  header()->viewport()->installEventFilter(this);
}

TListView::~TListView() {
  HintColumn = -1;
  OnHeaderColumn = nullptr;
  HotItem = nullptr;
  EditItem = nullptr;
  Editor = nullptr;
}

int TListView::HeaderColumnAt(const QPoint& pos) const {
  const QHeaderView* h = header();
  const int column = h->logicalIndexAt(pos);
  // logicalIndexAt gives -1 right of the last section.
  if (column < 0) return -1;
  // Near a section boundary the mouse is on a divider, not on a column.
  const int margin = h->style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, h);
  const int left = h->sectionViewportPosition(column);
  const int right = left + h->sectionSize(column);
  // With a grip margin of 4 (the style decides it), a section from x 100 to 180 counts from 104 to
  // 175; 103 and 176 both give -1.
  if (pos.x() - left < margin || right - pos.x() <= margin) return -1;
  return column;
}

bool TListView::eventFilter(QObject* watched, QEvent* event) {
  // Moves are reported only over the header's viewport and only while a handler is set; the event
  // then goes on to the base filter in every case.
  if (watched == header()->viewport() && event->type() == QEvent::MouseMove && OnHeaderColumn) {
    const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
    try {
      OnHeaderColumn(HeaderColumnAt(pos), header()->viewport()->mapToGlobal(pos));
    } catch (...) {
      // An exception must not unwind through Qt's event dispatch.
      if (OnError) OnError(std::current_exception());
    }
  }
  return QTreeWidget::eventFilter(watched, event);
}

// Caption "a" with cells "" and "c" gives "a\t\tc".
QString TListView::RowText(const QTreeWidgetItem& item) {
  QString text = item.text(0);
  // The cells the row was given, empty ones included, and none beyond them.
  for (int column = 1; column < item.columnCount(); ++column) text += QLatin1Char('\t') + item.text(column);
  return text;
}

// An empty list gives an empty string; otherwise every row, the last one too, ends in CR LF.
QString TListView::AllRowsText() const {
  QString text;
  for (int row = 0; row < topLevelItemCount(); ++row)
    text += RowText(*topLevelItem(row)) + QStringLiteral("\r\n");
  return text;
}

QString TListView::SelectedRowText() const {
  const QList<QTreeWidgetItem*> selected = selectedItems();
  // With several rows selected, only the first item selectedItems returns is used, and it gets no
  // line end.
  return selected.isEmpty() ? QString() : RowText(*selected.first());
}

void TListView::CopyAllRows() const { QGuiApplication::clipboard()->setText(AllRowsText()); }

bool TListView::CopySelectedRow() const {
  if (!HasSelectedRow()) return false;
  QGuiApplication::clipboard()->setText(SelectedRowText());
  return true;
}

void TListView::ShowRowHint(const QPoint& pos,
                            const std::function<QString(QTreeWidgetItem* row, int column)>& hintFor) {
  // Looking the row up at x = 2 finds it whatever column the mouse is in, even right of the last
  // column.
  QTreeWidgetItem* item = itemAt(QPoint(2, pos.y()));
  if (!item) {
    ClearRowHint();
    return;
  }
  // The row is not asked again while the mouse stays on it, so the hint does not follow the column
  // within a row.
  if (item == HotItem) return;
  HotItem = item;
  const QString hint = hintFor ? hintFor(item, header()->logicalIndexAt(pos.x())) : QString();
  // An empty hint also clears HotItem, so the same row is asked again on the next call.
  if (hint.isEmpty()) {
    ClearRowHint();
    return;
  }
  // The tool tip keeps the text as given, CR LF included; only the text shown at once is
  // converted.
  setToolTip(hint);
  // Plain-text tool tips break lines at LF only.
  QString shown = hint;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QToolTip::showText(viewport()->mapToGlobal(pos), shown, viewport());
}

void TListView::ClearRowHint() {
  HotItem = nullptr;
  setToolTip(QString());
  QToolTip::hideText();
}

// Only the rows are held back: re-enabling the whole list would repaint its header, frame and
// scroll bars at every batch of rows, though those repaint themselves when they change.
void TListView::BeginUpdate() {
  // Calls nest: Begin, Begin, End leaves painting off, and only the last matching End turns it
  // back on.
  if (updateDepth_++ == 0) viewport()->setUpdatesEnabled(false);
}

void TListView::EndUpdate() {
  // An End without a Begin is ignored, so the depth never goes below zero.
  if (updateDepth_ > 0 && --updateDepth_ == 0) viewport()->setUpdatesEnabled(true);
}

// Cells fill columns 1 and up, so the row's columnCount is cells.size() + 1, and RowText relies on
// that.
void TListView::AddItem(const std::string& caption, const std::vector<std::string>& cells, int imageIndex) {
  auto* item = new QTreeWidgetItem();
  item->setText(0, QString::fromStdString(caption));
  for (size_t i = 0; i < cells.size(); ++i)
    item->setText(static_cast<int>(i) + 1, QString::fromStdString(cells[i]));
  item->setData(0, Qt::UserRole, imageIndex);
  addTopLevelItem(item);
}

void TListView::SetCell(int row, int column, const std::string& text) {
  QTreeWidgetItem* item = topLevelItem(row);
  if (!item || column < 0) return;
  const QString t = QString::fromStdString(text);
  // Writing only a changed text saves an itemChanged signal and a repaint for each unchanged cell
  // of a refresh.
  if (item->text(column) != t) item->setText(column, t);
}

void TListView::DeleteItem(int row) {
  QTreeWidgetItem* item = topLevelItem(row);
  if (!item) return;
  // The hot and edited rows are cleared before the delete, so they never point at a freed item.
  if (item == HotItem) HotItem = nullptr;
  if (item == EditItem) EditItem = nullptr;
  delete item;
}

void TListView::Clear() {
  // clear() deletes every row, so both pointers are reset first.
  HotItem = nullptr;
  EditItem = nullptr;
  clear();
}

void TListView::MakeVisible(int row) {
  if (QTreeWidgetItem* item = topLevelItem(row)) scrollToItem(item);
}

void TListView::Reorder(const std::vector<int>& order) {
  const int n = topLevelItemCount();
  // order[k] names the old row that moves to position k. Anything but a permutation of 0..n-1
  // (wrong size, out of range, repeated) leaves the list as it is. Example: rows A B C with order
  // {2, 0, 1} become C A B.
  if (static_cast<int>(order.size()) != n) return;
  std::vector<bool> seen(static_cast<size_t>(n), false);
  for (int i : order) {
    if (i < 0 || i >= n || seen[static_cast<size_t>(i)]) return;
    seen[static_cast<size_t>(i)] = true;
  }
  QTreeWidgetItem* current = currentItem();
  std::vector<QTreeWidgetItem*> rows(static_cast<size_t>(n));
  // Taking rows from the back keeps the indices of the rows not yet taken valid.
  for (int i = n - 1; i >= 0; --i) rows[static_cast<size_t>(i)] = takeTopLevelItem(i);
  QList<QTreeWidgetItem*> sorted;
  sorted.reserve(n);
  for (int i : order) sorted.append(rows[static_cast<size_t>(i)]);
  addTopLevelItems(sorted);
  // The row that was current before the move is made current again.
  if (current) setCurrentItem(current);
}

void TListView::scrollContentsBy(int dx, int dy) {
  // The editor sits over a row that is moving away: drop the edit.
  if (Editor) Editor->hide();
  // EditItem is dropped even when no editor is set, so an edit never carries on over a row that
  // has moved.
  EditItem = nullptr;
  QTreeWidget::scrollContentsBy(dx, dy);
}

}  // namespace tv
