/*
 * Defines each probe parameter's rules and builds the options grid over them. kRules, in
 * TProbeParameter order, gives each row a caption, a fallback, a range and a hint, and
 * ProbeParameterFromText uses them to turn edited text into a stored value. TOptionsGrid fills its
 * rows from IProbeParameters and opens a TNumericEdit over a value cell on a click. Enter writes
 * the clamped number back to both the parameters and the cell. Escape, a header click, a click
 * elsewhere or a refill drops the edit without storing it.
 */
#include "ui/options_grid.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "ui/numeric_edit.h"
#include "ui/ui_text.h"

namespace tv {

namespace {

// Rows with no upper bound are capped only by the size of int.
constexpr int kNoMaximum = std::numeric_limits<int>::max();

// clang-format off
const TProbeParameterRule kRules[kProbeParameterCount] = {
    {"[PING] TimeOut",                1500, 100, kNoMaximum, TMsg::HintPingTimeout},
    {"[PING] TTL",                    64,   1,   255,        TMsg::HintPingTtl},
    {"[PING] AverageSmoothingWindow", 20,   5,   kNoMaximum, TMsg::HintSmoothingWindow},
    {"[TRACING] TimeOut",             1500, 100, kNoMaximum, TMsg::HintTracingTimeout},
    {"[TRACING] TTL",                 64,   1,   255,        TMsg::HintTracingTtl},
    {"[TRACING] AttemptCount",        3,    1,   kNoMaximum, TMsg::HintTracingAttempts},
    {"[TRACING] BadRouteMax",         3,    1,   kNoMaximum, TMsg::HintTracingBadRouteMax},
};
// clang-format on

}  // namespace

const TProbeParameterRule& ProbeParameterRule(int row) {
  if (row < 0 || row >= kProbeParameterCount) throw std::out_of_range("probe parameter row");
  return kRules[row];
}

int ProbeParameterFromText(int row, const QString& text) {
  const TProbeParameterRule& r = ProbeParameterRule(row);
  // The fallback is clamped as well. Examples: "300" in a TTL row gives 255, "abc" gives 64, and
  // "50" as a ping timeout gives 100.
  return std::clamp(ParseDecimalOr(text, r.Fallback), r.Minimum, r.Maximum);
}

TOptionsGrid::TOptionsGrid(IProbeParameters& values, QWidget* parent) : THintedList(parent), values_(values) {
  setObjectName(QStringLiteral("lvOptions"));
  setColumnCount(2);
  setMouseTracking(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  header()->setSectionsClickable(true);
  // The numbers and their header are always read whole; the captions take the rest of the width.
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(0, QHeaderView::Stretch);
  header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  // A child of the viewport, so it is clipped with the rows. It stays hidden until a value cell is
  // clicked, and is filtered here so that Enter and Escape reach the grid first.
  editor_ = new TNumericEdit(viewport());
  editor_->setObjectName(QStringLiteral("eOptionsEdit"));
  editor_->setAlignment(Qt::AlignRight);
  editor_->hide();
  editor_->installEventFilter(this);
  // mousePressEvent opens edits only while Editor is set.
  Editor = editor_;
  // A header click drops any open edit without storing it.
  connect(header(), &QHeaderView::sectionClicked, this, [this](int) { CancelEdit(); });
  // The captions are set before Fill adds the rows.
  SetLanguage(language_);
  Fill();
}

void TOptionsGrid::SetLanguage(unsigned index) {
  // language_ is stored only after the captions are set, so an index that fails leaves it
  // unchanged.
  setHeaderLabels({UiText(TMsg::Parameter, index), UiText(TMsg::Value, index)});
  headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  language_ = index;
  // A hint already on show stays in its language until the mouse reaches another row.
}

void TOptionsGrid::Fill() {
  // The edited row is about to be removed, so the edit is dropped first.
  CancelEdit();
  Clear();
  for (int row = 0; row < kProbeParameterCount; ++row) {
    const int value = values_.Value(static_cast<TProbeParameter>(row));
    AddItem(kRules[row].Caption, {std::to_string(value)}, -1);
    topLevelItem(row)->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  }
}

QRect TOptionsGrid::ValueCellRect(QTreeWidgetItem* item) const {
  const QRect row = visualItemRect(item);
  return QRect(header()->sectionViewportPosition(1), row.top(), header()->sectionSize(1), row.height());
}

void TOptionsGrid::BeginEdit(QTreeWidgetItem* item) {
  EditItem = item;
  if (!item) {
    editor_->hide();
    return;
  }
  // The editor covers the value cell in viewport coordinates, with the cell's text selected so
  // that typing replaces it.
  editor_->setGeometry(ValueCellRect(item));
  editor_->setText(item->text(1));
  editor_->show();
  editor_->selectAll();
  editor_->setFocus();
}

bool TOptionsGrid::CommitEdit() {
  const int row = EditItem ? indexOfTopLevelItem(EditItem) : -1;
  // False when no row is being edited, for example after Escape or a refill.
  if (row < 0 || row >= kProbeParameterCount) return false;
  const int value = ProbeParameterFromText(row, editor_->text());
  values_.SetValue(static_cast<TProbeParameter>(row), value);
  // The cell shows the stored number, not the typed text: "0300" in a TTL row shows 255.
  editor_->setText(QString::number(value));
  EditItem->setText(1, editor_->text());
  editor_->hide();
  EditItem = nullptr;
  return true;
}

void TOptionsGrid::CancelEdit() {
  editor_->hide();
  EditItem = nullptr;
}

void TOptionsGrid::mousePressEvent(QMouseEvent* event) {
  THintedList::mousePressEvent(event);
  if (!Editor) return;
  const QPoint pos = event->position().toPoint();
  // The row is looked up at x = 2, inside the first column, so a click anywhere across the row's
  // height finds it.
  QTreeWidgetItem* item = itemAt(QPoint(2, pos.y()));
  if (!item) {
    CancelEdit();
    return;
  }
  // Only a click in the value column opens the editor; a click anywhere else drops the edit
  // without storing it.
  if (header()->logicalIndexAt(pos.x()) == 1) {
    BeginEdit(item);
  } else {
    CancelEdit();
  }
}

QString TOptionsGrid::RowHint(QTreeWidgetItem* item, int column) const {
  const int row = indexOfTopLevelItem(item);
  // Hints appear only over the caption column, in the grid's current language.
  if (column != 0 || row < 0 || row >= kProbeParameterCount) return QString();
  return UiText(kRules[row].Hint, language_);
}

bool TOptionsGrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Escape:
        CancelEdit();
        // Consumed, so the line edit never sees Enter or Escape; other keys go on to the base
        // filter and then to the numeric field's own key check.
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        CommitEdit();
        return true;
      default:
        break;
    }
  }
  return THintedList::eventFilter(watched, event);
}

}  // namespace tv
