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

  // Puts the kept pane at *keptSize again, e.g. after the value changed.
  void Keep();
  // What to save for the kept pane: *keptSize, or where the window could not give that (the
  // other pane keeps its minimum) the size the pane has. Unchanged before the first layout.
  int Shown() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  int keptIndex_;
  int* keptSize_;
  bool laidOut_ = false;
};

}  // namespace tv
