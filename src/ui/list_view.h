#pragma once
// The report-style list of the main window: it reports the header column under the mouse,
// hides its in-place editor whenever it scrolls, and keeps the hovered row and hint column
// for the window's hint handlers.

#include <QPointer>
#include <QTreeWidget>
#include <exception>
#include <functional>

#include "probe/views.h"

namespace tv {

class TListView : public QTreeWidget, public IListView {
  Q_OBJECT

 public:
  explicit TListView(QWidget* parent = nullptr);
  ~TListView() override;

  // Called on every mouse move over the header: the column under the mouse, or -1 over
  // the empty area and over a divider, and the point in screen coordinates.
  std::function<void(int column, const QPoint& screenPos)> OnHeaderColumn;
  // Receives what OnHeaderColumn throws; the header goes on working.
  std::function<void(std::exception_ptr)> OnError;

  // Kept for the window's hint handlers; the list only resets them.
  int HintColumn = -1;
  QTreeWidgetItem* HotItem = nullptr;
  // The row being edited in place and its editor (not owned).
  QTreeWidgetItem* EditItem = nullptr;
  QPointer<QWidget> Editor;

  // The column under a point of the header's viewport, -1 for none.
  int HeaderColumnAt(const QPoint& pos) const;

  // Clipboard texts of the context menus: a row is its caption, then each cell preceded by a
  // TAB. Every row ends in CR LF; the selected row alone has no line end.
  static QString RowText(const QTreeWidgetItem& item);
  QString AllRowsText() const;
  // Empty when no row is selected.
  QString SelectedRowText() const;
  bool HasSelectedRow() const { return !selectedItems().isEmpty(); }
  // Put those texts on the clipboard; the selected row only when there is one (else false).
  void CopyAllRows() const;
  bool CopySelectedRow() const;

  // Row hints shown at once where the mouse is: the row is looked up at x = 2 (the whole width
  // counts), and `hintFor` gives the text for that row and the column under the mouse (empty:
  // none). The text becomes the list's tool tip, lines joined by CR LF; nothing changes while the
  // mouse stays on the hot row.
  void ShowRowHint(const QPoint& viewportPos,
                   const std::function<QString(QTreeWidgetItem* row, int column)>& hintFor);
  // No hot row and no hint.
  void ClearRowHint();

  // The rows as the probe engine's tables see them. The image index is kept in Qt::UserRole.
  void BeginUpdate() override;
  void EndUpdate() override;
  int Count() const override { return topLevelItemCount(); }
  void AddItem(const std::string& caption, const std::vector<std::string>& cells, int imageIndex) override;
  void SetCell(int row, int column, const std::string& text) override;
  void DeleteItem(int row) override;
  void Clear() override;
  void MakeVisible(int row) override;
  void Reorder(const std::vector<int>& order) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  int updateDepth_ = 0;
};

}  // namespace tv
