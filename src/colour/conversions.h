#pragma once
// Colour models: hex text, web-safe snapping, CMYK, CIE XYZ / L*a*b* / LCh, HSL, integer HSV,
// pixel packing and mixing. Pure functions of their arguments. Every function that takes a
// Colour, except MixColors, throws ColourRangeError for a negative (system) colour; a computed
// channel outside 0..255 throws ColourRangeError as well.

#include <cstdint>
#include <string>

#include "colour/colour.h"

namespace tv::colour {

// Scales of every integer HSL value; nothing ever changes them.
inline constexpr int HueRange = 360;
inline constexpr int SaturationRange = 255;
inline constexpr int LuminanceRange = 255;

// 0x00RRGGBB: one pixel of a 32-bit scan line (OR it with 0xFF000000 for an opaque QImage).
using Pixel = std::uint32_t;

// Bytes in scan-line order.
struct TRGBTriple {
  std::uint8_t rgbtBlue = 0;
  std::uint8_t rgbtGreen = 0;
  std::uint8_t rgbtRed = 0;
  friend bool operator==(const TRGBTriple&, const TRGBTriple&) = default;
};

struct TCmyk {
  int c = 0, m = 0, y = 0, k = 0;
  friend bool operator==(const TCmyk&, const TCmyk&) = default;
};
struct TXyz {
  double x = 0, y = 0, z = 0;
};
struct TLab {
  double l = 0, a = 0, b = 0;
};
struct TLch {
  double l = 0, c = 0, h = 0;
};
struct THsl {
  int h = 0, s = 0, l = 0;
  friend bool operator==(const THsl&, const THsl&) = default;
};
struct THsv {
  int h = 0, s = 0, v = 0;
  friend bool operator==(const THsv&, const THsv&) = default;
};

// Six upper-case hex digits, red, green, blue.
std::string ColorToHex(Colour c);
// Each channel snapped to the nearest of 0, 51, 102, 153, 204, 255 (ties go up).
Colour GetWebSafe(Colour c);

Colour CMYKToColor(int c, int m, int y, int k);
TCmyk ColorToCMYK(Colour c);
int GetCValue(Colour c);
int GetMValue(Colour c);
int GetYValue(Colour c);
int GetKValue(Colour c);

TXyz ColorToXYZ(Colour c);
TLab XYZToLab(double x, double y, double z);
TLab ColorToLab(Colour c);
TXyz LabToXYZ(double l, double a, double b);
Colour XYZToColor(double x, double y, double z);
Colour LabToColor(double l, double a, double b);
TLch LabToLCh(double l, double a, double b);
TLab LChToLab(double l, double c, double h);
TLch ColorToLCh(Colour c);
Colour LChToColor(double l, double c, double h);
double GetCIEXValue(Colour c);
double GetCIEYValue(Colour c);
double GetCIEZValue(Colour c);
double GetCIELValue(Colour c);
double GetCIEAValue(Colour c);
double GetCIEBValue(Colour c);
double GetCIECValue(Colour c);
double GetCIEHValue(Colour c);

// h, s, l as fractions 0..1.
Colour HSLToColor(double h, double s, double l);
// h, s, l in HueRange, SaturationRange, LuminanceRange; s and l are clamped, h is not.
Colour HSLRangeToColor(int h, int s, int l);
THsl ColorToHSLRange(Colour c);
int GetHValue(Colour c);
int GetSValue(Colour c);
int GetLValue(Colour c);

THsv RGBToHSV(int r, int g, int b);
TRGBTriple HSVToTriple(int h, int s, int v);
Pixel HSVToPixel(int h, int s, int v);
Colour HSVToColor(int h, int s, int v);
int GetHSVHue(Colour c);
int GetHSVSaturation(Colour c);
int GetHSVValue(Colour c);

Pixel RGBToPixel(std::uint8_t r, std::uint8_t g, std::uint8_t b);
Pixel ColorToPixel(Colour c);
Colour TripleToColor(TRGBTriple t);

// weight < 100 is a percentage of a, otherwise tenths of a percent (1000 = all of a).
// Negative colours are resolved as system colours first.
Colour MixColors(Colour a, Colour b, int weight);

}  // namespace tv::colour
