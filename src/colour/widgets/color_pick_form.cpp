/*
 * Builds the colour dialog at fixed positions and keeps all its colour views in step. Every input
 * (pickers, sliders, value fields, named list, tool buttons, eyedropper) ends in setSwatch, which
 * sets the new-colour preview. Its change runs pvNewColorChange, which pushes the colour to every
 * group and to the result text. flags_ holds one flag per group, raised by guarded while that
 * group is updated or is driving a change, so an update never loops back into its source. Callers
 * set the language, start colour and result format before running the dialog, then read newColour
 * and resultFormat.
 */
#include "colour/widgets/color_pick_form.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "colour/conversions.h"
#include "colour/widgets/color_preview.h"
#include "colour/widgets/color_value_fields.h"
#include "colour/widgets/hexa_color_picker.h"
#include "colour/widgets/hs_pickers.h"
#include "colour/widgets/named_color_box.h"
#include "colour/widgets/qt_colour.h"
#include "colour/widgets/slider_pickers.h"

namespace tv::colour {

namespace {

enum class TGlyph { HexaReset, Lighter, Darker, Invert, Pipette, Find, Copy };

// Tool-button pictures drawn here, so that they look the same on every desktop theme.
QIcon Glyph(TGlyph kind) {
  // The 16x16 pixmap starts transparent, so only the drawn strokes show on the button.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(60, 60, 60), 1.2));
  switch (kind) {
    case TGlyph::HexaReset: {
      QPolygonF hex;
      // Six vertices 60 degrees apart, starting at 90 degrees with radius 6.5 about (8, 8). The
      // sine is subtracted because the pixmap's y axis points down, which puts the first vertex at
      // the top.
      for (int i = 0; i < 6; ++i) {
        const double a = (90 + 60 * i) * 3.14159265358979 / 180;
        hex << QPointF(8 + 6.5 * std::cos(a), 8 - 6.5 * std::sin(a));
      }
      p.setBrush(QColor(255, 255, 255));
      p.drawPolygon(hex);
      break;
    }
    case TGlyph::Lighter:
      p.setBrush(QColor(255, 240, 160));
      p.drawEllipse(QPointF(8, 8), 4, 4);
      // Eight short rays at 45-degree steps, from radius 5.5 to 7.5, around the filled disc.
      for (int i = 0; i < 8; ++i) {
        const double a = i * 3.14159265358979 / 4;
        p.drawLine(QPointF(8 + 5.5 * std::cos(a), 8 + 5.5 * std::sin(a)),
                   QPointF(8 + 7.5 * std::cos(a), 8 + 7.5 * std::sin(a)));
      }
      break;
    case TGlyph::Darker:
      p.setBrush(QColor(70, 70, 90));
      p.drawEllipse(QPointF(8, 8), 6, 6);
      break;
    case TGlyph::Invert:
      p.setBrush(Qt::white);
      p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
      p.setBrush(Qt::black);
      // Qt gives pie angles in sixteenths of a degree. Starting at 90 degrees and spanning 180,
      // the pie paints the left half of the white disc black.
      p.drawPie(QRectF(1.5, 1.5, 13, 13), 90 * 16, 180 * 16);
      break;
    case TGlyph::Pipette:
      p.setPen(QPen(QColor(60, 60, 60), 2));
      p.drawLine(QPointF(3, 13), QPointF(10, 6));
      p.setBrush(QColor(60, 60, 60));
      p.drawEllipse(QPointF(11.5, 4.5), 2.5, 2.5);
      break;
    case TGlyph::Find:
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
      p.setPen(QPen(QColor(60, 60, 60), 2));
      p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
      break;
    case TGlyph::Copy:
      p.setBrush(Qt::white);
      p.drawRect(QRectF(2.5, 2.5, 8, 9));
      p.drawRect(QRectF(5.5, 5.5, 8, 9));
      break;
  }
  return QIcon(pixmap);
}

// The button gets parent as its Qt parent, which owns and deletes it. The geometry is absolute
// within that parent.
QToolButton* ToolButton(QWidget* parent, const char* name, TGlyph glyph, QRect geometry) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QLatin1String(name));
  b->setIcon(Glyph(glyph));
  b->setAutoRaise(true);
  b->setGeometry(geometry);
  return b;
}

