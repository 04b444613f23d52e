/*
 * Converts the packed Colour to and from hex text, web-safe levels, CMYK, CIE XYZ, L*a*b* and LCh,
 * HSL, integer HSV and 0x00RRGGBB pixels, and mixes two colours. The CIE functions chain: a Colour
 * goes to XYZ, then to Lab, then to LCh, and each inverse runs the same steps backwards, so the
 * GetCIE… getters recompute the whole chain on every call. Floating-point results reach integers
 * only through RoundToInt or CheckedChannel, so a value that does not fit throws instead of
 * wrapping. The integer HSV path checks every product with Checked32.
 */
#include "colour/conversions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace tv::colour {
namespace {

// Expressions are evaluated in 80-bit extended precision (long double on x86-64), but every
// value a formula keeps in a variable or returns is a 64-bit double. Where a result lands on a
// .5 tie, that narrowing decides which integer it rounds to, so the variables below are double
// on purpose.
using Real = long double;
constexpr Real kPi = std::numbers::pi_v<long double>;

// Rounds ties to even through RoundToInt, then rejects anything outside one byte, so 255.5 becomes
// 256 and throws rather than wrapping to 0.
int CheckedChannel(long double v) {
  const int c = RoundToInt(v);
  if (c < 0 || c > 255) throw ColourRangeError("colour channel outside 0..255");
  return c;
}

// For channels computed in 64-bit integer arithmetic, where no rounding is needed.
void CheckChannel(std::int64_t c) {
  if (c < 0 || c > 255) throw ColourRangeError("colour channel outside 0..255");
}

// Throws when a 64-bit intermediate would not fit a 32-bit int.
std::int64_t Checked32(std::int64_t v) {
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    throw ColourOverflowError("integer overflow in colour arithmetic");
  return v;
}

// Integer division snaps each byte to a multiple of 51: 25 gives 50 / 51 = 0, 26 gives 51 / 51 *
// 51 = 51, 255 gives 280 / 51 = 5, so 255.
constexpr std::array<std::uint8_t, 256> MakeWebSafeTable() {
  std::array<std::uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>((i + 25) / 51 * 51);
  return t;
}
constexpr std::array<std::uint8_t, 256> kWebSafe = MakeWebSafeTable();

// The cube root above the threshold, a straight line below it, so that very dark values do not
// take a steep root.
double LabF(double t) {
  return static_cast<double>(t > 0.008856L ? std::pow(Real(t), 1.0L / 3.0L) : 7.787L * t + 0.138L);
}
// Inverse of LabF: the cube above the threshold, the inverted straight line below it.
double LabG(double f) { return static_cast<double>(f > 0.2069L ? Real(f) * f * f : (f - 0.138L) / 7.787L); }

// Applies the gamma curve to a linear value and clamps it to 0..1; the "not >=" test also sends a
// NaN to 0, so callers can scale by 255 without a range check.
double LinearToGamma(double v) {
  v = static_cast<double>(v > 0.00313L ? 1.055L * std::pow(Real(v), 1.0L / 2.4L) - 0.055L : 12.92L * v);
  if (!(v >= 0)) v = 0;
  if (v > 1) v = 1;
  return v;
}

// t is wrapped into 0..1 only once, so it must arrive within one turn of that range; the four
// branches are the rising, flat, falling and low parts of one channel's curve over the hue circle.
double HslChannel(double p, double q, double t) {
  if (t < 0)
    t = static_cast<double>(t + Real(1));
  else if (t > 1)
    t = static_cast<double>(t - Real(1));
  if (6 * Real(t) < 1) return static_cast<double>(p + (q - Real(p)) * 6 * t);
  if (2 * Real(t) < 1) return q;
  if (3 * Real(t) < 2) return static_cast<double>(p + (q - Real(p)) * (2.0L / 3.0L - t) * 6);
  return p;
}

// Zero saturation is grey: every channel is l × 255, so l = 0.5 gives 127.5, which rounds to even,
// 128.
Colour HslToColour(double h, double s, double l) {
  if (s == 0) {
    const int v = CheckedChannel(Real(l) * LuminanceRange);
    return RGB(v, v, v);
  }
  // q and p are the top and bottom of the channel curve; red and blue read it a third of a turn
  // ahead of and behind green.
  const double q = static_cast<double>(l > 0.5L ? l + Real(s) - Real(l) * s : l * (1 + Real(s)));
  const double p = static_cast<double>(2 * Real(l) - q);
  const int r = CheckedChannel(Real(HslChannel(p, q, static_cast<double>(h + 1.0L / 3.0L))) * 255);
  const int g = CheckedChannel(Real(HslChannel(p, q, h)) * 255);
  const int b = CheckedChannel(Real(HslChannel(p, q, static_cast<double>(h - 1.0L / 3.0L))) * 255);
  return RGB(r, g, b);
}

}  // namespace

