#pragma once
// A splitter of two panes of which one keeps the size the user gave it (the list below a chart,
// the tree beside it) while the other takes whatever the window leaves. The kept size is the
// stored setting: a page that is never opened keeps it untouched, and a resize of the window
// does not change it.

#include <QSplitter>

namespace tv {

class TPaneSplitter : public QSplitter {
 public:
  // keptIndex: the pane (0 or 1) whose size is kept; keptSize: where that size lives.
  TPaneSplitter(Qt::Orientation orientation, int keptIndex, int* keptSize, QWidget* parent = nullptr);

  // Puts the kept pane at *keptSize again, as far as the splitter's length allows.
  void Keep();
  // The kept pane's size for `wanted` in this splitter laid out `length` long (its width or
  // height): within the pane's own minimum and what the other pane's minimum leaves. What the
  // splitter shows, whether or not it is on screen now.
  int Fit(int wanted, int length) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int keptIndex_;
  int* keptSize_;
};

}  // namespace tv