struct TCaption {
  const char* ru;
  const char* en;
};

// clang-format off
constexpr TCaption kFormCaption      = {"Цвет", "Color"};
constexpr TCaption kOK               = {"ОК", "OK"};
constexpr TCaption kCancel           = {"Отмена", "Cancel"};
constexpr TCaption kNewColor         = {"Новый", "New"};
constexpr TCaption kCurrentColor     = {"Текущий", "Current"};
constexpr TCaption kHexaReset        = {"Сбросить Hexa-палитру", "Reset Hexa-Palette"};
constexpr TCaption kLighter          = {"Светлее", "Lighter"};
constexpr TCaption kDarker           = {"Темнее", "Darker"};
constexpr TCaption kInvers           = {"Инвертировать", "Invers"};
constexpr TCaption kPipetka          = {"Пипетка", "Pipette"};
constexpr TCaption kFindColorName    = {"Найти ближайший цвет к текущему", "Search the closest color to the current one"};
constexpr TCaption kCopy             = {"Скопировать в буфер", "Copy to clipboard"};
constexpr TCaption kResultFormat     = {"Результат:", "Result:"};
// clang-format on

QString Caption(const TCaption& c, int language) { return QString::fromUtf8(language == 0 ? c.ru : c.en); }

// Returns two upper-case hex digits, zero-padded: 10 gives "0A" and 255 gives "FF".
QString Hex2(int v) { return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper(); }

}  // namespace

