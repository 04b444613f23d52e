/*
 * Wraps the colour dialog as a TColourQuestion and uses such questions to change a chart's
 * background gradient and legend colour. It also builds the shared chart font and applies it to a
 * chart. A chart changes only when the question returns a colour.
 */
#include "ui/mainwindow/chart_appearance.h"

#include "colour/widgets/color_pick_dialog.h"
#include "colour/widgets/qt_colour.h"
#include "settings/settings_model.h"
#include "ui/chart_view.h"
#include "ui/held_keys.h"

namespace tv {

// The returned function keeps language and parent by value and builds a fresh dialog on each call;
// a cancelled dialog gives nullopt.
TColourQuestion ColourDialogQuestion(int language, QWidget* parent) {
  return [language, parent](const QColor& start) -> std::optional<QColor> {
    colour::TColorPickDialog dialog;
    dialog.Color = colour::FromQColor(start);
    dialog.Run = ExecWithoutHeldKeys;
    if (!dialog.Execute(language, parent)) return std::nullopt;
    return colour::ToQColor(dialog.Color);
  };
}

bool ChooseBackground(TChartView& chart, TBackgroundPart part, const TColourQuestion& ask) {
  // The gradient's end colour is the left edge and its start colour the right edge, so SetGradient
  // takes the end colour first.
  const QColor left = chart.GradientEnd();
  const QColor right = chart.GradientStart();
  const std::optional<QColor> chosen = ask(part == TBackgroundPart::Right ? right : left);
  if (!chosen) return false;
  switch (part) {
    case TBackgroundPart::Single:
      // The same colour at both ends gives a plain background.
      chart.SetGradient(*chosen, *chosen);
      break;
    case TBackgroundPart::Left:
      chart.SetGradient(*chosen, right);
      break;
    case TBackgroundPart::Right:
      chart.SetGradient(left, *chosen);
      break;
  }
  return true;
}

bool ChooseLegendColour(TChartView& chart, const TColourQuestion& ask) {
  const std::optional<QColor> chosen = ask(chart.LegendColour());
  if (!chosen) return false;
  chart.SetLegendColour(*chosen);
  return true;
}

void ResetChartColours(TChartView& chart) {
  chart.SetGradient(ToQColor(kDefaultBackgroundEndColor), ToQColor(kDefaultBackgroundStartColor));
  chart.SetLegendColour(ToQColor(kDefaultLegendColor));
}

QFont ChartFont(QFont base, const QString& face, int pointSize, uint8_t style) {
  base.setFamily(face);
  // A size of 0 or less keeps the base font's size. Style 5 gives bold and underlined, not italic.
  if (pointSize > 0) base.setPointSize(pointSize);
  base.setBold((style & kFontBold) != 0);
  base.setItalic((style & kFontItalic) != 0);
  base.setUnderline((style & kFontUnderline) != 0);
  return base;
}

std::optional<int> FontSizeOfItem(const QString& item) {
  bool ok = false;
  const int size = item.toInt(&ok, 10);
  // "12" gives 12; "0", "-3", "" and "abc" give nullopt.
  if (!ok || size <= 0) return std::nullopt;
  return size;
}

void ApplyChartFont(TChartView& chart, const QFont& font) {
  chart.SetTitleFont(font);
  chart.LeftAxis().SetLabelsFont(font);
  chart.BottomAxis().SetLabelsFont(font);
  chart.SetLegendFont(font);
}

}  // namespace tv
