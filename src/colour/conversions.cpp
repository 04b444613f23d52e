#include "colour/conversions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace tv::colour {
namespace {

// The formulas were tuned in 80-bit arithmetic; on x86-64 long double is that format, so ties
// at .5 round the same way.
using Real = long double;
constexpr Real kPi = std::numbers::pi_v<long double>;

int CheckedChannel(long double v) {
  const int c = RoundToInt(v);
  if (c < 0 || c > 255) throw ColourRangeError("colour channel outside 0..255");
  return c;
}

void CheckChannel(std::int64_t c) {
  if (c < 0 || c > 255) throw ColourRangeError("colour channel outside 0..255");
}

std::int64_t Checked32(std::int64_t v) {
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    throw ColourOverflowError("integer overflow in colour arithmetic");
  return v;
}

constexpr std::array<std::uint8_t, 256> MakeWebSafeTable() {
  std::array<std::uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>((i + 25) / 51 * 51);
  return t;
}
constexpr std::array<std::uint8_t, 256> kWebSafe = MakeWebSafeTable();

Real LabF(Real t) { return t > 0.008856L ? std::pow(t, 1.0L / 3.0L) : 7.787L * t + 0.138L; }
Real LabG(Real f) { return f > 0.2069L ? f * f * f : (f - 0.138L) / 7.787L; }

Real LinearToGamma(Real v) {
  v = v > 0.00313L ? 1.055L * std::pow(v, 1.0L / 2.4L) - 0.055L : 12.92L * v;
  if (!(v >= 0)) v = 0;
  if (v > 1) v = 1;
  return v;
}

Real HslChannel(Real p, Real q, Real t) {
  if (t < 0)
    t += 1;
  else if (t > 1)
    t -= 1;
  if (6 * t < 1) return p + (q - p) * 6 * t;
  if (2 * t < 1) return q;
  if (3 * t < 2) return p + (q - p) * (2.0L / 3.0L - t) * 6;
  return p;
}

Colour HslToColour(Real h, Real s, Real l) {
  if (s == 0) {
    const int v = CheckedChannel(l * LuminanceRange);
    return RGB(v, v, v);
  }
  const Real q = l > 0.5L ? l + s - l * s : l * (1 + s);
  const Real p = 2 * l - q;
  const int r = CheckedChannel(HslChannel(p, q, h + 1.0L / 3.0L) * 255);
  const int g = CheckedChannel(HslChannel(p, q, h) * 255);
  const int b = CheckedChannel(HslChannel(p, q, h - 1.0L / 3.0L) * 255);
  return RGB(r, g, b);
}

}  // namespace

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

Colour GetWebSafe(Colour c) {
  CheckPlainColour(c);
  return RGB(kWebSafe[GetRValue(c)], kWebSafe[GetGValue(c)], kWebSafe[GetBValue(c)]);
}

Colour CMYKToColor(int c, int m, int y, int k) {
  const Real kf = 1 - k / Real(100);
  const int r = CheckedChannel((1 - c / Real(100)) * 255 * kf);
  const int g = CheckedChannel((1 - m / Real(100)) * 255 * kf);
  const int b = CheckedChannel((1 - y / Real(100)) * 255 * kf);
  return RGB(r, g, b);
}

TCmyk ColorToCMYK(Colour col) {
  CheckPlainColour(col);
  Real c = 1 - GetRValue(col) / Real(255);
  Real m = 1 - GetGValue(col) / Real(255);
  Real y = 1 - GetBValue(col) / Real(255);
  const Real k = std::min({c, m, y});
  if (k == 1) {
    c = m = y = 0;
  } else {
    c = (c - k) / (1 - k);
    m = (m - k) / (1 - k);
    y = (y - k) / (1 - k);
  }
  return {RoundToInt(c * 100), RoundToInt(m * 100), RoundToInt(y * 100), RoundToInt(k * 100)};
}

int GetCValue(Colour c) { return ColorToCMYK(c).c; }
int GetMValue(Colour c) { return ColorToCMYK(c).m; }
int GetYValue(Colour c) { return ColorToCMYK(c).y; }
int GetKValue(Colour c) { return ColorToCMYK(c).k; }

TXyz ColorToXYZ(Colour c) {
  CheckPlainColour(c);
  auto linear = [](int channel) {
    Real v = channel / Real(255);
    v = v > 0.04045L ? std::pow((v + 0.055L) / 1.055L, 2.4L) : v / 12.92L;
    return v * 100;
  };
  const Real r = linear(GetRValue(c)), g = linear(GetGValue(c)), b = linear(GetBValue(c));
  return {static_cast<double>(0.4124L * r + 0.3576L * g + 0.1805L * b),
          static_cast<double>(0.2126L * r + 0.7152L * g + 0.0722L * b),
          static_cast<double>(0.0193L * r + 0.1192L * g + 0.9505L * b)};
}

TLab XYZToLab(double x, double y, double z) {
  const Real fx = LabF(x / 96.422L), fy = LabF(y / 100.0L), fz = LabF(z / 82.521L);
  Real l = 116 * fy - 16, a = 500 * (fx - fy), b = 200 * (fy - fz);
  // "not >=" sends a NaN to the bound as well
  if (l > 100) l = 100;
  if (!(l >= 0)) l = 0;
  if (!(a >= -128)) a = -128;
  if (a > 127) a = 127;
  if (!(b >= -128)) b = -128;
  if (b > 127) b = 127;
  return {static_cast<double>(l), static_cast<double>(a), static_cast<double>(b)};
}

TLab ColorToLab(Colour c) {
  const TXyz xyz = ColorToXYZ(c);
  return XYZToLab(xyz.x, xyz.y, xyz.z);
}

