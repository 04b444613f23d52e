// Saves a PNG of every colour picker and of the colour dialog (each page, both languages)
// into the folder given as the first argument (default "colour_gallery"), and prints how long
// rebuilding the wheel gradient and the hexagon palette takes.
//
//   QT_QPA_PLATFORM=offscreen ./colour_gallery out        (or: xvfb-run ./colour_gallery out)

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>

#include "colour/conversions.h"
#include "colour/widgets/color_pick_form.h"
#include "colour/widgets/color_preview.h"
#include "colour/widgets/hexa_color_picker.h"
#include "colour/widgets/hs_pickers.h"
#include "colour/widgets/slider_pickers.h"

using namespace tv::colour;

namespace {

// Output folder, set once in main before any Save call.
QString gFolder;

// Showing the widget and processing events lets it lay out and paint before the grab; a failed
// save is reported on stderr.
void Save(QWidget& w, const QString& name) {
  w.show();
  QApplication::processEvents();
  const QString path = QDir(gFolder).filePath(name + QStringLiteral(".png"));
  if (!w.grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  std::printf("saved %s\n", qPrintable(path));
}

// Average milliseconds per call: one untimed warm-up call, then the timed calls; for example, 50
// runs taking 100 ms in total give 2.00.
double MillisecondsPerRun(int runs, const std::function<void()>& f) {
  f();  // warm-up
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) f();
  const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / runs;
}

}  // namespace

int main(int argc, char** argv) {
  // With no platform chosen and no display set, the offscreen platform is selected so the tool can
  // run headless; this has to happen before QApplication is constructed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  gFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("colour_gallery");
  // mkpath also creates missing parent folders and succeeds when the folder already exists.
  QDir().mkpath(gFolder);

  {
    TVColorPicker v;
    v.setHue(200);
    v.setSaturation(180);
    v.setValue(160);
    Save(v, QStringLiteral("slider_value"));
    TLColorPicker l;
    l.setHue(30);
    l.setNewArrowStyle(true);
    l.resize(40, 252);
    l.setArrowPlacement(TTrackBarPicker::spBoth);
    Save(l, QStringLiteral("slider_luminance_new_arrows"));
    TVColorPicker h;
    h.setLayout(TTrackBarPicker::lyHorizontal);
    h.resize(267, 22);
    h.setSelectionIndicator(TTrackBarPicker::siRect);
    h.setHue(120);
    h.setSaturation(255);
    h.setValue(90);
    Save(h, QStringLiteral("slider_value_horizontal_rect"));
  }
  {
    THSColorPicker square;
    square.resize(260, 260);
    square.setSelectedColor(RGB(255, 0, 255));
    Save(square, QStringLiteral("square"));
    THSVColorPicker wheel;
    wheel.resize(260, 260);
    wheel.setSelectedColor(RGB(40, 160, 220));
    Save(wheel, QStringLiteral("wheel"));
    // a new value (the value slider) reuses the disc's geometry; a new size rebuilds it too
    int value = 0;
    std::printf("wheel gradient rebuild for a new value, 260 x 260: %.2f ms\n",
                MillisecondsPerRun(50, [&] { wheel.setValue(++value % 256); }));
    int size = 0;
    std::printf("wheel gradient rebuild for a new size, about 260 x 260: %.2f ms\n",
                MillisecondsPerRun(20, [&] {
                  // side alternates between 260 and 259, so every run sees a new size before
                  // buildGradient is called.
                  const int side = 259 + (++size % 2);
                  wheel.resize(side, side);
                  wheel.buildGradient();
                }));
  }
  {
    THexaColorPicker hex;
    hex.resize(263, 271);
    hex.setSelectedColor(RGB(255, 255, 255));
    Save(hex, QStringLiteral("hexagon_white"));
    hex.setSelectedColor(RGB(10, 20, 30));
    Save(hex, QStringLiteral("hexagon_rebuilt_around_10_20_30"));
    hex.setIntensity(60);
    // Selecting the colour of cell 40 after the intensity change picks a colour the palette
    // contains; this needs at least 41 cells.
    hex.setSelectedColor(hex.colorCells()[40].color);
    Save(hex, QStringLiteral("hexagon_intensity_60"));
    std::printf("hexagon rebuild (cells and palette), radius %d: %.2f ms\n", hex.radius(),
                MillisecondsPerRun(50, [&] { hex.rebuild(); }));
  }
  {
    // Two previews meet at x 80, each hiding the side that faces the other, inside a parent that
    // owns and deletes them.
    QWidget pair;
    pair.resize(160, 50);
    auto* left = new TColorPreview(&pair);
    left->setGeometry(10, 10, 70, 32);
    left->setColor(RGB(0, 128, 0));
    left->setHideSide(TColorPreview::hsRightSide);
    auto* right = new TColorPreview(&pair);
    right->setGeometry(80, 10, 70, 32);
    right->setColor(RGB(200, 40, 40));
    right->setHideSide(TColorPreview::hsLeftSide);
    Save(pair, QStringLiteral("swatches_split"));
    TColorPreview none;
    none.setColor(kColourNone);
    Save(none, QStringLiteral("swatch_none"));
    TColorPreview half;
    half.setColor(RGB(255, 0, 0));
    half.setOpacity(50);
    half.setSwatchStyle(true);
    Save(half, QStringLiteral("swatch_half_opaque_styled"));
  }
  // Language 0 is saved with the suffix ru and language 1 with en, and each of the three pages of
  // the pcScheme tab widget is saved as page1 to page3.
  for (int language : {0, 1}) {
    TColorPick form;
    form.applyLanguage(language);
    form.setStartColour(RGB(64, 140, 210));
    form.setResultFormat(2);
    auto* pages = form.findChild<QTabWidget*>(QStringLiteral("pcScheme"));
    const char* lang = language == 0 ? "ru" : "en";
    for (int page = 0; page < 3; ++page) {
      pages->setCurrentIndex(page);
      Save(form, QStringLiteral("dialog_%1_page%2").arg(QLatin1String(lang)).arg(page + 1));
    }
  }
  return 0;
}
