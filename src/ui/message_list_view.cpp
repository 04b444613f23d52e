/*
 * Shows the message table's rows in a hand-built item view. TMessageModel keeps only the table
 * number of its first row and a row count, and reads each cell from IMessageRows when asked. Table
 * changes arrive through RowsChanged, which queues one CatchUp per turn of the event loop. CatchUp
 * compares the table's range with the shown one and turns the difference into removals at the
 * front and insertions at the end, or into a reset when the two ranges no longer join. All
 * geometry treats rows as one cached height: the vertical scroll bar counts rows, the horizontal
 * one counts pixels, and the view's own header sits in the top viewport margin.
 */
#include "ui/message_list_view.h"

#include <QAbstractTableModel>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

namespace tv {

// The table's rows as Qt sees them. It tells its views about rows only when the list catches up,
// and maps its rows to the table's row numbers, which do not move when older rows leave: until the
// list catches up, a row it still shows reads right or, once dropped, empty.
class TMessageModel final : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : count;
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : TMessageListView::kColumnCount;
  }

  QVariant data(const QModelIndex& index, int role) const override {
    // Any role but display, a missing table or a row past the shown count gives an empty variant.
    // The row is passed through Number so the table is asked by its own numbering.
    if (role != Qt::DisplayRole || !rows || !index.isValid() || index.row() >= count) return {};
    return QString::fromStdString(rows->CellText(Number(index.row()), index.column()));
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < labels.size())
      return labels[section];
    return QAbstractTableModel::headerData(section, orientation, role);
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                           : Qt::NoItemFlags;
  }

  // Maps a view row to the table's row number: with base 100, view row 3 is table row 103.
  uint64_t Number(int row) const { return base + static_cast<uint64_t>(row); }

  void SetLabels(const QStringList& newLabels) {
    labels = newLabels;
    // Tells the header that all five sections changed, so it repaints the new captions.
    emit headerDataChanged(Qt::Horizontal, 0, TMessageListView::kColumnCount - 1);
  }

  // Used when the table's range no longer joins the shown one; on a model reset Qt's selection
  // model drops its selection and current index.
  void Reset(uint64_t first, int rowCount) {
    beginResetModel();
    base = first;
    count = rowCount;
    endResetModel();
  }

  // Removes the n oldest shown rows; n must be from 1 to count, which CatchUp ensures. Raising
  // base by n while lowering count by n keeps the shown end, base + count, where it was.
  void DropFront(int n) {
    beginRemoveRows(QModelIndex(), 0, n - 1);
    base += static_cast<uint64_t>(n);
    count -= n;
    endRemoveRows();
  }

  // Adds n rows after the last shown one; n must be at least 1.
  void Append(int n) {
    beginInsertRows(QModelIndex(), count, count + n - 1);
    count += n;
    endInsertRows();
  }

  // Not owned; while it is null no rows are shown.
  const IMessageRows* rows = nullptr;
  uint64_t base = 0;  // the table's number of row 0
  int count = 0;
  QStringList labels;
};

// The view draws its rows itself, so the header is a plain child widget that updateGeometries
// places above the viewport.
TMessageListView::TMessageListView(QWidget* parent)
    : QAbstractItemView(parent),
      model_(new TMessageModel(this)),
      header_(new QHeaderView(Qt::Horizontal, this)) {
  setModel(model_);
  setSelectionBehavior(SelectRows);
  setSelectionMode(SingleSelection);
  setEditTriggers(NoEditTriggers);
  setTextElideMode(Qt::ElideRight);
  header_->setModel(model_);
  header_->setSectionsMovable(false);
  header_->setStretchLastSection(true);
  header_->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // A resized section moves every later column, so the scroll ranges are redone and the whole
  // viewport is repainted.
  connect(header_, &QHeaderView::sectionResized, this, [this] {
    updateGeometries();
    viewport()->update();
  });
  // A header that changes its height needs the viewport margin moved.
  connect(header_, &QHeaderView::geometriesChanged, this, [this] { updateGeometries(); });
  connect(header_, &QHeaderView::sectionHandleDoubleClicked, this,
          [this](int column) { resizeColumnToContents(column); });
  // Places the header and sets the scroll ranges before the first show.
  updateGeometries();
}

