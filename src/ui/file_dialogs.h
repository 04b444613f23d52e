#pragma once
// The save-file dialog behind a small object with plain fields: the caller sets the fields,
// runs Execute, and reads the chosen file name and filter back.
//
// The dialog itself is a chooser (ISaveFileChooser): QFileDialog in the program
// (TQtSaveFileChooser), a script in tests.

#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>

class QWidget;

namespace tv {

class TW7OpenSaveFileDialog {
 public:
  explicit TW7OpenSaveFileDialog(QWidget* owner) : Owner(owner) {}
  virtual ~TW7OpenSaveFileDialog() = default;
  TW7OpenSaveFileDialog(const TW7OpenSaveFileDialog&) = delete;
  TW7OpenSaveFileDialog& operator=(const TW7OpenSaveFileDialog&) = delete;

  // True when the user chose a file; the fields then hold the choice.
  virtual bool Execute() { return false; }

  QWidget* Owner;
  std::string FileName;     // initial name in, chosen name out (UTF-8)
  std::string DefaultExt;   // added to a name typed without one ("csv" or ".csv")
  std::string Filter;       // "description|pattern|description|pattern", patterns joined by ";"
  int32_t FilterIndex = 1;  // 1-based, in and out
  std::string InitialDir;
  std::string Title;
  bool ReadOnly = false;
  bool OverwritePrompt = true;
  bool PathMustExist = false;
  bool FileMustExist = false;
  bool Resizable = true;
  bool ShowHidden = false;
};

// What a save dialog is asked to show.
struct TSaveFileRequest {
  QString Title;
  QString Directory;
  QString FileName;
  QString DefaultSuffix;
  QStringList Filters;     // Qt's "description (patterns)" entries
  QString SelectedFilter;  // one of Filters, or empty
  bool OverwritePrompt = true;
  bool PathMustExist = false;
  bool FileMustExist = false;
  bool ShowHidden = false;
};

struct TSaveFileAnswer {
  bool Accepted = false;
  QString FileName;
  QString SelectedFilter;
};

class ISaveFileChooser {
 public:
  virtual ~ISaveFileChooser() = default;
  virtual TSaveFileAnswer Choose(QWidget* owner, const TSaveFileRequest& request) = 0;
};

// QFileDialog, modal over its owner.
class TQtSaveFileChooser final : public ISaveFileChooser {
 public:
  // useNative false keeps Qt's own dialog (tests drive it); the program uses the desktop's.
  explicit TQtSaveFileChooser(bool useNative = true) : useNative_(useNative) {}
  TSaveFileAnswer Choose(QWidget* owner, const TSaveFileRequest& request) override;

 private:
  bool useNative_;
};

class TW7SaveFileDialog final : public TW7OpenSaveFileDialog {
 public:
  // chooser: none for QFileDialog; it must outlive the dialog object.
  explicit TW7SaveFileDialog(QWidget* owner, ISaveFileChooser* chooser = nullptr);
  bool Execute() override;

 private:
  ISaveFileChooser* chooser_;
};

// "desc|pattern|..." as Qt's filter entries: a description that already ends with
// "(pattern)" is kept, otherwise " (patterns)" is appended with ";" turned into blanks.
QStringList ConvertFileFilter(const std::string& filter);
// The request the fields make.
TSaveFileRequest MakeSaveFileRequest(const TW7OpenSaveFileDialog& dialog);
// The 1-based position of a chosen filter entry; 1 when it is none of them.
int32_t FilterIndexOf(const QStringList& filters, const QString& selected);

}  // namespace tv