TColorPick::TColorPick(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TColorPick"));
  QFont font = this->font();
  font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans")});
  setFont(font);
  // The size is fixed because every child below is placed at absolute coordinates.
  setFixedSize(580, 359);

  pcScheme_ = new QTabWidget(this);
  pcScheme_->setObjectName(QStringLiteral("pcScheme"));
  pcScheme_->setGeometry(6, 6, 301, 298);
  // The pages are created without a parent; addTab reparents them into the tab widget. Tab 0 is
  // the hexagon page, and both eventFilter and sbHexaReset rely on that index.
  auto* tsHexaColor = new QWidget;
  tsHexaColor->setObjectName(QStringLiteral("tsHexaColor"));
  auto* tsHSLColor = new QWidget;
  tsHSLColor->setObjectName(QStringLiteral("tsHSLColor"));
  auto* tsHSVColor = new QWidget;
  tsHSVColor->setObjectName(QStringLiteral("tsHSVColor"));
  pcScheme_->addTab(tsHexaColor, QStringLiteral("Hexa Color"));
  pcScheme_->addTab(tsHSLColor, QStringLiteral("HSL Color"));
  pcScheme_->addTab(tsHSVColor, QStringLiteral("HSB Color"));

  // the hexagon takes the page's full height whenever the page gets its size
  tsHexaColor->installEventFilter(this);
  hexa_ = new THexaColorPicker(tsHexaColor);
  hexa_->setObjectName(QStringLiteral("HexaColorPicker"));
  hexa_->setHintFormat("RGB(%r, %g, %b)\rHex: %hex");
  hs_ = new THSColorPicker(tsHSLColor);
  hs_->setObjectName(QStringLiteral("HSColorPicker"));
  hs_->setHintFormat("H: %h S: %hslS\rHex: %hex");
  // the sliders get one pixel per step: 255 steps plus the 12 their mapping keeps free, so
  // that the mouse reaches every luminance and value; the square lines up with their track
  hs_->setGeometry(4, 6, 255, 255);
  l_ = new TLColorPicker(tsHSLColor);
  l_->setObjectName(QStringLiteral("LColorPicker"));
  l_->setHintFormat("Luminance: %value");
  l_->setGeometry(264, 0, 22, 267);
  hsv_ = new THSVColorPicker(tsHSVColor);
  hsv_->setObjectName(QStringLiteral("HSVColorPicker"));
  hsv_->setHintFormat(
      "Hex #%hex\n\rRGB[%r, %g, %b]\n\rHSL[%hslH, %hslS, %hslL]\n\rHSV[%hsvH, %hsvS, %hsvV]\n\rCMYK[%c, %m, "
      "%y, "
      "%k]\n\rL*a*b*[%cieL, %cieA, %cieB]\n\rXYZ[%cieX, %cieY, %cieZ]");
  hsv_->setGeometry(4, 6, 255, 255);
  v_ = new TVColorPicker(tsHSVColor);
  v_->setObjectName(QStringLiteral("VColorPicker"));
  v_->setHintFormat("Value: %value");
  v_->setGeometry(264, 0, 22, 267);

  pvNewColor_ = new TColorPreview(this);
  pvNewColor_->setObjectName(QStringLiteral("pvNewColor"));
  // The two previews sit side by side and read as one swatch, each hiding its inner side.
  pvNewColor_->setHideSide(TColorPreview::hsRightSide);
  pvNewColor_->setGeometry(315, 8, 74, 48);
  pvCurrentColor_ = new TColorPreview(this);
  pvCurrentColor_->setObjectName(QStringLiteral("pvCurrentColor"));
  pvCurrentColor_->setHideSide(TColorPreview::hsLeftSide);
  pvCurrentColor_->setGeometry(389, 8, 74, 48);
  lNewColor_ = new QLabel(this);
  lNewColor_->setObjectName(QStringLiteral("lNewColor"));
  lNewColor_->move(315, 58);
  lCurrentColor_ = new QLabel(this);
  lCurrentColor_->setObjectName(QStringLiteral("lCurrentColor"));
  lCurrentColor_->move(389, 58);

  bOK_ = new QPushButton(this);
  bOK_->setObjectName(QStringLiteral("bOK"));
  bOK_->setGeometry(476, 8, 96, 24);
  bOK_->setDefault(true);
  bOK_->setAutoDefault(true);
  bCancel_ = new QPushButton(this);
  bCancel_->setObjectName(QStringLiteral("bCancel"));
  bCancel_->setGeometry(476, 36, 96, 24);
  bCancel_->setAutoDefault(false);
  bWebSafe_ = new QPushButton(QStringLiteral("Web-Safe"), this);
  bWebSafe_->setObjectName(QStringLiteral("bWebSafe"));
  bWebSafe_->setGeometry(476, 64, 96, 24);
  bWebSafe_->setAutoDefault(false);

  const int toolY = 78;
  sbHexaReset_ = ToolButton(this, "sbHexaReset", TGlyph::HexaReset, QRect(315, toolY, 22, 22));
  sbLighter_ = ToolButton(this, "sbLighter", TGlyph::Lighter, QRect(339, toolY, 22, 22));
  sbDarker_ = ToolButton(this, "sbDarker", TGlyph::Darker, QRect(363, toolY, 22, 22));
  sbInvers_ = ToolButton(this, "sbInvers", TGlyph::Invert, QRect(387, toolY, 22, 22));
  sbPipetka_ = ToolButton(this, "sbPipetka", TGlyph::Pipette, QRect(411, toolY, 22, 22));
  // The eyedropper works by dragging from this button. Its press, move and release events reach
  // eventFilter.
  sbPipetka_->installEventFilter(this);

  // HSL, HSB, L*a*b* and LCh in four columns, CMYK in the rightmost one
  fields_ = new ColorValueFields(this);
  // Every field is 22 high; w defaults to 40.
  auto place = [&](TFieldId id, int x, int y, int w = 40) { fields_->field(id)->setGeometry(x, y, w, 22); };
  const TFieldId columns[4][3] = {{TFieldId::elH, TFieldId::elS, TFieldId::elL},
                                  {TFieldId::elH_, TFieldId::elS_, TFieldId::elB_},
                                  {TFieldId::elCIEL, TFieldId::elCIEa, TFieldId::elCIEb},
                                  {TFieldId::elLabL, TFieldId::elLabC, TFieldId::elLabH}};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 3; ++r) place(columns[c][r], 315 + 46 * c, 108 + 26 * r);
  const TFieldId cmyk[4] = {TFieldId::elC, TFieldId::elM, TFieldId::elY, TFieldId::elK};
  // CMYK stacks in the rightmost column at x 532, from y 108 to y 186.
  for (int r = 0; r < 4; ++r) place(cmyk[r], 532, 108 + 26 * r);
  const char* trackNames[3] = {"tbR", "tbG", "tbB"};
  const TFieldId rgb[3] = {TFieldId::eR, TFieldId::eG, TFieldId::eB};
  for (int i = 0; i < 3; ++i) {
    tb_[i] = new QSlider(Qt::Horizontal, this);
    tb_[i]->setObjectName(QLatin1String(trackNames[i]));
    tb_[i]->setRange(0, 255);
    tb_[i]->setPageStep(15);
    tb_[i]->setGeometry(315, 190 + 26 * i, 124, 22);
    place(rgb[i], 445, 190 + 26 * i);
    connect(tb_[i], &QSlider::valueChanged, this, [this] {
      guarded(gTrackBars, [&] { setSwatch(RGB(tb_[0]->value(), tb_[1]->value(), tb_[2]->value())); });
    });
  }
  place(TFieldId::elHex, 315, 270, 106);

  auto* bottom = new QFrame(this);
  bottom->setGeometry(0, 315, 580, 44);
  auto* line = new QFrame(bottom);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setGeometry(0, 0, 580, 2);
  cbNamedColors_ = new NamedColorBox(bottom);
  cbNamedColors_->setGeometry(6, 10, 190, 24);
  sbFindColorName_ = ToolButton(bottom, "sbFindColorName", TGlyph::Find, QRect(200, 11, 22, 22));
  // RUS and ENG share one place. The visible one names the list's current language, and a click
  // switches the list to the other.
  sbNamedColorRUS_ = new QToolButton(bottom);
  sbNamedColorRUS_->setObjectName(QStringLiteral("sbNamedColorRUS"));
  sbNamedColorRUS_->setText(QStringLiteral("RUS"));
  sbNamedColorRUS_->setGeometry(226, 11, 36, 22);
  sbNamedColorENG_ = new QToolButton(bottom);
  sbNamedColorENG_->setObjectName(QStringLiteral("sbNamedColorENG"));
  sbNamedColorENG_->setText(QStringLiteral("ENG"));
  sbNamedColorENG_->setGeometry(226, 11, 36, 22);
  lResultFormat_ = new QLabel(bottom);
  lResultFormat_->setObjectName(QStringLiteral("lResultFormat"));
  cbColorResult_ = new QComboBox(bottom);
  cbColorResult_->setObjectName(QStringLiteral("cbColorResult"));
  cbColorResult_->addItems({QStringLiteral("RGB"), QStringLiteral("Dec"), QStringLiteral("Hex"),
                            QStringLiteral("C++"), QStringLiteral("Pascal")});
  cbColorResult_->setGeometry(356, 10, 72, 24);
  eColorResult_ = new QLineEdit(bottom);
  eColorResult_->setObjectName(QStringLiteral("eColorResult"));
  // Read-only; updateResultText writes it from the new colour and the chosen format.
  eColorResult_->setReadOnly(true);
  eColorResult_->setGeometry(432, 10, 114, 24);
  sbCopy_ = ToolButton(bottom, "sbCopy", TGlyph::Copy, QRect(550, 11, 22, 22));

  // every input path ends at the new swatch; its change refreshes the rest
  connect(pvNewColor_, &TColorPreview::colorChanged, this, &TColorPick::pvNewColorChange);
  connect(fields_, &ColorValueFields::colourEdited, this, [this](Colour c, TFieldGroup group) {
    // kOf maps TFieldGroup order (RGB, HSL, HSB, Lab, LCh, CMYK, Hex) to the form's flags. Holding
    // the edited group's flag while the swatch changes makes the refresh skip that group, so the
    // text being typed is not rewritten.
    static constexpr TGroup kOf[] = {gRGB, gHSL, gHSB, gLab, gLCh, gCMYK, gHex};
    guarded(kOf[static_cast<int>(group)], [&] { setSwatch(c); });
  });
  connect(hexa_, &THexaColorPicker::changed, this,
          [this] { guarded(gHexa, [&] { setSwatch(hexa_->selectedColor()); }); });
  // Only the user's picks on the square count: it also reports every repaint, which would
  // put its own colour back over a luminance just chosen on the slider.
  connect(hs_, &THSColorPicker::picked, this, [this] {
    guarded(gHS, [&] {
      // a pick sets hue and saturation; the slider takes the pick's luminance too, so that
      // slider and swatch agree
      l_->setSelectedColor(hs_->selectedColor());
      setSwatch(hs_->selectedColor());
    });
  });
  // The square keeps its hue and saturation: taken back from a black, white or rounded dark
  // colour they would be lost or drift.
  connect(l_, &TTrackBarPicker::changed, this,
          [this] { guarded(gHS, [&] { setSwatch(l_->selectedColor()); }); });
  connect(hsv_, &TCustomPicker::changed, this, [this] {
    guarded(gHSV, [&] {
      // The value slider takes the square's hue and saturation so its track matches. The swatch is
      // left alone while the square reports kColourNone.
      v_->setHue(hsv_->hue());
      v_->setSaturation(hsv_->saturation());
      if (hsv_->selectedColor() != kColourNone) setSwatch(hsv_->selectedColor());
    });
  });
  connect(v_, &TTrackBarPicker::changed, this, [this] {
    guarded(gHSV, [&] {
      // Feeds the new value back to the square so it agrees with the slider. This runs under gHSV,
      // so the square's own changed signal is ignored.
      hsv_->setValue(v_->value());
      setSwatch(v_->selectedColor());
    });
  });
  connect(sbLighter_, &QToolButton::clicked, this, [this] { setSwatch(Lighter(newColour())); });
  connect(sbDarker_, &QToolButton::clicked, this, [this] { setSwatch(Darker(newColour())); });
  connect(sbInvers_, &QToolButton::clicked, this, [this] { setSwatch(Inverted(newColour())); });
  connect(bWebSafe_, &QPushButton::clicked, this, [this] { setSwatch(WebSafeButton(newColour())); });
  connect(sbHexaReset_, &QToolButton::clicked, this, [this] {
    // The reset acts on the hexagon, so its tab is brought forward first if another page is
    // current.
    if (pcScheme_->currentIndex() != 0) pcScheme_->setCurrentIndex(0);
    hexa_->setIntensity(100);
  });
  connect(sbCopy_, &QToolButton::clicked, this,
          [this] { QGuiApplication::clipboard()->setText(eColorResult_->text()); });
  // activated fires only on a user's choice. setResultFormat therefore refreshes the text itself
  // after setCurrentIndex.
  connect(cbColorResult_, &QComboBox::activated, this, [this] { updateResultText(); });
  connect(cbNamedColors_, &QComboBox::activated, this,
          [this] { setSwatch(cbNamedColors_->selectedColour()); });
  // The RUS button switches the list to English (1); the ENG button switches it back to Russian
  // (0).
  connect(sbNamedColorRUS_, &QToolButton::clicked, this, [this] { namedLanguageSwitch(1); });
  connect(sbNamedColorENG_, &QToolButton::clicked, this, [this] { namedLanguageSwitch(0); });
  connect(sbFindColorName_, &QToolButton::clicked, this, [this] {
    // The swatch changes only when selectNearest reports a new selection.
    if (cbNamedColors_->selectNearest(newColour())) setSwatch(cbNamedColors_->selectedColour());
  });
  connect(bOK_, &QPushButton::clicked, this, &QDialog::accept);
  connect(bCancel_, &QPushButton::clicked, this, &QDialog::reject);
}

