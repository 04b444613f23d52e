// Saves pictures of the widgets and of the running window for a person to review:
//   tarvelin_screenshots [folder]      (default: "screenshots" in the working folder)
// Runs on any Qt platform; offscreen when there is no display.

#include <QApplication>
#include <QDir>
#include <cstdio>

#include "screenshots.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
  QDir().mkpath(out);
  bool ok = tv::shots::SaveWidgetShots(out);
  ok = tv::shots::SaveWindowShots(out) && ok;
  ok = tv::shots::SaveChartLayoutShots(out) && ok;
  std::printf("%s %s\n", ok ? "saved in" : "could not save every picture in", qPrintable(out));
  return ok ? 0 : 1;
}
