#include "colour/widgets/color_pick_dialog.h"

#include <QApplication>

#include "colour/widgets/color_pick_form.h"

namespace tv::colour {

namespace {

// Carried from one dialog to the next for the whole run.
Colour gLastColor = 0x00FF00FF;
int gLastResultFormat = 2;

}  // namespace

TColorPickDialog::TColorPickDialog() : Color(gLastColor), ResultFormat(gLastResultFormat) {}

TColorPickDialog::~TColorPickDialog() {
  // also after a cancelled dialog: whatever the caller last stored is remembered
  gLastColor = Color;
  gLastResultFormat = ResultFormat;
}

Colour TColorPickDialog::LastColor() { return gLastColor; }
int TColorPickDialog::LastResultFormat() { return gLastResultFormat; }

bool TColorPickDialog::Execute(int language, QWidget* parent) {
  // a colour from a hand-edited settings file may carry a system colour or stray high bits
  const Colour start = ResolveSystemColour(Color) & 0xFFFFFF;
  // over the active window by default, so that it opens centred on the program
  TColorPick form(parent ? parent : QApplication::activeWindow());
  form.applyLanguage(language);
  form.setStartColour(start);
  form.setResultFormat(ResultFormat);
  if ((Run ? Run(form) : form.exec()) != QDialog::Accepted) return false;
  Color = form.newColour();
  ResultFormat = form.resultFormat();
  return true;
}

}  // namespace tv::colour
