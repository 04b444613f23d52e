#pragma once
// The grid of probe parameters on the Options page (`lvOptions`) with its in-place editor
// (`eOptionsEdit`): a click on a value opens the editor over the cell, Enter stores the number
// (a text that is no number stores the row's default, and every value is clamped to the row's
// range), Escape, a header click or a scroll drops the edit. Row hints show over the caption
// column.
//
// The grid reads and writes the values through IProbeParameters, which the window implements over
// the live settings that the probe threads read.

#include <QString>
#include <functional>

#include "settings/messages.h"
#include "ui/hinted_list.h"

namespace tv {

class TNumericEdit;

// Rows of the grid, in order.
enum class TProbeParameter : int {
  PingTimeout,
  PingTtl,
  PingAverageSmoothingWindow,
  TracingTimeout,
  TracingTtl,
  TracingAttemptCount,
  TracingBadRouteMax,
};
inline constexpr int kProbeParameterCount = 7;

struct TProbeParameterRule {
  const char* Caption;
  int Fallback;  // taken when the text is no number
  int Minimum;
  int Maximum;
  TMsg Hint;
};
// Throws std::out_of_range outside 0..kProbeParameterCount-1.
const TProbeParameterRule& ProbeParameterRule(int row);
// The value an edited text stores into a row.
int ProbeParameterFromText(int row, const QString& text);

class IProbeParameters {
 public:
  virtual ~IProbeParameters() = default;
  virtual int Value(TProbeParameter p) const = 0;
  virtual void SetValue(TProbeParameter p, int value) = 0;
};

class TOptionsGrid : public THintedList {
  Q_OBJECT

 public:
  explicit TOptionsGrid(IProbeParameters& values, QWidget* parent = nullptr);

  // Column captions and hints in language 0 (Russian) or 1 (English); throws above 1.
  void SetLanguage(unsigned index);
  // Rebuilds the seven rows from the current values.
  void Fill();

  TNumericEdit* EditorField() const { return editor_; }

  // Opens the editor over the value cell of a row, as a click there does.
  void BeginEdit(QTreeWidgetItem* item);
  // Stores the editor's text into the edited row (Enter); false when no row is edited.
  bool CommitEdit();
  // Drops the edit (Escape).
  void CancelEdit();

 protected:
  QString RowHint(QTreeWidgetItem* row, int column) const override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QRect ValueCellRect(QTreeWidgetItem* item) const;

  IProbeParameters& values_;
  TNumericEdit* editor_;
  unsigned language_ = 1;
};

}  // namespace tv
