#pragma once
// The list of CSV logs on the Options page (`lvLog`): one row per chart page with a check box
// (that page's logging switch) and the log file's path. Beside it the master switch turns every
// writer off, or back on for the checked rows; a row's file can be chosen anew; a double click on
// a path opens its folder; a hint over the path column says so.
//
// The list reads and writes the settings and reaches the writers through ILogPages, which the
// window implements over its live settings and its six TLog writers.

#include <QString>
#include <functional>
#include <optional>

#include "ui/hinted_list.h"

namespace tv {

class TLog;

class ILogPages {
 public:
  virtual ~ILogPages() = default;
  // The master switch ("system.options.logging.enable").
  virtual bool LoggingEnabled() const = 0;
  virtual void SetLoggingEnabled(bool on) = 0;
  // The page's own switch and file, as the list shows them (the file with its folder filled in).
  virtual bool PageLogEnabled(int page) const = 0;
  virtual void SetPageLogEnabled(int page, bool on) = 0;
  virtual QString PageLogFile(int page) const = 0;
  virtual void SetPageLogFile(int page, const QString& path) = 0;
  // The page's writer; null when there is none yet.
  virtual TLog* Writer(int page) = 0;
};

class TLogList : public THintedList {
  Q_OBJECT

 public:
  static constexpr int kRows = 6;

  explicit TLogList(ILogPages& pages, QWidget* parent = nullptr);

  // Captions and the hint in language 0 (Russian) or 1 (English); throws above 1.
  void SetLanguage(unsigned index);
  // Rebuilds the six rows from the settings; the list is enabled while logging is on.
  void Fill();

  // The master switch changed: stores it and suspends every writer (off) or resumes those of the
  // checked rows (on).
  void SetLogging(bool on);

  // Whether a file may be chosen now: logging on and a row selected.
  bool CanChooseFile() const;
  // Asks `ask` for a file name, starting from the selected row's path, and gives that row's page
  // the name with its extension changed to ".csv" (setting, writer and row). False when nothing
  // is selected or the user cancels (`ask` answers nothing).
  bool ChooseFile(const std::function<std::optional<QString>(const QString& current)>& ask);
  // The file dialog's filter, as the system's save dialog takes it.
  static QString FileFilter() { return QStringLiteral("Comma-Separated Values (*.csv)|*.csv"); }

  // Called with a log's folder (ending in a separator) when its path is double-clicked and the
  // folder exists; its outcome is not looked at.
  std::function<void(const QString& folder)> OnOpenFolder;

 protected:
  QString RowHint(QTreeWidgetItem* row, int column) const override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void RowChanged(QTreeWidgetItem* item);
  int ColumnAtX(int x) const;

  ILogPages& pages_;
  unsigned language_ = 1;
  bool filling_ = false;
};

// The name with the extension of its last part replaced by ".csv" (added when it has none).
QString WithCsvExtension(const QString& fileName);

}  // namespace tv
