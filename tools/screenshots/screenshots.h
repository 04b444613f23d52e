#pragma once
// Pictures for a person to review; each function saves PNG files into out and returns whether
// every one was written.

#include <QString>

namespace tv::shots {

bool SaveWidgetShots(const QString& out);
// The running window in both languages: the overall page with three live clusters and a graph
// page with its hop list, on a simulated network, then the Options and About pages.
bool SaveWindowShots(const QString& out);
// The charts at the window's default size: the name label at the newest point of a graph page,
// and the overall page's legend and time labels with 24 clusters.
bool SaveChartLayoutShots(const QString& out);

}  // namespace tv::shots
