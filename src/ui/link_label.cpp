/*
 * A label whose hot state follows the mouse entering and leaving; a left release inside it hands
 * the address to OnOpen.
 */
#include "ui/link_label.h"

#include <QMouseEvent>

namespace tv {

TLinkLabel::TLinkLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  SetHot(false);
}

void TLinkLabel::SetHot(bool hot) {
  hot_ = hot;
  if (hot) {
    setCursor(Qt::PointingHandCursor);
  } else {
    unsetCursor();
  }
  QPalette p = palette();
  // When not hot, it takes the window-text colour of a default palette, not a colour set on the
  // label before.
  p.setColor(QPalette::WindowText, hot ? QColor(Qt::blue) : QPalette().color(QPalette::WindowText));
  setPalette(p);
}

void TLinkLabel::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  SetHot(true);
}

void TLinkLabel::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  SetHot(false);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // The release must fall inside the label, so dragging off cancels the click; nothing is called
  // without OnOpen or an address.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnOpen &&
      !url_.isEmpty())
    OnOpen(url_);
}

}  // namespace tv
