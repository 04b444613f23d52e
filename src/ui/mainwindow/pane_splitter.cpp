#include "ui/mainwindow/pane_splitter.h"

#include <algorithm>

namespace tv {

TPaneSplitter::TPaneSplitter(Qt::Orientation orientation, int keptIndex, int* keptSize, QWidget* parent)
    : QSplitter(orientation, parent), keptIndex_(keptIndex), keptSize_(keptSize) {
  setChildrenCollapsible(false);
  // Only the user's own moves change the kept size; setSizes() does not emit this.
  connect(this, &QSplitter::splitterMoved, this, [this](int, int) {
    const QList<int> s = sizes();
    if (s.size() == 2) *keptSize_ = s[keptIndex_];
  });
}

void TPaneSplitter::Keep() {
  if (count() != 2) return;
  const int length = orientation() == Qt::Horizontal ? contentsRect().width() : contentsRect().height();
  const int available = length - handleWidth();
  // Before the first layout the panes are shared out later again.
  if (available <= 0) return;
  const int kept = std::clamp(*keptSize_, 0, available);
  if (keptIndex_ == 0)
    setSizes({kept, available - kept});
  else
    setSizes({available - kept, kept});
}

void TPaneSplitter::showEvent(QShowEvent* event) {
  QSplitter::showEvent(event);
  // Before its first show a pane has no real size; after it, its last layout is what it showed.
  laidOut_ = true;
}

int TPaneSplitter::Shown() const {
  const QList<int> s = sizes();
  if (!laidOut_ || s.size() != 2) return *keptSize_;
  return std::min(*keptSize_, s[keptIndex_]);
}

void TPaneSplitter::resizeEvent(QResizeEvent* event) {
  QSplitter::resizeEvent(event);
  Keep();
}

}  // namespace tv
