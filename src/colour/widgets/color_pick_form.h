#pragma once
// The colour dialog's form: three picker pages, the new and current swatches, the twenty
// value fields with the RGB track bars, one-click operations, the eyedropper, named colours
// and the result text. The new swatch holds the colour being edited; every input path sets
// it, and its change refreshes every display group except the one the change came from.

#include <QDialog>

#include <array>

#include "colour/colour.h"
#include "colour/value_fields.h"

class QComboBox;
class QImage;
class QMouseEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class QToolButton;

namespace tv::colour {

class ColorValueFields;
class NamedColorBox;
class TColorPreview;
class THexaColorPicker;
class THSColorPicker;
class THSVColorPicker;
class TLColorPicker;
class TVColorPicker;

class TColorPick : public QDialog {
  Q_OBJECT

 public:
  // The display groups, each with the flag that marks it as the origin of the current change.
  enum TGroup {
    gHexa,
    gHS,
    gHSV,
    gHSL,
    gHSB,
    gLab,
    gLCh,
    gCMYK,
    gRGB,
    gTrackBars,
    gHex,
    gPipette,
    kGroupCount
  };

  explicit TColorPick(QWidget* parent = nullptr);

  // Captions, named-colour list and language buttons for the language (0 Russian, else English).
  void applyLanguage(int language);
  // Both swatches show the colour and every group is filled from it.
  void setStartColour(Colour c);
  Colour newColour() const;
  // 0..4; other values select "Hex".
  void setResultFormat(int format);
  int resultFormat() const;
  QString resultText() const;
  static QString FormatResult(Colour c, int format);

  // The one-click operations on a colour.
  static Colour Lighter(Colour c);
  static Colour Darker(Colour c);
  static Colour Inverted(Colour c);
  static Colour WebSafeButton(Colour c);

  THexaColorPicker* hexaPicker() const { return hexa_; }
  THSColorPicker* hsPicker() const { return hs_; }
  TLColorPicker* lPicker() const { return l_; }
  THSVColorPicker* hsvPicker() const { return hsv_; }
  TVColorPicker* vPicker() const { return v_; }
  ColorValueFields* fields() const { return fields_; }

 protected:
  // One pixel of the screen at a global position; a null image where the platform does not
  // hand out the screen's pixels (Wayland).
  virtual QImage grabScreenPixel(const QPoint& global) const;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void pvNewColorChange();
  void setSwatch(Colour c);
  // Runs `f` with the group's flag set, unless it is set already.
  template <typename F>
  void guarded(TGroup group, F f);
  void updateResultText();
  void pipetteMove(const QMouseEvent& event);
  void namedLanguageSwitch(int language);

  std::array<bool, kGroupCount> flags_{};
  QTabWidget* pcScheme_ = nullptr;
  THexaColorPicker* hexa_ = nullptr;
  THSColorPicker* hs_ = nullptr;
  TLColorPicker* l_ = nullptr;
  THSVColorPicker* hsv_ = nullptr;
  TVColorPicker* v_ = nullptr;
  TColorPreview* pvNewColor_ = nullptr;
  TColorPreview* pvCurrentColor_ = nullptr;
  QLabel* lNewColor_ = nullptr;
  QLabel* lCurrentColor_ = nullptr;
  ColorValueFields* fields_ = nullptr;
  std::array<QSlider*, 3> tb_{};
  QToolButton* sbHexaReset_ = nullptr;
  QToolButton* sbLighter_ = nullptr;
  QToolButton* sbDarker_ = nullptr;
  QToolButton* sbInvers_ = nullptr;
  QToolButton* sbPipetka_ = nullptr;
  QPushButton* bWebSafe_ = nullptr;
  QPushButton* bOK_ = nullptr;
  QPushButton* bCancel_ = nullptr;
  NamedColorBox* cbNamedColors_ = nullptr;
  QToolButton* sbFindColorName_ = nullptr;
  QToolButton* sbNamedColorRUS_ = nullptr;
  QToolButton* sbNamedColorENG_ = nullptr;
  QLabel* lResultFormat_ = nullptr;
  QComboBox* cbColorResult_ = nullptr;
  QLineEdit* eColorResult_ = nullptr;
  QToolButton* sbCopy_ = nullptr;
};

}  // namespace tv::colour
