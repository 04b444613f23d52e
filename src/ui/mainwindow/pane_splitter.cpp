#include "ui/mainwindow/pane_splitter.h"

#include <algorithm>

namespace tv {

namespace {

// A pane's least length as a splitter counts it: its minimum size where one is set, else its
// minimum size hint, or its size hint when its policy lets it not shrink.
int LeastLength(const QWidget* w, Qt::Orientation orientation) {
  const bool horizontal = orientation == Qt::Horizontal;
  const QSizePolicy::Policy policy =
      horizontal ? w->sizePolicy().horizontalPolicy() : w->sizePolicy().verticalPolicy();
  const int set = horizontal ? w->minimumWidth() : w->minimumHeight();
  if (set > 0) return set;
  if (policy == QSizePolicy::Ignored) return 0;
  const QSize hint = w->minimumSizeHint();
  int least = horizontal ? hint.width() : hint.height();
  if (!(policy & QSizePolicy::ShrinkFlag)) {
    const QSize size = w->sizeHint();
    least = std::max(least, horizontal ? size.width() : size.height());
  }
  return std::max(0, std::min(least, horizontal ? w->maximumWidth() : w->maximumHeight()));
}

}  // namespace

TPaneSplitter::TPaneSplitter(Qt::Orientation orientation, int keptIndex, int* keptSize, QWidget* parent)
    : QSplitter(orientation, parent), keptIndex_(keptIndex), keptSize_(keptSize) {
  setChildrenCollapsible(false);
  // Only the user's own moves change the kept size; setSizes() does not emit this.
  connect(this, &QSplitter::splitterMoved, this, [this](int, int) {
    const QList<int> s = sizes();
    if (s.size() == 2) *keptSize_ = s[keptIndex_];
  });
}

int TPaneSplitter::Fit(int wanted, int length) const {
  if (count() != 2) return wanted;
  const int available = length - handleWidth();
  const int least = LeastLength(widget(keptIndex_), orientation());
  const int most = available - LeastLength(widget(1 - keptIndex_), orientation());
  return std::clamp(wanted, least, std::max(least, most));
}

void TPaneSplitter::Keep() {
  if (count() != 2) return;
  const int length = orientation() == Qt::Horizontal ? contentsRect().width() : contentsRect().height();
  const int available = length - handleWidth();
  // Before the first layout the panes are shared out later again.
  if (available <= 0) return;
  const int kept = std::min(Fit(*keptSize_, length), available);
  if (keptIndex_ == 0)
    setSizes({kept, available - kept});
  else
    setSizes({available - kept, kept});
}

void TPaneSplitter::resizeEvent(QResizeEvent* event) {
  QSplitter::resizeEvent(event);
  Keep();
}

}  // namespace tv
