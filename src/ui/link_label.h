#pragma once
// A label that opens a web address when clicked, as the About page's links do: the hand cursor
// and blue text while the mouse is over it, the window-text colour otherwise. Opening goes
// through OnOpen, which the window binds to its shell, so nothing is opened from a test.

#include <QLabel>
#include <functional>

namespace tv {

class TLinkLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TLinkLabel(QWidget* parent = nullptr);

  QString Url() const { return url_; }
  void SetUrl(const QString& url) { url_ = url; }
  // Called with the address on a left click; its outcome is not looked at.
  std::function<void(const QString& url)> OnOpen;

  bool Hot() const { return hot_; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void SetHot(bool hot);
  QString url_;
  bool hot_ = false;
};

}  // namespace tv
