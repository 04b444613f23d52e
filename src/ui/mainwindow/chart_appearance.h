#pragma once
// The look the user gives the charts: the background gradient and the legend colour of one chart
// from the chart menu, and the one chart font of the Options page that every chart and every
// cluster's name labels share.

#include <QColor>
#include <QFont>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace tv {

class TChartView;

// Asks the user for a colour, starting from `start`; nullopt when the user cancels.
using TColourQuestion = std::function<std::optional<QColor>(const QColor& start)>;

// The colour dialog in the interface language `language`, centred over `parent`.
TColourQuestion ColourDialogQuestion(int language, QWidget* parent);

enum class TBackgroundPart {
  Single,  // one plain colour, started from the left edge's
  Left,    // the gradient's end colour
  Right,   // the gradient's start colour
};

// Asks for a background colour of `chart`; true when the chart took it, false when the user
// cancelled and nothing changed.
bool ChooseBackground(TChartView& chart, TBackgroundPart part, const TColourQuestion& ask);
bool ChooseLegendColour(TChartView& chart, const TColourQuestion& ask);
// The design's gradient, and a white legend.
void ResetChartColours(TChartView& chart);

// Style bits of the chart font.
inline constexpr uint8_t kFontBold = 1;
inline constexpr uint8_t kFontItalic = 2;
inline constexpr uint8_t kFontUnderline = 4;

// `base` with the face, the size in points (kept when not positive) and the style bits.
QFont ChartFont(QFont base, const QString& face, int pointSize, uint8_t style);
// The size box's item as a size in points; nullopt when it is not a decimal number.
std::optional<int> FontSizeOfItem(const QString& item);
// The title, both axes' labels and the legend of `chart` in `font`.
void ApplyChartFont(TChartView& chart, const QFont& font);

}  // namespace tv