// Writes red first although red is the low byte of Colour, so RGB(255, 128, 0) gives "FF8000".
std::string ColorToHex(Colour c) {
  CheckPlainColour(c);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(6, '0');
  const int channels[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
  for (int i = 0; i < 3; ++i) {
    text[2 * i] = kDigits[channels[i] >> 4];
    text[2 * i + 1] = kDigits[channels[i] & 0xF];
  }
  return text;
}

// Each channel indexes kWebSafe, so the result has only the six levels.
Colour GetWebSafe(Colour c) {
  CheckPlainColour(c);
  return RGB(kWebSafe[GetRValue(c)], kWebSafe[GetGValue(c)], kWebSafe[GetBValue(c)]);
}

// Inputs are percentages; c = 0, m = 100, y = 100, k = 0 gives RGB(255, 0, 0). Values outside
// 0..100 can push a channel outside 0..255, and CheckedChannel then throws.
Colour CMYKToColor(int c, int m, int y, int k) {
  const double kf = static_cast<double>(1 - k / Real(100));
  const int r = CheckedChannel((1 - c / Real(100)) * 255 * kf);
  const int g = CheckedChannel((1 - m / Real(100)) * 255 * kf);
  const int b = CheckedChannel((1 - y / Real(100)) * 255 * kf);
  return RGB(r, g, b);
}

// RGB(255, 0, 0) gives c = 0, m = 1, y = 1, k = 0, so the result is (0, 100, 100, 0).
TCmyk ColorToCMYK(Colour col) {
  CheckPlainColour(col);
  double c = static_cast<double>(1 - GetRValue(col) / Real(255));
  double m = static_cast<double>(1 - GetGValue(col) / Real(255));
  double y = static_cast<double>(1 - GetBValue(col) / Real(255));
  const double k = std::min({c, m, y});
  // Pure black makes 1 − k zero, so the three channels are set to 0 instead of dividing by zero.
  if (k == 1) {
    c = m = y = 0;
  } else {
    c = static_cast<double>((c - Real(k)) / (1 - Real(k)));
    m = static_cast<double>((m - Real(k)) / (1 - Real(k)));
    y = static_cast<double>((y - Real(k)) / (1 - Real(k)));
  }
  return {RoundToInt(Real(c) * 100), RoundToInt(Real(m) * 100), RoundToInt(Real(y) * 100),
          RoundToInt(Real(k) * 100)};
}

int GetCValue(Colour c) { return ColorToCMYK(c).c; }
int GetMValue(Colour c) { return ColorToCMYK(c).m; }
int GetYValue(Colour c) { return ColorToCMYK(c).y; }
int GetKValue(Colour c) { return ColorToCMYK(c).k; }

// Each channel is linearised and scaled to 0..100 before the matrix, so white gives Y close to
// 100.
TXyz ColorToXYZ(Colour c) {
  CheckPlainColour(c);
  auto linear = [](int channel) {
    double v = static_cast<double>(channel / Real(255));
    v = static_cast<double>(v > 0.04045L ? std::pow((v + 0.055L) / 1.055L, 2.4L) : v / 12.92L);
    return static_cast<double>(v * Real(100));
  };
  const Real r = linear(GetRValue(c)), g = linear(GetGValue(c)), b = linear(GetBValue(c));
  return {static_cast<double>(0.4124L * r + 0.3576L * g + 0.1805L * b),
          static_cast<double>(0.2126L * r + 0.7152L * g + 0.0722L * b),
          static_cast<double>(0.0193L * r + 0.1192L * g + 0.9505L * b)};
}

// The three inputs are divided by fixed reference values before LabF, and the results are clamped.
TLab XYZToLab(double x, double y, double z) {
  const double fx = LabF(static_cast<double>(x / 96.422L));
  const double fy = LabF(static_cast<double>(y / 100.0L));
  const double fz = LabF(static_cast<double>(z / 82.521L));
  double l = static_cast<double>(116 * Real(fy) - 16);
  double a = static_cast<double>(500 * (Real(fx) - fy));
  double b = static_cast<double>(200 * (Real(fy) - fz));
  // "not >=" sends a NaN to the bound as well
  if (l > 100) l = 100;
  // L is held to 0..100 and a, b to −128..127, so out-of-gamut input yields a bounded Lab triple.
  if (!(l >= 0)) l = 0;
  if (!(a >= -128)) a = -128;
  if (a > 127) a = 127;
  if (!(b >= -128)) b = -128;
  if (b > 127) b = 127;
  return {l, a, b};
}

TLab ColorToLab(Colour c) {
  const TXyz xyz = ColorToXYZ(c);
  return XYZToLab(xyz.x, xyz.y, xyz.z);
}

// Inverse of XYZToLab without its clamping; fy comes from L alone and a, b move fx and fz away
// from it.
TXyz LabToXYZ(double l, double a, double b) {
  const double fy = static_cast<double>((l + Real(16)) / 116);
  const double fx = static_cast<double>(fy + a / Real(500));
  const double fz = static_cast<double>(fy - b / Real(200));
  return {static_cast<double>(LabG(fx) * 96.422L), static_cast<double>(LabG(fy) * Real(100)),
          static_cast<double>(LabG(fz) * 82.521L)};
}

// No channel check is needed here: LinearToGamma already clamps to 0..1, so each scaled value lies
// in 0..255 before rounding.
Colour XYZToColor(double x, double y, double z) {
  const double xs = static_cast<double>(x / Real(100));
  const double ys = static_cast<double>(y / Real(100));
  const double zs = static_cast<double>(z / Real(100));
  const double r = static_cast<double>(3.2406L * xs - 1.5372L * ys - 0.49L * zs);
  const double g = static_cast<double>(-0.969L * xs + 1.8758L * ys + 0.0415L * zs);
  const double b = static_cast<double>(0.0557L * xs - 0.204L * ys + 1.057L * zs);
  return RGB(RoundToInt(Real(LinearToGamma(r)) * 255), RoundToInt(Real(LinearToGamma(g)) * 255),
             RoundToInt(Real(LinearToGamma(b)) * 255));
}

Colour LabToColor(double l, double a, double b) {
  const TXyz xyz = LabToXYZ(l, a, b);
  return XYZToColor(xyz.x, xyz.y, xyz.z);
}

TLch LabToLCh(double l, double a, double b) {
  double h = std::atan2(b, a);
  // atan2 gives −π..π; negative angles are mapped to 360 minus their size. An angle of exactly 0
  // takes the second branch, gives 360 and is then reset to 0 below.
  h = static_cast<double>(h > 0 ? h / kPi * 180 : 360 - std::fabs(Real(h)) / kPi * 180);
  // compared after narrowing: 360 minus a tiny angle is below 360 only in extended precision
  if (h >= 360) h = 0;
  // Chroma is the length of the (a, b) vector, taken in extended precision.
  const Real c = std::sqrt(Real(a) * a + Real(b) * b);
  return {l, static_cast<double>(c), static_cast<double>(h)};
}

// Degrees to radians, then the polar (c, h) back to the a and b axes.
TLab LChToLab(double l, double c, double h) {
  const double rad = static_cast<double>(h * kPi / 180);
  return {l, static_cast<double>(std::cos(Real(rad)) * c), static_cast<double>(std::sin(Real(rad)) * c)};
}

TLch ColorToLCh(Colour c) {
  const TLab lab = ColorToLab(c);
  return LabToLCh(lab.l, lab.a, lab.b);
}

Colour LChToColor(double l, double c, double h) {
  const TLab lab = LChToLab(l, c, h);
  return LabToColor(lab.l, lab.a, lab.b);
}

double GetCIEXValue(Colour c) { return ColorToXYZ(c).x; }
double GetCIEYValue(Colour c) { return ColorToXYZ(c).y; }
double GetCIEZValue(Colour c) { return ColorToXYZ(c).z; }
double GetCIELValue(Colour c) { return ColorToLab(c).l; }
double GetCIEAValue(Colour c) { return ColorToLab(c).a; }
double GetCIEBValue(Colour c) { return ColorToLab(c).b; }
double GetCIECValue(Colour c) { return ColorToLCh(c).c; }
double GetCIEHValue(Colour c) { return ColorToLCh(c).h; }

Colour HSLToColor(double h, double s, double l) { return HslToColour(h, s, l); }

// s and l are clamped, but h is passed on unclamped, so a hue outside one turn reaches HslChannel,
// which wraps t only once.
Colour HSLRangeToColor(int h, int s, int l) {
  s = std::clamp(s, 0, SaturationRange);
  l = std::clamp(l, 0, LuminanceRange);
  // the fractions pass through double, as the public function's parameters do
  return HSLToColor(static_cast<double>(h / Real(HueRange)), static_cast<double>(s / Real(SaturationRange)),
                    static_cast<double>(l / Real(LuminanceRange)));
}

// RGB(255, 0, 0) gives max 1, min 0, l 0.5, s 1 / (2 − 1 − 0) = 1 and h 0, so the result is (0,
// 255, 128); the 127.5 rounds to even.
THsl ColorToHSLRange(Colour c) {
  CheckPlainColour(c);
  const double r = static_cast<double>(GetRValue(c) / Real(255));
  const double g = static_cast<double>(GetGValue(c) / Real(255));
  const double b = static_cast<double>(GetBValue(c) / Real(255));
  const double max = std::max({r, g, b}), min = std::min({r, g, b});
  const double l = static_cast<double>((Real(max) + min) / 2);
  double h = 0, s = 0;
  // Equal channels are grey and keep hue and saturation at 0, which also avoids dividing by d = 0.
  if (max != min) {
    const double d = static_cast<double>(Real(max) - min);
    s = static_cast<double>(l < 0.5L ? d / (Real(max) + min) : d / (2 - Real(max) - min));
    if (max == r)
      h = static_cast<double>((Real(g) - b) / d);
    else if (max == g)
      h = static_cast<double>((Real(b) - r) / d + 2);
    else
      h = static_cast<double>((Real(r) - g) / d + 4);
    h = static_cast<double>(h / Real(6));
    if (h < 0) h = static_cast<double>(h + Real(1));
  }
  return {RoundToInt(HueRange * Real(h)), RoundToInt(SaturationRange * Real(s)),
          RoundToInt(Real(l) * LuminanceRange)};
}

int GetHValue(Colour c) { return ColorToHSLRange(c).h; }
int GetSValue(Colour c) { return ColorToHSLRange(c).s; }
int GetLValue(Colour c) { return ColorToHSLRange(c).l; }

// Inputs are not range-checked. v is the largest channel unchanged and s is scaled to 0..255; (0,
// 0, 255) takes the blue branch with r − g = 0 and gives h = 240.
THsv RGBToHSV(int r, int g, int b) {
  const int v = std::max({r, g, b}), m = std::min({r, g, b});
  const int d = v - m;
  const double s = v != 0 ? static_cast<double>(d / Real(v)) : 0;
  double h = 0;
  if (s != 0) {
    if (r == v)
      h = static_cast<double>(static_cast<Real>(g - b) * 60 / d);
    else if (g == v)
      h = static_cast<double>(static_cast<Real>(b - r) * 60 / d + 120);
    else
      h = static_cast<double>(static_cast<Real>(r - g) * 60 / d + 240);
    // The red branch can go negative, for example magenta gives −60, so one turn is added.
    if (h < 0) h = static_cast<double>(h + Real(360));
  }
  return {RoundToInt(h), RoundToInt(Real(s) * 255), v};
}

// Integer HSV with hue in degrees and s, v in 0..255. A hue is shifted by one turn at most, so 800
// becomes 440, whose sector 7 falls to the default branch and gives black.
TRGBTriple HSVToTriple(int hue, int sat, int val) {
  std::int64_t h = hue, s = sat, v = val;
  if (h > 360) h -= 360;
  if (h < 0) h += 360;
  std::int64_t r = 0, g = 0, b = 0;
  if (s == 0) {
    r = g = b = v;
  } else {
    if (h == 360) h = 0;
    // e is s × v; 15300 below is 255 × 60. For h = 90, s = v = 255: e = 65025, p = 0, f = 30, q =
    // t = 255 − 1950750 / 15300 = 128, and sector 1 gives r 128, g 255, b 0.
    const std::int64_t e = Checked32(s * v);
    const std::int64_t p = Checked32(v - e / 255);
    const std::int64_t f = h % 60;
    const std::int64_t q = Checked32(v - Checked32(e * f) / 15300);
    const std::int64_t t = Checked32(v - Checked32(e * (60 - f)) / 15300);
    switch (h / 60) {
      case 0:
        r = v, g = t, b = p;
        break;
      case 1:
        r = q, g = v, b = p;
        break;
      case 2:
        r = p, g = v, b = t;
        break;
      case 3:
        r = p, g = q, b = v;
        break;
      case 4:
        r = t, g = p, b = v;
        break;
      case 5:
        r = v, g = p, b = q;
        break;
      default:
        r = g = b = 0;
        break;
    }
  }
  // A v above 255 or a negative s or v can leave a channel outside a byte; these throw before the
  // narrowing casts.
  CheckChannel(r);
  CheckChannel(g);
  CheckChannel(b);
  return {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(r)};
}

Pixel HSVToPixel(int h, int s, int v) {
  const TRGBTriple t = HSVToTriple(h, s, v);
  return RGBToPixel(t.rgbtRed, t.rgbtGreen, t.rgbtBlue);
}

Colour HSVToColor(int h, int s, int v) { return TripleToColor(HSVToTriple(h, s, v)); }

int GetHSVHue(Colour c) {
  CheckPlainColour(c);
  return RGBToHSV(GetRValue(c), GetGValue(c), GetBValue(c)).h;
}
int GetHSVSaturation(Colour c) {
  CheckPlainColour(c);
  return RGBToHSV(GetRValue(c), GetGValue(c), GetBValue(c)).s;
}
int GetHSVValue(Colour c) {
  CheckPlainColour(c);
  return RGBToHSV(GetRValue(c), GetGValue(c), GetBValue(c)).v;
}

// Red is the high byte here, the opposite of Colour, so a Colour must go through ColorToPixel
// rather than be cast.
Pixel RGBToPixel(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<Pixel>(r) << 16 | static_cast<Pixel>(g) << 8 | b;
}

Pixel ColorToPixel(Colour c) {
  CheckPlainColour(c);
  return RGBToPixel(static_cast<std::uint8_t>(GetRValue(c)), static_cast<std::uint8_t>(GetGValue(c)),
                    static_cast<std::uint8_t>(GetBValue(c)));
}

Colour TripleToColor(TRGBTriple t) { return RGB(t.rgbtRed, t.rgbtGreen, t.rgbtBlue); }

// Unlike the other functions taking a Colour, negative inputs are resolved through the system
// colour table instead of throwing.
Colour MixColors(Colour a, Colour b, int weight) {
  a = ResolveSystemColour(a);
  b = ResolveSystemColour(b);
  // weight 50 uses scale 100: mixing 200 with 100 gives (10000 + 5000 + 50) / 100 = 150. A weight
  // above the scale or below 0 gives negative or oversized channels, which the checks below
  // reject.
  const std::int64_t scale = weight < 100 ? 100 : 1000;
  const std::int64_t w = weight;
  auto mix = [&](std::int64_t ca, std::int64_t cb) {
    return Checked32(Checked32(Checked32(ca * w) + Checked32(cb * (scale - w))) + scale / 2) / scale;
  };
  // the top channel keeps every bit from 16 up, as it always has
  const std::int64_t hi = mix(a >> 16, b >> 16);
  const std::int64_t mid = mix((a >> 8) & 0xFF, (b >> 8) & 0xFF);
  const std::int64_t lo = mix(a & 0xFF, b & 0xFF);
  // mid and lo must be bytes; hi is checked only for sign because it carries every bit from 16 up.
  CheckChannel(mid);
  CheckChannel(lo);
  if (hi < 0) throw ColourRangeError("colour channel outside 0..255");
  return static_cast<Colour>(Checked32(hi << 16 | mid << 8 | lo));
}

}  // namespace tv::colour
