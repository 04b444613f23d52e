/*
 * Turns the plain fields of TW7SaveFileDialog into a TSaveFileRequest, runs it through a chooser,
 * and writes the chosen name and filter position back. The pipe-separated filter string becomes Qt
 * name-filter entries. FilterIndex is clamped when the request is built and recovered from the
 * selected entry afterwards. TCheckedSaveDialog adds the must-exist checks, but only while Qt's
 * own dialog is in use.
 */
#include "ui/file_dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include "settings/language.h"
#include "ui/held_keys.h"

namespace tv {

namespace {

// Qt's own dialog with the checks a save dialog has no flag for.
class TCheckedSaveDialog final : public QFileDialog {
 public:
  TCheckedSaveDialog(QWidget* parent, const TSaveFileRequest& request)
      : QFileDialog(parent), request_(request) {}

  // Returning without QFileDialog::accept keeps the dialog open, so the user can choose another
  // name after the warning.
  void accept() override {
    const QStringList files = selectedFiles();
    if (!files.isEmpty() && !useNative()) {
      const QFileInfo chosen(files.front());
      // Russian text only for kLanguageRussian; every other language gets English.
      const bool ru = LanguageIndex.load() == kLanguageRussian;
      if (request_.FileMustExist && !chosen.exists()) {
        Warn(ru ? QStringLiteral("Файл не найден.") : QStringLiteral("File not found."));
        return;
      }
      // Checks the folder the name would go into; when both checks are set and both fail, only the
      // missing file is reported.
      if (request_.PathMustExist && !chosen.absoluteDir().exists()) {
        Warn(ru ? QStringLiteral("Папка не найдена.") : QStringLiteral("Folder not found."));
        return;
      }
    }
    QFileDialog::accept();
  }

 private:
  // Native unless Choose set DontUseNativeDialog.
  bool useNative() const { return !testOption(QFileDialog::DontUseNativeDialog); }
  // Comes at once after the Return that accepted a name, which may still be held.
  void Warn(const QString& text) {
    // Parented to the dialog and titled like it, so it stands over it.
    QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    ExecWithoutHeldKeys(box);
  }

  TSaveFileRequest request_;
};

}  // namespace

QStringList ConvertFileFilter(const std::string& filter) {
  QStringList out;
  if (filter.empty()) return out;
  const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
  // Steps through description/pattern pairs, dropping an odd last part: "Text|*.txt;*.log|CSV
  // (*.csv)|*.csv" gives "Text (*.txt *.log)" and "CSV (*.csv)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString& description = parts[i];
    const QString& pattern = parts[i + 1];
    // Kept as it is only when it ends with the pattern exactly as given, semicolons included.
    if (description.endsWith(QLatin1Char('(') + pattern + QLatin1Char(')'))) {
      out << description;
    } else {
      QString patterns = pattern;
      patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
      out << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
  }
  return out;
}

int32_t FilterIndexOf(const QStringList& filters, const QString& selected) {
  const qsizetype at = filters.indexOf(selected);
  // A selection not in the list maps to 1, the first entry, never to 0 or -1.
  return at < 0 ? 1 : static_cast<int32_t>(at + 1);
}

TSaveFileRequest MakeSaveFileRequest(const TW7OpenSaveFileDialog& dialog) {
  TSaveFileRequest r;
  r.Title = QString::fromStdString(dialog.Title);
  r.Directory = QString::fromStdString(dialog.InitialDir);
  r.FileName = QString::fromStdString(dialog.FileName);
  r.DefaultSuffix = QString::fromStdString(dialog.DefaultExt);
  while (r.DefaultSuffix.startsWith(QLatin1Char('.'))) r.DefaultSuffix.remove(0, 1);
  r.Filters = ConvertFileFilter(dialog.Filter);
  if (!r.Filters.isEmpty()) {
    // An index outside 1..count falls back to the first entry: with three filters, both 0 and 5
    // select the first.
    const qsizetype index =
        dialog.FilterIndex >= 1 && dialog.FilterIndex <= r.Filters.size() ? dialog.FilterIndex : 1;
    r.SelectedFilter = r.Filters[index - 1];
  }
  r.OverwritePrompt = dialog.OverwritePrompt;
  r.PathMustExist = dialog.PathMustExist;
  r.FileMustExist = dialog.FileMustExist;
  r.ShowHidden = dialog.ShowHidden;
  return r;
}

TSaveFileAnswer TQtSaveFileChooser::Choose(QWidget* owner, const TSaveFileRequest& request) {
  TCheckedSaveDialog dialog(owner, request);
  dialog.setObjectName(QStringLiteral("dlgSaveFile"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog, !useNative_);
  // The flag is the inverse of OverwritePrompt, since Qt asks before overwriting unless
  // DontConfirmOverwrite is set.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.OverwritePrompt);
  if (!request.Title.isEmpty()) dialog.setWindowTitle(request.Title);
  if (!request.Directory.isEmpty()) dialog.setDirectory(request.Directory);
  if (!request.DefaultSuffix.isEmpty()) dialog.setDefaultSuffix(request.DefaultSuffix);
  if (!request.Filters.isEmpty()) {
    dialog.setNameFilters(request.Filters);
    dialog.selectNameFilter(request.SelectedFilter);
  }
  // Hidden entries are added to the dialog's current filter rather than replacing it.
  if (request.ShowHidden) dialog.setFilter(dialog.filter() | QDir::Hidden);
  // A name with a folder also opens that folder.
  if (!request.FileName.isEmpty()) dialog.selectFile(request.FileName);

  TSaveFileAnswer answer;
  // A cancelled dialog and an empty selection both return an answer with Accepted false.
  if (ExecWithoutHeldKeys(dialog) != QDialog::Accepted) return answer;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return answer;
  answer.Accepted = true;
  answer.FileName = files.front();
  answer.SelectedFilter = dialog.selectedNameFilter();
  return answer;
}

TW7SaveFileDialog::TW7SaveFileDialog(QWidget* owner, ISaveFileChooser* chooser)
    : TW7OpenSaveFileDialog(owner), chooser_(chooser) {}

bool TW7SaveFileDialog::Execute() {
  const TSaveFileRequest request = MakeSaveFileRequest(*this);
  TQtSaveFileChooser qtChooser;
  // Without an injected chooser, the local Qt chooser is used; it lives only for this call.
  ISaveFileChooser& chooser = chooser_ != nullptr ? *chooser_ : qtChooser;
  const TSaveFileAnswer answer = chooser.Choose(Owner, request);
  if (!answer.Accepted) return false;
  FileName = answer.FileName.toStdString();
  // With no filters, FilterIndex keeps its input value; otherwise it is recomputed, and becomes 1
  // when the chosen entry is not in the list.
  FilterIndex =
      request.Filters.isEmpty() ? FilterIndex : FilterIndexOf(request.Filters, answer.SelectedFilter);
  return true;
}

}  // namespace tv
