// Saves pictures of the axis scale dialogs, the options grid and the log list in both languages into the
// folder given on the command line, for a person to look at. Run it on a real X server
// (xvfb-run) to see the platform's own style; it is a tool, not a test.

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QTest>
#include <array>
#include <cstdio>

#include "ui/log_list.h"
#include "ui/numeric_edit.h"
#include "ui/options_grid.h"
#include "ui/x_scale_settings.h"
#include "ui/y_scale_settings.h"

using namespace tv;

namespace {

// TPages answers the scale dialogs with fixed values: active page 1, user X scale {1, 10}, no
// custom X span, and Y fixed at 150 with auto scale on. Its setters and apply calls do nothing, so
// the dialogs can be loaded and pictured without changing anything.
class TPages final : public IAxisScalePages {
 public:
  int ActivePage() const override { return 1; }
  TUserXScale UserXScale(int) const override { return {1, 10}; }
  void SetUserXScale(int, const TUserXScale&) override {}
  bool IsCustomXSpan(int) const override { return false; }
  void ApplyCustomXSpan() override {}
  int YFixedMax(int) const override { return 150; }
  void SetYFixedMax(int, int) override {}
  bool IsYAutoScale(int) const override { return true; }
  void ApplyFixedY() override {}
};

// TParameters keeps real storage, so a value edited through the grid is read back by Value on the
// next paint.
class TParameters final : public IProbeParameters {
 public:
  // The array is indexed by the parameter's enum value; seven numbers are listed, and any further
  // slots would start at zero.
  std::array<int, kProbeParameterCount> values{1500, 64, 20, 1500, 64, 3, 3};
  int Value(TProbeParameter p) const override { return values[size_t(p)]; }
  void SetValue(TProbeParameter p, int v) override { values[size_t(p)] = v; }
};

class TLogPages final : public ILogPages {
 public:
  bool LoggingEnabled() const override { return true; }
  void SetLoggingEnabled(bool) override {}
  // Page 2 reports logging off, so the list shows both a ticked and an unticked row.
  bool PageLogEnabled(int page) const override { return page != 2; }
  void SetPageLogEnabled(int, bool) override {}
  // Page 0 maps to OverallGraph.csv and any other page to Graph<n>.csv; page 3, for example, gives
  // .../Log/Graph3.csv.
  QString PageLogFile(int page) const override {
    return QStringLiteral("/home/user/Tarvelin/Log/") +
           (page == 0 ? QStringLiteral("OverallGraph.csv") : QStringLiteral("Graph%1.csv").arg(page));
  }
  void SetPageLogFile(int, const QString&) override {}
  TLog* Writer(int) override { return nullptr; }
};

// Save shows the widget and waits until it is exposed. A failed wait only prints a warning and the
// grab still goes ahead. Pending events are then processed so layout and paint are done. The
// widget is hidden again so the next picture stands alone.
bool Save(QWidget& w, const QString& path) {
  w.show();
  if (!QTest::qWaitForWindowExposed(&w)) std::fprintf(stderr, "not exposed: %s\n", qPrintable(path));
  QCoreApplication::processEvents();
  const bool ok = w.grab().save(path);
  std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
  w.hide();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("dialogs_shots");
  QDir().mkpath(out);
  bool ok = true;
  TPages pages;
  TParameters parameters;
  TLogPages logs;
  // Language 0 gives the _ru suffix and language 1 gives _en; every widget is rebuilt inside the
  // loop, so each one picks up the language it is given.
  for (unsigned lang : {0u, 1u}) {
    const QString suffix = lang == 0 ? QStringLiteral("_ru.png") : QStringLiteral("_en.png");
    TXScaleSettings x(pages);
    x.SetLanguage(lang);
    // Page 1 matches what TPages::ActivePage returns.
    x.LoadPage(1);
    ok &= Save(x, out + QStringLiteral("/XScaleSettings") + suffix);
    TYScaleSettings y(pages);
    y.SetLanguage(lang);
    y.LoadPage(1);
    ok &= Save(y, out + QStringLiteral("/YScaleSettings") + suffix);
    TOptionsGrid grid(parameters);
    grid.SetLanguage(lang);
    grid.resize(380, 200);
    grid.header()->resizeSection(0, 250);
    grid.show();
    // The grid is shown before BeginEdit, so the editor opens over a row that is already visible;
    // index 2 is the third top-level row.
    grid.BeginEdit(grid.topLevelItem(2));  // the editor open over a value
    ok &= Save(grid, out + QStringLiteral("/lvOptions") + suffix);
    TLogList logList(logs);
    logList.SetLanguage(lang);
    logList.Fill();
    logList.resize(420, 170);
    logList.header()->resizeSection(0, 130);
    ok &= Save(logList, out + QStringLiteral("/lvLog") + suffix);
  }
  // Each Save result is ANDed in, so a single failed picture makes the exit code 1.
  return ok ? 0 : 1;
}
