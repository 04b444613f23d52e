/*
 * Shows one row per chart page, with that page's logging switch as a check box and its log file
 * path. It keeps the settings and the TLog writers in step with the list through ILogPages.
 * Check-box changes arrive through itemChanged at RowChanged, which acts only on a real change of
 * a page's switch. The list's own text and check updates hold filling_, so RowChanged lets them
 * pass. SetLogging and ChooseFile write the settings before they touch a writer, and a page
 * without a writer is skipped.
 */
#include "ui/log_list.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMouseEvent>

#include "platform/scoped_flag.h"
#include "probe/csv_log.h"
#include "settings/messages.h"
#include "ui/ui_text.h"

namespace tv {

// "logs/a.txt" gives "logs/a.csv". In "dir.v2/log" the last dot lies before the last separator, so
// ".csv" is added, giving "dir.v2/log.csv".
QString WithCsvExtension(const QString& fileName) {
  const qsizetype slash =
      std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  const QString stem = dot > slash ? fileName.left(dot) : fileName;
  return stem + QStringLiteral(".csv");
}

TLogList::TLogList(ILogPages& pages, QWidget* parent) : THintedList(parent), pages_(pages) {
  setObjectName(QStringLiteral("lvLog"));
  setColumnCount(2);
  setMouseTracking(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Every itemChanged goes to RowChanged, which sorts out the ones that matter.
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) { RowChanged(item); });
  // This labels the header. There are no rows yet, so the caption loop does nothing, and Fill then
  // builds the rows.
  SetLanguage(language_);
  Fill();
}

void TLogList::SetLanguage(unsigned index) {
  setHeaderLabels({UiText(TMsg::Plotter, index), UiText(TMsg::LogFile, index)});
  language_ = index;
  const TScopedFlag filling(filling_);
  // Captions change under filling_, so the itemChanged they raise is ignored; the kRows bound
  // keeps page indices in range.
  for (int p = 0; p < topLevelItemCount() && p < kRows; ++p)
    topLevelItem(p)->setText(0, UiText(PageNameMsg(p), index));
}

void TLogList::Fill() {
  {
    const TScopedFlag filling(filling_);
    Clear();
    for (int p = 0; p < kRows; ++p) {
      AddItem(std::string(MessageText(PageNameMsg(p), language_)), {pages_.PageLogFile(p).toStdString()}, -1);
      // Setting the check state raises itemChanged too, so it stays inside the filling scope.
      topLevelItem(p)->setCheckState(0, pages_.PageLogEnabled(p) ? Qt::Checked : Qt::Unchecked);
    }
  }
  setEnabled(pages_.LoggingEnabled());
}

void TLogList::SetLogging(bool on) {
  pages_.SetLoggingEnabled(on);
  setEnabled(on);
  // Turning off suspends every existing writer. Turning on resumes only the checked pages and
  // leaves the unchecked ones suspended.
  for (int p = 0; p < kRows; ++p) {
    TLog* log = pages_.Writer(p);
    if (!log) continue;
    if (!on) {
      log->Suspend();
    } else if (pages_.PageLogEnabled(p)) {
      log->Resume();
    }
  }
}

void TLogList::RowChanged(QTreeWidgetItem* item) {
  if (filling_) return;
  const int p = indexOfTopLevelItem(item);
  if (p < 0 || p >= kRows) return;
  const bool on = item->checkState(0) == Qt::Checked;
  // Text changes and selections reach here too; only a changed check mark acts.
  if (on == pages_.PageLogEnabled(p)) return;
  pages_.SetPageLogEnabled(p, on);
  TLog* log = pages_.Writer(p);
  // Only a writer whose state disagrees with the new switch is touched: switched on while
  // suspended, or off while running. Switched on while the master switch is off, the setting is
  // stored and the writer stays suspended.
  if (!log || log->IsSuspended() != on) return;
  // A writer runs only while the master switch is on as well.
  if (on && pages_.LoggingEnabled()) {
    log->Resume();
  } else if (!on) {
    log->Suspend();
  }
}

bool TLogList::CanChooseFile() const { return pages_.LoggingEnabled() && !selectedItems().isEmpty(); }

bool TLogList::ChooseFile(const std::function<std::optional<QString>(const QString& current)>& ask) {
  const QList<QTreeWidgetItem*> selected = selectedItems();
  if (selected.isEmpty() || !ask) return false;
  QTreeWidgetItem* row = selected.first();
  const std::optional<QString> chosen = ask(row->text(1));
  if (!chosen || chosen->isEmpty()) return false;
  const QString path = WithCsvExtension(*chosen);
  const int index = indexOfTopLevelItem(row);
  // Row 0 and any index outside 1..5 both go to page 0.
  const int p = index >= 1 && index < kRows ? index : 0;
  pages_.SetPageLogFile(p, path);
  if (TLog* log = pages_.Writer(p)) log->SetFileName(path.toStdString());
  {
    // The row's new text is set under filling_, so RowChanged ignores it.
    const TScopedFlag filling(filling_);
    row->setText(1, path);
  }
  return true;
}

int TLogList::ColumnAtX(int x) const {
  // Columns by their widths from the left edge; right of the last one there is none.
  int left = -header()->offset();
  // Example: scrolled by 30 with widths 100 and 200, column 0 covers x -30..69 and column 1 covers
  // 70..269; x 300 gives -1.
  for (int c = 0; c < columnCount(); ++c) {
    const int right = left + header()->sectionSize(c);
    if (x >= left && x < right) return c;
    left = right;
  }
  return -1;
}

void TLogList::mouseDoubleClickEvent(QMouseEvent* event) {
  THintedList::mouseDoubleClickEvent(event);
  const QPoint pos = event->position().toPoint();
  QTreeWidgetItem* row = itemAt(pos);
  // The base class handles the double click first. Only a click on the path column of a row that
  // has one goes on.
  if (!row || row->columnCount() < 2 || ColumnAtX(pos.x()) != 1) return;
  const QString path = row->text(1);
  if (path.isEmpty()) return;
  const QFileInfo file(path);
  // "C:/logs/a.csv" gives the folder C:/logs in the platform's separators with a separator added;
  // a folder that does not exist ends it here.
  const QString folder = QDir::toNativeSeparators(file.path()) + QDir::separator();
  if (!QFileInfo(file.path()).isDir()) return;
  if (OnOpenFolder) OnOpenFolder(folder);
}

QString TLogList::RowHint(QTreeWidgetItem*, int column) const {
  // The hint shows only over the path column, in the language last set.
  return column == 1 ? UiText(TMsg::LogListHint, language_) : QString();
}

}  // namespace tv