TXyz LabToXYZ(double l, double a, double b) {
  const Real fy = (l + Real(16)) / 116, fx = fy + a / Real(500), fz = fy - b / Real(200);
  return {static_cast<double>(LabG(fx) * 96.422L), static_cast<double>(LabG(fy) * 100),
          static_cast<double>(LabG(fz) * 82.521L)};
}

Colour XYZToColor(double x, double y, double z) {
  const Real xs = x / Real(100), ys = y / Real(100), zs = z / Real(100);
  const Real r = 3.2406L * xs - 1.5372L * ys - 0.49L * zs;
  const Real g = -0.969L * xs + 1.8758L * ys + 0.0415L * zs;
  const Real b = 0.0557L * xs - 0.204L * ys + 1.057L * zs;
  return RGB(RoundToInt(LinearToGamma(r) * 255), RoundToInt(LinearToGamma(g) * 255),
             RoundToInt(LinearToGamma(b) * 255));
}

Colour LabToColor(double l, double a, double b) {
  const TXyz xyz = LabToXYZ(l, a, b);
  return XYZToColor(xyz.x, xyz.y, xyz.z);
}

TLch LabToLCh(double l, double a, double b) {
  Real h = std::atan2(Real(b), Real(a));
  h = h > 0 ? h / kPi * 180 : 360 - std::fabs(h) / kPi * 180;
  if (h == 360) h = 0;
  const Real c = std::sqrt(Real(a) * a + Real(b) * b);
  return {l, static_cast<double>(c), static_cast<double>(h)};
}

TLab LChToLab(double l, double c, double h) {
  const Real rad = h * kPi / 180;
  return {l, static_cast<double>(std::cos(rad) * c), static_cast<double>(std::sin(rad) * c)};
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

Colour HSLRangeToColor(int h, int s, int l) {
  s = std::clamp(s, 0, SaturationRange);
  l = std::clamp(l, 0, LuminanceRange);
  // the fractions pass through double, as the public function's parameters do
  return HSLToColor(static_cast<double>(h / Real(HueRange)), static_cast<double>(s / Real(SaturationRange)),
                    static_cast<double>(l / Real(LuminanceRange)));
}

THsl ColorToHSLRange(Colour c) {
  CheckPlainColour(c);
  const Real r = GetRValue(c) / Real(255), g = GetGValue(c) / Real(255), b = GetBValue(c) / Real(255);
  const Real max = std::max({r, g, b}), min = std::min({r, g, b});
  const Real l = (max + min) / 2;
  Real h = 0, s = 0;
  if (max != min) {
    const Real d = max - min;
    s = l < 0.5L ? d / (max + min) : d / (2 - max - min);
    if (max == r)
      h = (g - b) / d;
    else if (max == g)
      h = (b - r) / d + 2;
    else
      h = (r - g) / d + 4;
    h /= 6;
    if (h < 0) h += 1;
  }
  return {RoundToInt(HueRange * h), RoundToInt(SaturationRange * s), RoundToInt(l * LuminanceRange)};
}

int GetHValue(Colour c) { return ColorToHSLRange(c).h; }
int GetSValue(Colour c) { return ColorToHSLRange(c).s; }
int GetLValue(Colour c) { return ColorToHSLRange(c).l; }

THsv RGBToHSV(int r, int g, int b) {
  const int v = std::max({r, g, b}), m = std::min({r, g, b});
  const int d = v - m;
  const Real s = v != 0 ? d / Real(v) : 0;
  Real h = 0;
  if (s != 0) {
    if (r == v)
      h = static_cast<Real>(g - b) * 60 / d;
    else if (g == v)
      h = static_cast<Real>(b - r) * 60 / d + 120;
    else
      h = static_cast<Real>(r - g) * 60 / d + 240;
    if (h < 0) h += 360;
  }
  return {RoundToInt(h), RoundToInt(s * 255), v};
}

TRGBTriple HSVToTriple(int hue, int sat, int val) {
  std::int64_t h = hue, s = sat, v = val;
  if (h > 360) h -= 360;
  if (h < 0) h += 360;
  std::int64_t r = 0, g = 0, b = 0;
  if (s == 0) {
    r = g = b = v;
  } else {
    if (h == 360) h = 0;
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

Pixel RGBToPixel(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<Pixel>(r) << 16 | static_cast<Pixel>(g) << 8 | b;
}

Pixel ColorToPixel(Colour c) {
  CheckPlainColour(c);
  return RGBToPixel(static_cast<std::uint8_t>(GetRValue(c)), static_cast<std::uint8_t>(GetGValue(c)),
                    static_cast<std::uint8_t>(GetBValue(c)));
}

Colour TripleToColor(TRGBTriple t) { return RGB(t.rgbtRed, t.rgbtGreen, t.rgbtBlue); }

Colour MixColors(Colour a, Colour b, int weight) {
  a = ResolveSystemColour(a);
  b = ResolveSystemColour(b);
  const std::int64_t scale = weight < 100 ? 100 : 1000;
  const std::int64_t w = weight;
  auto mix = [&](std::int64_t ca, std::int64_t cb) {
    return Checked32(Checked32(Checked32(ca * w) + Checked32(cb * (scale - w))) + scale / 2) / scale;
  };
  // the top channel keeps every bit from 16 up, as it always has
  const std::int64_t hi = mix(a >> 16, b >> 16);
  const std::int64_t mid = mix((a >> 8) & 0xFF, (b >> 8) & 0xFF);
  const std::int64_t lo = mix(a & 0xFF, b & 0xFF);
  CheckChannel(mid);
  CheckChannel(lo);
  if (hi < 0) throw ColourRangeError("colour channel outside 0..255");
  return static_cast<Colour>(Checked32(hi << 16 | mid << 8 | lo));
}

}  // namespace tv::colour