template <typename F>
void TColorPick::guarded(TGroup group, F f) {
  // A group already being updated returns at once. The flag is held for the whole of f, which
  // covers everything f triggers synchronously.
  if (flags_[group]) return;
  flags_[group] = true;
  f();
  flags_[group] = false;
}

void TColorPick::applyLanguage(int language) {
  // From here on, any non-zero language is English (1), matching Caption and the named-colour
  // tables.
  language = language == 0 ? 0 : 1;
  setWindowTitle(Caption(kFormCaption, language));
  bOK_->setText(Caption(kOK, language));
  bCancel_->setText(Caption(kCancel, language));
  lNewColor_->setText(Caption(kNewColor, language));
  // Each label is sized to its text so that showEvent can centre it.
  lNewColor_->adjustSize();
  lCurrentColor_->setText(Caption(kCurrentColor, language));
  lCurrentColor_->adjustSize();
  sbHexaReset_->setToolTip(Caption(kHexaReset, language));
  sbLighter_->setToolTip(Caption(kLighter, language));
  sbDarker_->setToolTip(Caption(kDarker, language));
  sbInvers_->setToolTip(Caption(kInvers, language));
  sbPipetka_->setToolTip(Caption(kPipetka, language));
  sbFindColorName_->setToolTip(Caption(kFindColorName, language));
  sbCopy_->setToolTip(Caption(kCopy, language));
  lResultFormat_->setText(Caption(kResultFormat, language));
  lResultFormat_->adjustSize();
  // The list is filled without keeping a selection. The RUS toggle shows only with the Russian
  // interface; with English, both toggles stay hidden.
  cbNamedColors_->fill(language, false);
  sbNamedColorRUS_->setVisible(language == 0);
  sbNamedColorENG_->setVisible(false);
}

