/*
 * Tests TW7SaveFileDialog. Its filter text of description|pattern pairs becomes Qt name-filter
 * entries, its fields reach an ISaveFileChooser as one TSaveFileRequest, and on acceptance the
 * chosen name and the 1-based filter index are read back. Most tests use a scripted chooser that
 * records each request and returns a fixed answer. RealSaveDialog instead drives Qt's own dialog
 * through a modal script that types a name, accepts, and answers any overwrite box with Yes.
 */
#include "ui/file_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>

#include "modal_script.h"

namespace tv {
namespace {

// Records the request and gives a scripted answer.
class TScriptedChooser final : public ISaveFileChooser {
 public:
  // Stores each request in call order and returns the same Reply every time, whatever the owner.
  TSaveFileAnswer Choose(QWidget* /*owner*/, const TSaveFileRequest& request) override {
    Requests.push_back(request);
    return Reply;
  }
  std::vector<TSaveFileRequest> Requests;
  TSaveFileAnswer Reply;
};

constexpr const char* kCsvFilter = "Comma-Separated Values (*.csv)|*.csv";

// Each pair becomes "description (patterns)", with ';' between patterns turned into a space. An
// empty filter, or a description with no pattern after it, gives no entries.
TEST(FileDialogs, ConvertsFiltersToQtEntries) {
  struct Case {
    const char* filter;
    QStringList entries;
  };
  const Case cases[] = {
      {kCsvFilter, {QStringLiteral("Comma-Separated Values (*.csv)")}},
      {"A|*.a;*.b", {QStringLiteral("A (*.a *.b)")}},
      {"Text|*.txt|All files (*.*)|*.*", {QStringLiteral("Text (*.txt)"), QStringLiteral("All files (*.*)")}},
      {"", {}},
      {"Lonely description", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(ConvertFileFilter(c.filter), c.entries);
  }
}

// Checks the fields' starting values. A plain TW7OpenSaveFileDialog's Execute returns false.
TEST(FileDialogs, StartsWithTheDocumentedFieldValues) {
  TW7SaveFileDialog dialog(nullptr);
  EXPECT_EQ(dialog.FilterIndex, 1);
  EXPECT_TRUE(dialog.OverwritePrompt);
  EXPECT_TRUE(dialog.Resizable);
  EXPECT_FALSE(dialog.ReadOnly || dialog.PathMustExist || dialog.FileMustExist || dialog.ShowHidden);
  EXPECT_TRUE(dialog.FileName.empty() && dialog.DefaultExt.empty() && dialog.Filter.empty() &&
              dialog.InitialDir.empty() && dialog.Title.empty());
  TW7OpenSaveFileDialog base(nullptr);
  EXPECT_FALSE(base.Execute());
}

// FilterIndex counts from 1, so index 2 selects the CSV entry. The reply's "Text (*.txt)" brings
// FilterIndex back to 1. The leading dot of ".csv" is dropped from DefaultSuffix. The chosen
// non-ASCII name is written back into FileName.
TEST(FileDialogs, PassesTheFieldsAndReadsTheChoiceBack) {
  TScriptedChooser chooser;
  TW7SaveFileDialog dialog(nullptr, &chooser);
  dialog.Filter = "Text|*.txt|Comma-Separated Values (*.csv)|*.csv";
  dialog.FilterIndex = 2;
  dialog.FileName = "/tmp/Graph1.csv";
  dialog.DefaultExt = ".csv";
  dialog.Title = "Log file";
  dialog.InitialDir = "/tmp";
  dialog.ShowHidden = true;
  dialog.OverwritePrompt = false;
  chooser.Reply = {true, QStringLiteral("/tmp/новый.txt"), QStringLiteral("Text (*.txt)")};
  ASSERT_TRUE(dialog.Execute());
  ASSERT_EQ(chooser.Requests.size(), 1u);
  const TSaveFileRequest& r = chooser.Requests[0];
  EXPECT_EQ(r.Filters,
            (QStringList{QStringLiteral("Text (*.txt)"), QStringLiteral("Comma-Separated Values (*.csv)")}));
  EXPECT_EQ(r.SelectedFilter, QStringLiteral("Comma-Separated Values (*.csv)"));
  EXPECT_EQ(r.FileName, QStringLiteral("/tmp/Graph1.csv"));
  EXPECT_EQ(r.DefaultSuffix, QStringLiteral("csv"));
  EXPECT_EQ(r.Title, QStringLiteral("Log file"));
  EXPECT_EQ(r.Directory, QStringLiteral("/tmp"));
  EXPECT_TRUE(r.ShowHidden);
  EXPECT_FALSE(r.OverwritePrompt);
  EXPECT_EQ(dialog.FileName, "/tmp/новый.txt");
  EXPECT_EQ(dialog.FilterIndex, 1);

  // An index beyond the list selects the first entry.
  dialog.FilterIndex = 7;
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(chooser.Requests[1].SelectedFilter, QStringLiteral("Text (*.txt)"));
}

// A false reply leaves FileName and FilterIndex as they were, even though the reply carries
// another name and filter.
TEST(FileDialogs, CancellingLeavesTheFieldsUnchanged) {
  TScriptedChooser chooser;
  chooser.Reply = {false, QStringLiteral("/tmp/other.csv"), QStringLiteral("Other (*.o)")};
  TW7SaveFileDialog dialog(nullptr, &chooser);
  dialog.Filter = kCsvFilter;
  dialog.FileName = "/home/u/Graph1.csv";
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.FileName, "/home/u/Graph1.csv");
  EXPECT_EQ(dialog.FilterIndex, 1);
}

// Qt's own dialog, driven like a user: the name is typed and Save pressed; an overwrite
// question is answered with Yes.
class RealSaveDialog : public ::testing::Test {
 protected:
  bool Run(TW7SaveFileDialog& dialog, const QString& typed) { return Run(dialog, typed, questions_); }
  // Each modal widget that appears is handled by the script. A message box has its text recorded
  // and Yes clicked. A file dialog has its name filters kept, the typed name put into fileNameEdit
  // and accept queued, so accept runs only once the dialog's own loop is going.
  bool Run(TW7SaveFileDialog& dialog, const QString& typed, QStringList& questions) {
    test::TModalScript script([&](QWidget* modal) {
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        questions << box->text();
        box->button(QMessageBox::Yes)->click();
        return true;
      }
      if (auto* files = qobject_cast<QFileDialog*>(modal)) {
        filters_ = files->nameFilters();
        auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (edit != nullptr) edit->setText(typed);
        QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
      }
      return true;
    });
    return dialog.Execute();
  }

