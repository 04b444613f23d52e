#pragma once
// The small borderless form shown while the main window is created.

#include <QPointer>
#include <QWidget>

class QLabel;

namespace tv {

class TLoading final : public QWidget {
  Q_OBJECT

 public:
  explicit TLoading(QWidget* parent = nullptr);
  // The caption in language 0 or 1; any other index throws std::out_of_range.
  void SetLanguage(int index);
  QLabel* Label() const { return lLoading_; }
  // Shows the form centred on the primary screen and paints it before returning, so that it
  // is on screen while a slow start-up runs without an event loop.
  void ShowNow();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* lLoading_;
  // The box the form keeps out of the way of: it stays on top, and would cover a box raised
  // during the start-up.
  QPointer<QWidget> box_;
};

}  // namespace tv

#include <memory>

namespace tv {

class TMain;
struct TMainOptions;

// The start-up sequence of the program: the splash in the current language, painted, then the
// main window created behind it, then the splash closed. The window is not shown yet.
std::unique_ptr<TMain> CreateMainWindowWithSplash(TMainOptions options);

}  // namespace tv