void TColorPick::namedLanguageSwitch(int language) {
  // Refilling with keep follows the selected row to its partner. The swatch is set only if the
  // selected colour differs afterwards, for example when nothing was selected and row 0 is chosen.
  const Colour before = cbNamedColors_->selectedColour();
  cbNamedColors_->fill(language, true);
  if (cbNamedColors_->selectedColour() != before) setSwatch(cbNamedColors_->selectedColour());
  sbNamedColorENG_->setVisible(language == 1);
  sbNamedColorRUS_->setVisible(language == 0);
}

void TColorPick::setStartColour(Colour c) {
  pvCurrentColor_->setColor(c);
  pvNewColor_->setColor(c);
  // the swatch reports only a real change: the groups are filled here in any case
  pvNewColorChange();
}

// Every reader of the new colour goes through here, so a system colour in the preview is resolved
// before use.
Colour TColorPick::newColour() const { return ResolveSystemColour(pvNewColor_->color()); }

void TColorPick::setSwatch(Colour c) { pvNewColor_->setColor(c); }

void TColorPick::pvNewColorChange() {
  const Colour c = newColour();
  // The refresh order is pickers, value-field groups, sliders, hex field, then result text. A
  // group is skipped while its flag is held. This leaves the source of the change untouched, and
  // during an eyedropper drag it also leaves the three picker groups alone.
  guarded(gHexa, [&] { hexa_->setSelectedColor(c); });
  guarded(gHS, [&] {
    hs_->setSelectedColor(c);
    l_->setSelectedColor(c);
  });
  guarded(gHSV, [&] {
    hsv_->setSelectedColor(c);
    v_->setSelectedColor(c);
  });
  static constexpr std::pair<TGroup, TFieldGroup> kFieldGroups[] = {
      {gHSL, TFieldGroup::HSL}, {gHSB, TFieldGroup::HSB},   {gLab, TFieldGroup::Lab},
      {gLCh, TFieldGroup::LCh}, {gCMYK, TFieldGroup::CMYK}, {gRGB, TFieldGroup::RGB}};
  // Covers every value-field group but Hex, each under its own flag, so an edit in one group
  // rewrites only the others.
  for (auto [flag, group] : kFieldGroups) guarded(flag, [&] { fields_->showColour(group, c); });
  // Setting each slider emits valueChanged. With gTrackBars held its handler returns, so no slider
  // builds a colour from the other two sliders' old values.
  guarded(gTrackBars, [&] {
    tb_[0]->setValue(GetRValue(c));
    tb_[1]->setValue(GetGValue(c));
    tb_[2]->setValue(GetBValue(c));
  });
  guarded(gHex, [&] { fields_->showColour(TFieldGroup::Hex, c); });
  updateResultText();
}