TMessageListView::~TMessageListView() {
  // QWidget deletes the header after this class's part of the object is gone; the signals it
  // sends on its way out must not reach this class's slots.
  header_->disconnect(this);
}

void TMessageListView::setHeaderLabels(const QStringList& labels) { model_->SetLabels(labels); }

int TMessageListView::columnWidth(int column) const { return header_->sectionSize(column); }

void TMessageListView::resizeColumnToContents(int column) {
  // Fits a column to the wider of its rows on show and its caption; a hidden header adds nothing.
  if (column < 0 || column >= kColumnCount) return;
  const int contents = sizeHintForColumn(column);
  const int title = header_->isHidden() ? 0 : header_->sectionSizeHint(column);
  header_->resizeSection(column, std::max(contents, title));
}

// ---------------------------------------------------------------------------------------------
// The rows

void TMessageListView::SetRows(const IMessageRows* rows) {
  model_->rows = rows;
  CatchUp();
}

void TMessageListView::RowsChanged() {
  // Merges a burst: however many rows arrive before the event loop turns, only one CatchUp is
  // queued.
  if (catchUpPosted_) return;
  catchUpPosted_ = true;
  QMetaObject::invokeMethod(
      this, [this] { CatchUp(); }, Qt::QueuedConnection);
}

void TMessageListView::CatchUp() {
  // Cleared first, so a later RowsChanged queues again. A direct call also clears it, and the
  // queued call that is still pending then finds nothing changed and returns early.
  catchUpPosted_ = false;
  TMessageModel& m = *model_;
  const uint64_t first = m.rows ? m.rows->FirstRow() : 0;
  // A table whose end lies below its first row counts as having no rows.
  const uint64_t end = m.rows ? std::max(m.rows->EndRow(), first) : 0;
  const uint64_t shownEnd = m.Number(m.count);
  // Nothing changed since the last catch-up.
  if (first == m.base && end == shownEnd) return;
  QScrollBar* bar = verticalScrollBar();
  // A list scrolled to its newest row follows the new ones; one scrolled back keeps its rows in
  // view while the oldest leave.
  const bool follow = bar->value() >= bar->maximum();
  const int top = bar->value();
  int dropped = 0;
  // The new range continues the shown one when it starts no earlier, ends no earlier and overlaps
  // it, or when nothing is shown yet. Otherwise the rows are reset: for example when the table is
  // gone or emptied, or when more rows left at once than were shown.
  const bool continues = m.rows && first >= m.base && end >= shownEnd && (first < shownEnd || m.count == 0);
  if (!continues) {
    m.Reset(first, static_cast<int>(end - first));
  } else {
    if (m.count == 0) {
      // No rows are shown, so base can move without telling the views.
      m.base = first;
    } else if (first > m.base) {
      // Example: base 100 and count 50, with the table now at 110..160. Ten rows are dropped, so
      // base becomes 110 and count 40. Ten are then appended to reach 50, and a scroll value of 20
      // becomes 10, so the same rows stay in view.
      dropped = static_cast<int>(first - m.base);
      m.DropFront(dropped);
    }
    if (end > m.Number(m.count)) m.Append(static_cast<int>(end - m.Number(m.count)));
  }
  updateGeometries();
  // updateGeometries has just redone the scroll range; the scroll bar clamps the value into it.
  bar->setValue(follow ? bar->maximum() : std::max(0, top - dropped));
  viewport()->update();
}

int TMessageListView::Count() {
  // This call and the reads below catch up first, so they answer for the table as it is now and
  // not as it was last laid out.
  CatchUp();
  return model_->count;
}

QString TMessageListView::CellText(int row, int column) {
  CatchUp();
  // A row or column outside the model gives an invalid index, and so an empty string.
  return model_->index(row, column).data().toString();
}

