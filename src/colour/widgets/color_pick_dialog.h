#pragma once
// The colour dialog as callers use it: create, set Color, Execute with the language index,
// read Color when it returns true. The last colour and result format carry over from one
// dialog to the next within a run (not saved).
//
//   tv::colour::TColorPickDialog dialog;
//   dialog.Color = current;             // 0x00BBGGRR
//   if (dialog.Execute(language, this)) current = dialog.Color;

#include <functional>

#include "colour/colour.h"

class QDialog;
class QWidget;

namespace tv::colour {

class TColorPickDialog {
 public:
  TColorPickDialog();
  ~TColorPickDialog();
  TColorPickDialog(const TColorPickDialog&) = delete;
  TColorPickDialog& operator=(const TColorPickDialog&) = delete;

  // In: the colour to start from; out: the chosen colour. A system colour (negative) is
  // resolved and the bits above the 24 colour bits are dropped before the dialog shows it.
  Colour Color;
  // 0 "RGB", 1 "Dec", 2 "Hex", 3 "C++", 4 "Pascal"; anything else opens as "Hex".
  int ResultFormat;
  // Runs the form modally and returns its result; exec() when empty. The program passes the
  // runner all its boxes and dialogs share.
  std::function<int(QDialog&)> Run;

  // Shows the dialog modally over `parent` (the active window when null), centred on it;
  // language 0 Russian, any other English. True when the user pressed OK.
  bool Execute(int language, QWidget* parent = nullptr);

  // The carried-over values, for tests.
  static Colour LastColor();
  static int LastResultFormat();
};

}  // namespace tv::colour