  QTemporaryDir dir_;
  TQtSaveFileChooser chooser_{false};
  QStringList questions_;
  QStringList filters_;
};

// The typed "Graph1" gets the default extension and becomes Graph1.csv in the folder without any
// question. Once that file exists, choosing it again raises exactly one question; the Yes answer
// keeps the name.
TEST_F(RealSaveDialog, AddsTheDefaultExtensionAndAsksBeforeReplacingAFile) {
  ASSERT_TRUE(dir_.isValid());
  TW7SaveFileDialog dialog(nullptr, &chooser_);
  dialog.Filter = kCsvFilter;
  dialog.DefaultExt = "csv";
  dialog.InitialDir = dir_.path().toStdString();
  ASSERT_TRUE(Run(dialog, QStringLiteral("Graph1")));
  EXPECT_EQ(filters_, QStringList{QStringLiteral("Comma-Separated Values (*.csv)")});
  EXPECT_EQ(QString::fromStdString(dialog.FileName), dir_.filePath(QStringLiteral("Graph1.csv")));
  EXPECT_TRUE(questions_.isEmpty());

  QFile existing(dir_.filePath(QStringLiteral("Graph1.csv")));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.close();
  dialog.FileName = existing.fileName().toStdString();
  ASSERT_TRUE(Run(dialog, QStringLiteral("Graph1.csv")));
  EXPECT_EQ(questions_.size(), 1);
  EXPECT_EQ(QString::fromStdString(dialog.FileName), existing.fileName());

  // Without the prompt the same choice goes through unasked.
  questions_.clear();
  dialog.OverwritePrompt = false;
  ASSERT_TRUE(Run(dialog, QStringLiteral("Graph1.csv")));
  EXPECT_TRUE(questions_.isEmpty());
}

}  // namespace
}  // namespace tv
