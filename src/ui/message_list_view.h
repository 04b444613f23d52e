#pragma once
// The message list of the overall page (lvAllMess): a report-style list over the rows of the
// message table. It keeps nothing per row, neither items nor per-row layout, so adding a row costs
// the same at any length; it lays out the rows of a burst once, at the next turn of the event loop.

#include <QAbstractItemView>
#include <QStringList>

#include "probe/views.h"

class QHeaderView;

namespace tv {

class TMessageModel;

class TMessageListView final : public QAbstractItemView, public IMessageView {
  Q_OBJECT

 public:
  static constexpr int kColumnCount = 5;

  explicit TMessageListView(QWidget* parent = nullptr);
  ~TMessageListView() override;

  QHeaderView* header() const { return header_; }
  void setHeaderLabels(const QStringList& labels);
  int columnCount() const { return kColumnCount; }
  int columnWidth(int column) const;
  void resizeColumnToContents(int column);

  // What the window asks about the rows; each first catches up with the table.
  int Count();
  QString CellText(int row, int column);
  // Clipboard texts of the context menu: a row is its caption, then each cell preceded by a TAB.
  // Every row ends in CR LF; the selected row alone has no line end.
  QString RowText(int row);
  QString AllRowsText();
  // Empty when no row is selected.
  QString SelectedRowText();
  bool HasSelectedRow();
  void CopyAllRows();
  bool CopySelectedRow();
  // Shows the table's rows now instead of at the next turn of the event loop.
  void CatchUp();

  void SetRows(const IMessageRows* rows) override;
  void RowsChanged() override;

  QRect visualRect(const QModelIndex& index) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint& point) const override;
  int sizeHintForColumn(int column) const override;

 protected:
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  int horizontalOffset() const override;
  int verticalOffset() const override;
  bool isIndexHidden(const QModelIndex& index) const override;
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  void paintEvent(QPaintEvent* event) override;
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;
  void changeEvent(QEvent* event) override;

 private:
  int RowHeight() const;
  // Whole rows the viewport shows, at least one.
  int PageRows() const;
  int TopRow() const;
  // The row at a viewport y, unclamped.
  int RowAtY(int y) const;

  TMessageModel* model_;
  QHeaderView* header_;
  bool catchUpPosted_ = false;
  bool inGeometries_ = false;
  mutable int rowHeight_ = 0;
};

}  // namespace tv