void TColorPick::setResultFormat(int format) {
  // Formats outside 0..4 open as Hex: 7, for example, selects index 2.
  cbColorResult_->setCurrentIndex(format >= 0 && format <= 4 ? format : 2);
  updateResultText();
}

int TColorPick::resultFormat() const { return cbColorResult_->currentIndex(); }

QString TColorPick::resultText() const { return eColorResult_->text(); }

// For red 255, green 128 and blue 0, format 0 gives "255,128,0", 3 gives "0xFF8000" and 4 gives
// "$0080FF" with blue first. Format 2, like any other value, gives "#FF8000". Format 1 gives the
// resolved Colour's decimal integer.
QString TColorPick::FormatResult(Colour c, int format) {
  c = ResolveSystemColour(c);
  const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  switch (format) {
    case 0:
      return QStringLiteral("%1,%2,%3").arg(r).arg(g).arg(b);
    case 1:
      return QString::number(c);
    case 3:
      return QStringLiteral("0x") + Hex2(r) + Hex2(g) + Hex2(b);
    case 4:
      return QStringLiteral("$") + Hex2(b) + Hex2(g) + Hex2(r);
    default:
      return QStringLiteral("#") + Hex2(r) + Hex2(g) + Hex2(b);
  }
}

void TColorPick::updateResultText() { eColorResult_->setText(FormatResult(newColour(), resultFormat())); }

