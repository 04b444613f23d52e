#pragma once
// Pictures for a person to review; each function saves PNG files into out and returns whether
// every one was written.

#include <QString>

namespace tv::shots {

bool SaveWidgetShots(const QString& out);
// The running window in both languages: the overall page with three live clusters and a graph
// page with its hop list, on a simulated network, then the Options and About pages.
bool SaveWindowShots(const QString& out);

}  // namespace tv::shots