QString TMessageListView::RowText(int row) {
  QString text = CellText(row, 0);
  for (int column = 1; column < kColumnCount; ++column) text += QLatin1Char('\t') + CellText(row, column);
  return text;
}

QString TMessageListView::AllRowsText() {
  const int n = Count();
  QString text;
  for (int row = 0; row < n; ++row) text += RowText(row) + QStringLiteral("\r\n");
  return text;
}

QString TMessageListView::SelectedRowText() {
  CatchUp();
  const QModelIndexList rows = selectionModel()->selectedRows();
  // Selection is single, so the first selected row is the only one.
  return rows.isEmpty() ? QString() : RowText(rows.first().row());
}

bool TMessageListView::HasSelectedRow() {
  CatchUp();
  return selectionModel()->hasSelection();
}

void TMessageListView::CopyAllRows() { QGuiApplication::clipboard()->setText(AllRowsText()); }

bool TMessageListView::CopySelectedRow() {
  // With nothing selected the clipboard is left untouched.
  if (!HasSelectedRow()) return false;
  QGuiApplication::clipboard()->setText(SelectedRowText());
  return true;
}

// ---------------------------------------------------------------------------------------------
// Geometry: rows of one height, scrolled a whole row at a time

int TMessageListView::RowHeight() const {
  // Cached until a font or style change resets it to 0.
  if (rowHeight_ > 0) return rowHeight_;
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.features |= QStyleOptionViewItem::HasDisplay;
  // A sample with both an ascender and a descender gives the height of a full text line in this
  // style.
  option.text = QStringLiteral("Xg");
  // At least 1, because PageRows and RowAtY divide by it.
  rowHeight_ =
      std::max(1, style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height());
  return rowHeight_;
}

int TMessageListView::PageRows() const { return std::max(1, viewport()->height() / RowHeight()); }

// The vertical scroll bar counts whole rows, not pixels.
int TMessageListView::TopRow() const { return verticalScrollBar()->value(); }

int TMessageListView::RowAtY(int y) const {
  const int h = RowHeight();
  // Rounds towards minus infinity, so a point above the viewport is above the top row.
  return TopRow() + (y >= 0 ? y / h : -((-y + h - 1) / h));
}

void TMessageListView::updateGeometries() {
  // setViewportMargins and the range changes can bring the view back here, directly or through the
  // header's geometriesChanged signal; the flag stops that recursion.
  if (inGeometries_) return;
  inGeometries_ = true;
  int headerHeight = 0;
  if (!header_->isHidden()) {
    headerHeight =
        std::clamp(header_->sizeHint().height(), header_->minimumHeight(), header_->maximumHeight());
  }
  // The header lives in the top margin, so the viewport starts below it.
  setViewportMargins(0, headerHeight, 0, 0);
  const QRect area = viewport()->geometry();
  header_->setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);
  // updateGeometries is a protected slot of the header, so it is reached by name here to lay out
  // the sections for the new width.
  QMetaObject::invokeMethod(header_, "updateGeometries");

  QScrollBar* v = verticalScrollBar();
  v->setSingleStep(1);
  v->setPageStep(PageRows());
  // Example: 100 rows with 25 per page give a range of 0..75, and the largest value shows rows
  // 75..99.
  v->setRange(0, std::max(0, model_->count - PageRows()));
  QScrollBar* h = horizontalScrollBar();
  // Horizontal scrolling is in pixels over the combined length of the header's sections.
  h->setSingleStep(std::max(1, fontMetrics().averageCharWidth() * 2));
  h->setPageStep(area.width());
  h->setRange(0, std::max(0, header_->length() - area.width()));
  // Cleared before the base call, which does its own layout of the viewport and any editors.
  inGeometries_ = false;
  QAbstractItemView::updateGeometries();
}