Colour TColorPick::Lighter(Colour c) {
  // Moves each channel 5 % of the way to 255: 55 becomes 55 + 200 * 5 / 100 = 65.
  auto up = [](int v) { return v + MulDiv(255 - v, 5, 100); };
  return RGB(up(GetRValue(c)), up(GetGValue(c)), up(GetBValue(c)));
}

Colour TColorPick::Darker(Colour c) {
  // Takes 5 % off each channel: 200 becomes 190.
  auto down = [](int v) { return v - MulDiv(v, 5, 100); };
  return RGB(down(GetRValue(c)), down(GetGValue(c)), down(GetBValue(c)));
}

// Drops the bits above the 24 colour bits, then flips every channel: 0x123456 gives 0xEDCBA9.
Colour TColorPick::Inverted(Colour c) { return (c & 0xFFFFFF) ^ 0xFFFFFF; }

Colour TColorPick::WebSafeButton(Colour c) {
  // Snaps each channel to a multiple of 51 in bands of 48: 0..47 gives 0, 48..95 gives 51, 100
  // gives 102, and 240..255 gives 255.
  auto snap = [](int v) { return v / 48 * 51; };
  return RGB(snap(GetRValue(c)), snap(GetGValue(c)), snap(GetBValue(c)));
}

void TColorPick::showEvent(QShowEvent* event) {
  // Centres each caption under its preview and puts the result label 7 pixels left of its combo,
  // vertically centred. This runs at show time, after applyLanguage has sized the labels to their
  // text.
  lNewColor_->move(pvNewColor_->x() + (pvNewColor_->width() - lNewColor_->width()) / 2, lNewColor_->y());
  lCurrentColor_->move(pvCurrentColor_->x() + (pvCurrentColor_->width() - lCurrentColor_->width()) / 2,
                       lCurrentColor_->y());
  lResultFormat_->move(cbColorResult_->x() - 7 - lResultFormat_->width(),
                       cbColorResult_->y() + (cbColorResult_->height() - lResultFormat_->height()) / 2);
  QDialog::showEvent(event);
}

