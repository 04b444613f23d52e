#pragma once
// The main window's rules that need no widget: cell and node colours, hint wrapping and window placement.
// Kept apart so they can be checked from tables.

#include <QColor>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "probe/views.h"
#include "program/status_texts.h"
#include "settings/settings_model.h"

namespace tv {

// Page names and chart titles in the current language; the tab caption of a running page is
// the name in brackets.
QString PageName(int page);
QString PageTabCaption(int page, bool running);

// Metric table cell backgrounds (uniformity and density columns) and hop status cells.
inline const QColor kGoodCellColour(218, 255, 217);
inline const QColor kMiddlingCellColour(255, 255, 217);
inline const QColor kBadCellColour(255, 218, 217);
// No value: the list's own background.
std::optional<QColor> MetricCellColour(int column, int value);
QColor HopStatusColour(const QString& status);

// Text colour and weight of a server tree node. Cluster nodes checked on the page take the
// cluster's overall-page colour in bold; every node of a running page is dark grey otherwise.
inline const QColor kRunningNodeColour(0x58, 0x58, 0x58);
struct TNodeLook {
  std::optional<QColor> colour;  // none: the tree's own text colour
  bool bold = false;
};
TNodeLook ServerNodeLook(bool clusterNode, bool checked, bool pageRunning, TColor clusterColour);

// Breaks a hint into lines of at most `width` characters, at a space, a hyphen or a tab
// (the hyphen stays on its line), joined by CR LF. A word longer than the width stays whole.
QString WrapHint(const QString& text, int width = 60);

// The new top-left corner for a window moved to `pos`: within 20 pixels of a work-area edge it
// snaps onto it; when both edges of an axis are near, the right (bottom) one wins.
QPoint SnapToWorkArea(QPoint pos, QSize size, const QRect& work);

// Where a window stands (its frame's top-left corner), the size of its client area, and the
// available area of the screen it stands on.
struct TWindowPlace {
  QPoint FramePos;
  QSize ClientSize;
  QRect Screen;
  friend bool operator==(const TWindowPlace&, const TWindowPlace&) = default;
};

// Fits a window's place, read from a file or wished for, to the available areas of the screens
// (the primary one first), before anything is laid out. The window lands on the screen that
// holds its frame's top-left corner, else on the one its frame overlaps most, else on the
// nearest; when centred, on the primary. Its client area is at least `minimum` and, with the
// frame around it, at most that screen's area; the frame then lies inside the area (centred
// when `centre`), or starts at its top-left corner when the minimum is larger. Without screens
// only the minimum applies.
TWindowPlace FitWindowPlace(bool centre, QPoint framePos, QSize clientSize, QMargins frame, QSize minimum,
                            const std::vector<QRect>& screens);

// The stored window values with the window's place fitted as above, and the pane sizes and
// column widths kept within the window they are in (the screen it fills when maximized), so
// that no stored size lays out anything larger than that window.
TWindowState FitWindowState(TWindowState stored, bool centre, QMargins frame, QSize minimum,
                            const std::vector<QRect>& screens);

// What the user reads when echoes cannot be sent at all: a plain sentence in the interface
// language (0 Russian, 1 English), then the system's reason.
std::string IcmpUnavailableMessage(unsigned language, const std::string& reason, bool refused);

}  // namespace tv
