#include "ui/page_layout.h"

#include <cmath>

namespace tv {

QPoint CentredPanel(QSize page, QSize panel) {
  return QPoint((page.width() - panel.width()) / 2, (page.height() - panel.height()) / 2);
}

TAboutPlaces AboutLayout(QSize page, QSize image) {
  // nearbyint rounds halves to even under the default rounding mode.
  const int w = static_cast<int>(std::nearbyint(1.3 * image.width()));
  TAboutPlaces p;
  p.Panel.setX((page.width() - w) / 2);
  p.Image.setX(p.Panel.x() - w);
  p.Image.setY((page.height() - 2 * image.height()) / 2);
  p.Panel.setY(p.Image.y());
  return p;
}

}  // namespace tv