QImage TColorPick::grabScreenPixel(const QPoint& global) const {
  QScreen* screen = QGuiApplication::screenAt(global);
  if (!screen) return {};
  // grabWindow takes screen-local coordinates, so the global point is offset by the screen's
  // origin. With no screen at that point the result is a null image.
  const QPoint local = global - screen->geometry().topLeft();
  return screen->grabWindow(0, local.x(), local.y(), 1, 1).toImage();
}

void TColorPick::pipetteMove(const QMouseEvent& event) {
  QImage pixel = grabScreenPixel(event.globalPosition().toPoint());
  if (pixel.isNull() || pixel.width() < 1) {
    // A platform that keeps the screen's pixels to itself does not say where the other windows
    // are either: global positions would find the wrong window or the wrong place in it. The
    // dialog's own pixels are found from the button's local position alone.
    const QPoint inDialog = sbPipetka_->mapTo(this, event.position().toPoint());
    if (rect().contains(inDialog)) pixel = grab(QRect(inDialog, QSize(1, 1))).toImage();
  }
  if (pixel.isNull() || pixel.width() < 1) return;  // nothing readable: the colour stays
  // The only pixel of the 1x1 image becomes the new swatch.
  setSwatch(FromQColor(QColor(pixel.pixel(0, 0))));
}

// A dialog closed while the eyedropper is held (Escape, the window's close) never sees the
// release; the application's cursor must not stay the eyedropper's.
void TColorPick::hideEvent(QHideEvent* event) {
  if (flags_[gPipette]) {
    // The picker flags were raised with the drag, so they are dropped here too; otherwise the
    // pickers would no longer follow the swatch.
    flags_[gPipette] = flags_[gHexa] = flags_[gHS] = flags_[gHSV] = false;
    QApplication::restoreOverrideCursor();
  }
  QDialog::hideEvent(event);
}

bool TColorPick::eventFilter(QObject* watched, QEvent* event) {
  // The hexagon keeps a 249:257 width-to-height ratio and is centred across the page: a 257-high
  // page gives a 249-wide hexagon.
  if (event->type() == QEvent::Resize && watched == pcScheme_->widget(0)) {
    const QSize page = static_cast<QResizeEvent*>(event)->size();
    const int w = static_cast<int>(std::nearbyint(page.height() * 249.0 / 257));
    hexa_->setGeometry(static_cast<int>((static_cast<long long>(page.width()) - w) / 2), 0, w, page.height());
  }
  if (watched == sbPipetka_) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
          // the pickers wait until the drag ends; every other group follows the pixel
          flags_[gHexa] = flags_[gHS] = flags_[gHSV] = flags_[gPipette] = true;
          // The cursor override applies to the whole application; both the release below and
          // hideEvent restore it.
          QApplication::setOverrideCursor(Qt::PointingHandCursor);
        }
        break;
      case QEvent::MouseMove:
        if (flags_[gPipette]) pipetteMove(*static_cast<QMouseEvent*>(event));
        break;
      case QEvent::MouseButtonRelease:
        if (flags_[gPipette] && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
          flags_[gPipette] = false;
          QApplication::restoreOverrideCursor();
          flags_[gHexa] = flags_[gHS] = flags_[gHSV] = false;
          // After the drag, the pickers catch up with the final colour in one refresh.
          pvNewColorChange();
        }
        break;
      default:
        break;
    }
  }
  // Events are not consumed, so the button and the page still handle them as usual.
  return QDialog::eventFilter(watched, event);
}

}  // namespace tv::colour
