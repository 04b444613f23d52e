#include <QTabWidget>
#include <QTest>

#include "mw_test_util.h"
#include "screenshots.h"
#include "settings/language.h"
#include "settings/settings_model.h"

namespace tv::shots {

bool SaveWindowShots(const QString& out) {
  bool ok = true;
  for (int lang : {0, 1}) {
    test::ResetProgramSettings();
    for (auto& d : ProgramSettings.Delays) d = 100;
    LanguageIndex = uint16_t(lang);
    test::TProgramFolder folder({{"RU1", "127.0.0.4", {0, 1}, "#FF0000"},
                                 {"RU2", "127.0.0.6", {0, 2}, "#EB9100"},
                                 {"EU1", "127.0.0.9", {0, 3}, "#0000FF"}});
    TMain w(folder.Options());
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) return false;
    // After the first show, which fits the window to the screen: the pictures keep their size
    // on a small screen too.
    w.resize(1100, 640);
    w.TogglePagePinging(0);
    w.TogglePagePinging(1);
    ok = QTest::qWaitFor([&] { return w.Clusters()[2]->PingInfo[0]->Sent > 30; }, 15000) && ok;
    const QString suffix = lang == 0 ? QStringLiteral("_ru") : QStringLiteral("_en");
    QTest::qWait(100);
    ok = w.grab().save(out + QStringLiteral("/overall") + suffix + QStringLiteral(".png")) && ok;
    w.findChild<QTabWidget*>(QStringLiteral("Pages"))->setCurrentIndex(1);
    ok = QTest::qWaitFor([&] { return w.PageTracerView(1)->Count() >= 3; }, 10000) && ok;
    QTest::qWait(600);
    ok = w.grab().save(out + QStringLiteral("/graph1") + suffix + QStringLiteral(".png")) && ok;
    // The Options and About pages, with the status bar left blank there.
    const std::pair<int, const char*> pages[] = {{kOptionsPage, "/options"}, {kAboutPage, "/about"}};
    for (const auto& [page, name] : pages) {
      w.findChild<QTabWidget*>(QStringLiteral("Pages"))->setCurrentIndex(page);
      QTest::qWait(200);
      ok = w.grab().save(out + QString::fromLatin1(name) + suffix + QStringLiteral(".png")) && ok;
    }
    // The Options page at the window's design size, where its grid is the narrowest.
    const TWindowState design;
    w.resize(design.WindowWidth, design.WindowHeight);
    w.findChild<QTabWidget*>(QStringLiteral("Pages"))->setCurrentIndex(kOptionsPage);
    QTest::qWait(200);
    ok = w.grab().save(out + QStringLiteral("/options_default_size") + suffix + QStringLiteral(".png")) && ok;
  }
  test::ResetProgramSettings();
  return ok;
}

}  // namespace tv::shots