void TMessageListView::scrollContentsBy(int dx, int dy) {
  // Replaces the base class's pixel scroll. The vertical value counts rows, so the viewport is
  // just repainted, and the header's offset follows the horizontal value.
  if (dx != 0) header_->setOffset(horizontalScrollBar()->value());
  if (dx != 0 || dy != 0) viewport()->update();
}

void TMessageListView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    // The cached row height no longer fits the new font or style.
    rowHeight_ = 0;
    updateGeometries();
  }
  QAbstractItemView::changeEvent(event);
}

int TMessageListView::horizontalOffset() const { return horizontalScrollBar()->value(); }

// In pixels, as the base class expects.
int TMessageListView::verticalOffset() const { return TopRow() * RowHeight(); }

bool TMessageListView::isIndexHidden(const QModelIndex&) const { return false; }

QRect TMessageListView::visualRect(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != model_ || index.row() >= model_->count) return {};
  const int h = RowHeight();
  // x comes from the header, which already takes off the horizontal offset; rows above the top row
  // get a negative y.
  return QRect(header_->sectionViewportPosition(index.column()), (index.row() - TopRow()) * h,
               header_->sectionSize(index.column()), h);
}

QModelIndex TMessageListView::indexAt(const QPoint& point) const {
  const int row = RowAtY(point.y());
  // -1 when x lies past the last section, which gives no index.
  const int column = header_->logicalIndexAt(point.x());
  if (row < 0 || row >= model_->count || column < 0) return {};
  return model_->index(row, column);
}

void TMessageListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!index.isValid() || index.model() != model_ || index.row() >= model_->count) return;
  const int row = index.row();
  const int page = PageRows();
  QScrollBar* v = verticalScrollBar();
  switch (hint) {
    case PositionAtTop:
      v->setValue(row);
      break;
    case PositionAtBottom:
      // Example: row 40 with 10 rows per page sets the top to 31, showing rows 31..40. The scroll
      // bar clamps values outside its range.
      v->setValue(row - page + 1);
      break;
    case PositionAtCenter:
      v->setValue(row - page / 2);
      break;
    case EnsureVisible:
      if (row < v->value())
        v->setValue(row);
      else if (row >= v->value() + page)
        v->setValue(row - page + 1);
      break;
  }
  // The column is then brought into view horizontally. For a column wider than the viewport its
  // left edge wins: with left 300, width 500 and 400 pixels shown, the value becomes 300.
  const int left = header_->sectionPosition(index.column());
  const int width = header_->sectionSize(index.column());
  QScrollBar* h = horizontalScrollBar();
  const int shown = viewport()->width();
  if (left < h->value())
    h->setValue(left);
  else if (left + width > h->value() + shown)
    h->setValue(std::min(left, left + width - shown));
}

QModelIndex TMessageListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
  const int count = model_->count;
  if (count == 0) return {};
  const QModelIndex current = currentIndex();
  const int column = current.isValid() ? current.column() : 0;
  // With no current row, Up and Down both reach row 0, and Page Down reaches the last row of the
  // first page.
  int row = current.isValid() ? current.row() : -1;
  switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
      row = row < 0 ? 0 : row - 1;
      break;
    case MoveDown:
    case MoveNext:
      ++row;
      break;
    case MovePageUp:
      row -= PageRows();
      break;
    case MovePageDown:
      row = row < 0 ? PageRows() - 1 : row + PageRows();
      break;
    case MoveHome:
      row = 0;
      break;
    case MoveEnd:
      row = count - 1;
      break;
    case MoveLeft:
    // There is no cell cursor: Left and Right scroll by one step and keep the current index.
    case MoveRight: {
      QScrollBar* h = horizontalScrollBar();
      h->setValue(h->value() + (cursorAction == MoveLeft ? -h->singleStep() : h->singleStep()));
      return current;
    }
  }
  // Clamped, so Page Up from row 3 stops at row 0 and a move past the end stops at the last row.
  return model_->index(std::clamp(row, 0, count - 1), column);
}

void TMessageListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
  const int count = model_->count;
  const QRect r = rect.normalized();
  // A click or a rubber band selects every whole row between its top and bottom, across all
  // columns.
  const int first = std::max(0, RowAtY(r.top()));
  const int last = std::min(count - 1, RowAtY(r.bottom()));
  QItemSelection selection;
  if (first <= last) selection.select(model_->index(first, 0), model_->index(last, kColumnCount - 1));
  // Passed on even when empty, so a command such as Clear still takes effect.
  selectionModel()->select(selection, command);
}

QRegion TMessageListView::visualRegionForSelection(const QItemSelection& selection) const {
  QRegion region;
  const int top = TopRow();
  // One row past the whole rows on show, so a partly shown bottom row is covered.
  const int last = top + PageRows();
  const int h = RowHeight();
  for (const QItemSelectionRange& range : selection) {
    if (!range.isValid() || range.model() != model_) continue;
    const int first = std::max(range.top(), top);
    const int end = std::min(range.bottom(), last);
    if (first > end) continue;
    const int left = header_->sectionViewportPosition(range.left());
    const int right = header_->sectionViewportPosition(range.right()) + header_->sectionSize(range.right());
    region += QRect(left, (first - top) * h, right - left, (end - first + 1) * h);
  }
  return region;
}

void TMessageListView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const int count = model_->count;
  if (count == 0) return;
  const int h = RowHeight();
  const int top = TopRow();
  const QRect area = event->rect();
  // Only the rows that cross the area to repaint are drawn.
  const int first = std::max(top, RowAtY(area.top()));
  const int last = std::min(count - 1, RowAtY(area.bottom()));
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  // Selection and focus mark whole rows.
  option.showDecorationSelected = true;
  const QModelIndex current = currentIndex();
  const bool focused = hasFocus() || viewport()->hasFocus();
  // The row band covers the viewport or reaches the header's right edge, whichever is wider.
  const int rowWidth = std::max(viewport()->width(), header_->length() - horizontalOffset());
  for (int row = first; row <= last; ++row) {
    QStyleOptionViewItem rowOption = option;
    rowOption.rect = QRect(0, (row - top) * h, rowWidth, h);
    if (selectionModel()->isRowSelected(row, QModelIndex())) rowOption.state |= QStyle::State_Selected;
    // By the table's numbering, so rows keep their shade as the oldest leave.
    if (alternatingRowColors() && model_->Number(row) % 2 == 1)
      rowOption.features |= QStyleOptionViewItem::Alternate;
    style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &rowOption, &painter, this);
    for (int column = 0; column < kColumnCount; ++column) {
      if (header_->isSectionHidden(column)) continue;
      const int x = header_->sectionViewportPosition(column);
      const int w = header_->sectionSize(column);
      // Columns outside the area to repaint are skipped.
      if (x + w <= area.left() || x > area.right()) continue;
      QStyleOptionViewItem cell = rowOption;
      cell.rect = QRect(x, rowOption.rect.y(), w, h);
      const QModelIndex index = model_->index(row, column);
      itemDelegateForIndex(index)->paint(&painter, cell, index);
    }
    // The focus frame marks the whole current row, not a single cell.
    if (focused && current.row() == row) {
      QStyleOptionFocusRect frame;
      frame.initFrom(this);
      frame.rect = rowOption.rect;
      frame.state |= QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
      frame.backgroundColor =
          palette().color(rowOption.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Base);
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
    }
  }
}

int TMessageListView::sizeHintForColumn(int column) const {
  if (column < 0 || column >= kColumnCount) return -1;
  // The rows on show stand for the others: measuring every row would cost a pass over the list.
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const int top = TopRow();
  const int last = std::min(model_->count - 1, top + PageRows());
  // An empty list measures nothing, so the hint is 0 and the caption decides the width.
  int width = 0;
  for (int row = top; row <= last; ++row) {
    const QModelIndex index = model_->index(row, column);
    width = std::max(width, itemDelegateForIndex(index)->sizeHint(option, index).width());
  }
  return width;
}

}  // namespace tv
