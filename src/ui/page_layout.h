#pragma once
// Where the Options and About pages place their contents when they are resized.

#include <QPoint>
#include <QSize>

namespace tv {

// The top-left corner that centres a panel on a page (integer halves, towards zero).
QPoint CentredPanel(QSize page, QSize panel);

// The About page: the picture `iAbout` left of the text panel `pAbout`, both vertically
// centred on twice the picture's height. With w = 1.3 x the picture's width (rounded, halves to
// even), the panel starts at (page width - w) / 2 and the picture w further left.
struct TAboutPlaces {
  QPoint Image;
  QPoint Panel;
  friend bool operator==(const TAboutPlaces&, const TAboutPlaces&) = default;
};
TAboutPlaces AboutLayout(QSize page, QSize image);

}  // namespace tv
