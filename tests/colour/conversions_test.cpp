/*
 * Pins exact results of the colour conversions: hex, web-safe, CMYK, CIE XYZ, Lab and LCh, HSL,
 * HSV, pixel and triple packing, mixing and MulDiv. The tests cover rounding at .5 ties, clamping,
 * hue wrap-around, and the exceptions thrown for out-of-range or overflowing input. Channels turns
 * a colour into an "r,g,b" string so that failures show readable channels.
 */
#include "colour/conversions.h"
#include "channels.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

namespace tv::colour {
namespace {

// RGB takes red, green, blue in that order; RGB(255, 128, 0) writes as "FF8000".
constexpr Colour kWhite = RGB(255, 255, 255);
constexpr Colour kRed = RGB(255, 0, 0);
constexpr Colour kGreen = RGB(0, 255, 0);
constexpr Colour kBlue = RGB(0, 0, 255);
constexpr Colour kMagenta = RGB(255, 0, 255);
constexpr Colour kOrange = RGB(255, 165, 0);

TEST(ColourHex, WritesRedGreenBlueInUpperCase) {
  EXPECT_EQ(ColorToHex(0), "000000");
  EXPECT_EQ(ColorToHex(kMagenta), "FF00FF");
  EXPECT_EQ(ColorToHex(RGB(255, 128, 0)), "FF8000");
  EXPECT_EQ(ColorToHex(RGB(0, 128, 255)), "0080FF");
}

TEST(ColourWebSafe, SnapsEachChannelToTheNearestLevel) {
  const struct {
    int in, out;
  } cases[] = {{0, 0},     {25, 0},    {26, 51},   {76, 51},  {77, 102},
               {128, 153}, {229, 204}, {230, 255}, {255, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    // Each channel is tested alone, so a swapped channel fails.
    EXPECT_EQ(GetWebSafe(RGB(c.in, 0, 0)), RGB(c.out, 0, 0));
    EXPECT_EQ(GetWebSafe(RGB(0, c.in, 0)), RGB(0, c.out, 0));
    EXPECT_EQ(GetWebSafe(RGB(0, 0, c.in)), RGB(0, 0, c.out));
  }
}

TEST(ColourCmyk, ConvertsBothWaysWithTiesToEven) {
  // Black is all key: C, M and Y are 0 and K is 100. White is all zeros.
  EXPECT_EQ(ColorToCMYK(0), (TCmyk{0, 0, 0, 100}));
  EXPECT_EQ(ColorToCMYK(RGB(128, 0, 128)), (TCmyk{0, 100, 0, 50}));
  EXPECT_EQ(ColorToCMYK(RGB(255, 128, 0)), (TCmyk{0, 50, 100, 0}));
  EXPECT_EQ(ColorToCMYK(kWhite), (TCmyk{0, 0, 0, 0}));
  EXPECT_EQ(GetMValue(RGB(255, 128, 0)), 50);
  EXPECT_EQ(GetYValue(RGB(255, 128, 0)), 100);
  // 127.5 rounds to the even 128
  EXPECT_EQ(CMYKToColor(0, 50, 100, 0), RGB(255, 128, 0));
  EXPECT_EQ(CMYKToColor(0, 0, 0, 0), kWhite);
  EXPECT_EQ(CMYKToColor(0, 0, 0, 100), 0);
  // A component above 100 or below 0 throws ColourRangeError.
  EXPECT_THROW(CMYKToColor(150, 0, 0, 0), ColourRangeError);
  EXPECT_THROW(CMYKToColor(0, 0, 0, -10), ColourRangeError);
}

TEST(ColourCie, XyzAndLightnessMatchPublishedSrgbFigures) {
  const struct {
    Colour c;
    double x, y, z, l;
  } cases[] = {
      {kRed, 41.24, 21.26, 1.93, 53.23},
      {kGreen, 35.76, 71.52, 11.92, 87.74},
      {kBlue, 18.05, 7.22, 95.05, 32.30},
      {kWhite, 95.05, 100.00, 108.90, 100.00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Channels(c.c));
    const TXyz xyz = ColorToXYZ(c.c);
    // The tolerance is 0.01 on a 0 to about 109 scale.
    EXPECT_NEAR(xyz.x, c.x, 0.01);
    EXPECT_NEAR(xyz.y, c.y, 0.01);
    EXPECT_NEAR(xyz.z, c.z, 0.01);
    EXPECT_NEAR(GetCIELValue(c.c), c.l, 0.01);
  }
}

TEST(ColourCie, LabUsesItsOwnWhitePointAndOffset) {
  const TLab white = ColorToLab(kWhite);
  EXPECT_NEAR(white.l, 100.0, 1e-9);
  // White does not give a and b of 0, so Lab is normalised by a white point other than the XYZ
  // that white produces (95.05, 100, 108.90).
  EXPECT_NEAR(white.a, -2.3829, 0.0005);
  EXPECT_NEAR(white.b, -19.3737, 0.0005);
  const TLab black = ColorToLab(0);
  EXPECT_NEAR(black.l, 0.008, 1e-9);  // 116 * 0.138 - 16, not 0
  EXPECT_DOUBLE_EQ(black.a, 0.0);
  EXPECT_DOUBLE_EQ(black.b, 0.0);
  const TLch red = ColorToLCh(kRed);
  EXPECT_NEAR(red.c, 99.98, 0.01);
  EXPECT_NEAR(red.h, 38.45, 0.01);
}

TEST(ColourCie, LabClampsSendNaNToTheLowerBound) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN fails every comparison, so each clamp falls to its lower bound: L 0, a and b -128.
  const TLab lab = XYZToLab(nan, nan, nan);
  EXPECT_EQ(lab.l, 0.0);
  EXPECT_EQ(lab.a, -128.0);
  EXPECT_EQ(lab.b, -128.0);
  // Oversized inputs clamp to the upper bounds: L 100, a and b 127.
  const TLab big = XYZToLab(1e6, 1e3, 0);
  EXPECT_EQ(big.l, 100.0);
  EXPECT_EQ(big.a, 127.0);
  EXPECT_EQ(big.b, 127.0);
}

TEST(ColourCie, LChHueStaysBelow360) {
  EXPECT_EQ(LabToLCh(0, 0, 0).h, 0.0);  // atan2(0, 0) leads to 360, which becomes 0
  // The hue of (a -10, b 0) is 180, and of (a 0, b -10) is 270. Chroma for a 3, b 4 is 5, and
  // LChToLab with that hue gives 3 and 4 back.
  EXPECT_NEAR(LabToLCh(50, -10, 0).h, 180.0, 1e-9);
  EXPECT_NEAR(LabToLCh(50, 0, -10).h, 270.0, 1e-9);
  EXPECT_NEAR(LabToLCh(50, 3, 4).c, 5.0, 1e-12);
  const TLab back = LChToLab(50, 5, LabToLCh(50, 3, 4).h);
  EXPECT_NEAR(back.a, 3.0, 1e-9);
  EXPECT_NEAR(back.b, 4.0, 1e-9);
}

TEST(ColourCie, ColourThroughLabAndBack) {
  const struct {
    Colour in, out;
  } cases[] = {
      {kWhite, kWhite},
      {0, 0},
      {kRed, kRed},
      {kMagenta, kMagenta},
      {RGB(128, 128, 128), RGB(129, 128, 128)},
      {kGreen, RGB(3, 255, 0)},
      {kBlue, RGB(22, 0, 255)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Channels(c.in));
    const TLab lab = ColorToLab(c.in);
    EXPECT_EQ(Channels(LabToColor(lab.l, lab.a, lab.b)), Channels(c.out));
    const TLch lch = ColorToLCh(c.in);
    EXPECT_EQ(Channels(LChToColor(lch.l, lch.c, lch.h)), Channels(c.out));
  }
}

TEST(ColourHsl, MatchesTheStandardAlgorithm) {
  // Saturation and luminance are on a 0 to 255 scale and hue is in degrees.
  EXPECT_EQ(ColorToHSLRange(kOrange), (THsl{39, 255, 128}));
  EXPECT_EQ(ColorToHSLRange(kRed), (THsl{0, 255, 128}));  // 127.5 -> 128
  EXPECT_EQ(GetHValue(kMagenta), 300);
  EXPECT_EQ(ColorToHSLRange(RGB(128, 128, 128)), (THsl{0, 0, 128}));
  // Hue 0 and hue 360 both give 255,1,1, not pure red.
  EXPECT_EQ(HSLRangeToColor(0, 255, 128), RGB(255, 1, 1));
  EXPECT_EQ(HSLRangeToColor(360, 255, 128), RGB(255, 1, 1));
  // saturation and luminance are clamped, the hue is not
  EXPECT_EQ(HSLRangeToColor(0, 999, 999), kWhite);
  EXPECT_EQ(HSLRangeToColor(120, -5, 0), 0);
  // HSLToColor takes fractions from 0 to 1; a luminance of 2 throws.
  EXPECT_EQ(HSLToColor(0, 0, 0.5), RGB(128, 128, 128));
  EXPECT_EQ(HSLToColor(2.0 / 3.0, 1, 0.5), kBlue);
  EXPECT_THROW(HSLToColor(0, 0, 2), ColourRangeError);
}

// Values kept between steps are 64-bit doubles while each expression runs in extended
// precision; at exact .5 ties the narrowing decides the integer. Each case below rounds the
// other way when the intermediates are kept in extended precision.
TEST(ColourTies, KeptValuesAreDoublesSoTiesRoundLikeTheStoredValue) {
  // k = 1 - 0.8 kept as a double is a hair above 0.2: 127.5 x k rounds up to 26
  EXPECT_EQ(Channels(CMYKToColor(0, 0, 50, 80)), "51,51,26");
  EXPECT_EQ(ColorToCMYK(RGB(200, 1, 0)), (TCmyk{0, 99, 100, 22}));
  EXPECT_EQ(ColorToCMYK(RGB(8, 3, 0)), (TCmyk{0, 63, 100, 97}));
  EXPECT_EQ(GetLValue(RGB(3, 0, 0)), 1);
  // Both 3,0,0 and 2,0,0 give luminance 1 because of tie narrowing.
  EXPECT_EQ(GetLValue(RGB(2, 0, 0)), 1);
  EXPECT_EQ(RGBToHSV(6, 1, 1), (THsv{0, 213, 6}));
  EXPECT_EQ(RGBToHSV(18, 3, 3), (THsv{0, 213, 18}));
  // 360 minus a tiny angle is below 360 only before it is narrowed to a double
  EXPECT_EQ(LabToLCh(50, 1, -1e-17).h, 0.0);
  EXPECT_LT(LabToLCh(50, 1, -1e-9).h, 360.0);
}

TEST(ColourHsv, ConvertsInIntegers) {
  // Saturation and value use 0 to 255. Orange 255,165,0 gives hue 39.
  EXPECT_EQ(RGBToHSV(255, 165, 0), (THsv{39, 255, 255}));
  EXPECT_EQ(RGBToHSV(200, 100, 50), (THsv{20, 191, 200}));
  EXPECT_EQ(RGBToHSV(0, 0, 0), (THsv{0, 0, 0}));
  const struct {
    int h, s, v;
    Colour out;
  } cases[] = {
      {360, 255, 255, kRed},
      {0, 0, 77, RGB(77, 77, 77)},
      {250, 0, 77, RGB(77, 77, 77)},
      {10, 255, 255, RGB(255, 43, 0)},
      {370, 255, 255, RGB(255, 43, 0)},  // wraps to 10
      {350, 255, 255, RGB(255, 0, 43)},
      {-10, 255, 255, RGB(255, 0, 43)},   // wraps to 350
      {721, 255, 255, 0},                 // wraps once, to 361: no sector, black
      {20, 191, 200, RGB(200, 101, 51)},  // not the (200,100,50) it came from
      {240, 255, 255, kBlue},
  };
  // The hue wraps by 360 only once, so 721 becomes 361, which lies in no sector and gives black.
  // The round trip is not exact: 20/191/200 gives 200,101,51.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.h) + "/" + std::to_string(c.s) + "/" + std::to_string(c.v));
    EXPECT_EQ(Channels(HSVToColor(c.h, c.s, c.v)), Channels(c.out));
  }
  EXPECT_EQ(HSVToPixel(0, 255, 255), 0xFF0000u);  // pixel layout: red in the high byte
  // A triple stores blue first, so blue comes out as {255, 0, 0}.
  EXPECT_EQ(HSVToTriple(240, 255, 255), (TRGBTriple{255, 0, 0}));
  EXPECT_EQ(GetHSVSaturation(RGB(200, 100, 50)), 191);
  EXPECT_THROW(HSVToColor(0, 0, 300), ColourRangeError);
  EXPECT_THROW(HSVToColor(0, 255, 300), ColourRangeError);
  // With saturation and value both INT_MAX, the overflow error is thrown, not the range error a
  // value above 255 would give.
  EXPECT_THROW(HSVToColor(0, INT_MAX, INT_MAX), ColourOverflowError);
}

TEST(ColourPixel, PacksRedHigh) {
  // A pixel puts red in the high byte. A triple is blue, green, red, so TripleToColor reverses it.
  EXPECT_EQ(RGBToPixel(0x12, 0x34, 0x56), 0x123456u);
  EXPECT_EQ(ColorToPixel(RGB(0x12, 0x34, 0x56)), 0x123456u);
  EXPECT_EQ(TripleToColor(TRGBTriple{0x56, 0x34, 0x12}), RGB(0x12, 0x34, 0x56));
}

TEST(ColourMix, WeighsAgainstScaleOf100Or1000) {
  // These cases read 50 against 100 (half of white, 128), while 100 and 1000 are read against 1000
  // (26, then full white). A weight of 0 gives the second colour.
  EXPECT_EQ(MixColors(kWhite, 0, 50), RGB(128, 128, 128));
  EXPECT_EQ(MixColors(kWhite, 0, 100), RGB(26, 26, 26));  // 10 % of white
  EXPECT_EQ(MixColors(kWhite, 0, 1000), kWhite);
  EXPECT_EQ(MixColors(kWhite, 0, 0), 0);
  EXPECT_EQ(MixColors(RGB(10, 20, 30), RGB(30, 40, 50), 50), RGB(20, 30, 40));
  // a system colour is resolved: window background is white
  EXPECT_EQ(MixColors(static_cast<Colour>(0x80000005), 0, 50), RGB(128, 128, 128));
  // A negative weight is a range error; INT_MAX overflows.
  EXPECT_THROW(MixColors(kWhite, 0, -100), ColourRangeError);
  EXPECT_THROW(MixColors(kWhite, kWhite, INT_MAX), ColourOverflowError);
}

TEST(ColourErrors, NegativeColourIsRejectedEverywhereButMixing) {
  const Colour system = static_cast<Colour>(0x8000000F);
  // Each of the ten calls must throw ColourRangeError for a value with the top bit set, while
  // MixColors accepts it.
  const std::function<void()> calls[] = {
      [&] { ColorToHex(system); },      [&] { GetWebSafe(system); }, [&] { ColorToCMYK(system); },
      [&] { ColorToXYZ(system); },      [&] { ColorToLab(system); }, [&] { ColorToLCh(system); },
      [&] { ColorToHSLRange(system); }, [&] { GetHSVHue(system); },  [&] { ColorToPixel(system); },
      [&] { GetCIEHValue(system); },
  };
  for (std::size_t i = 0; i < std::size(calls); ++i) {
    SCOPED_TRACE(i);
    EXPECT_THROW(calls[i](), ColourRangeError);
  }
  EXPECT_NO_THROW(MixColors(system, system, 50));
}

// MulDiv rounds a*b/c half away from zero: 5/2 gives 3, -5/2 gives -3 and 4/3 gives 1. A zero
// divisor returns -1, and so does a result that does not fit an int. INT_MAX*2/2 returning INT_MAX
// shows the product is kept wider than int.
TEST(ColourMulDiv, RoundsHalvesAwayFromZero) {
  const struct {
    int a, b, c, out;
  } cases[] = {
      {255, 5, 100, 13}, {-255, 5, 100, -13}, {255, -5, -100, 13},
      {5, 1, 2, 3},      {-5, 1, 2, -3},      {4, 1, 3, 1},
      {1, 1, 0, -1},     {INT_MAX, 2, 1, -1}, {INT_MAX, 2, 2, INT_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + "*" + std::to_string(c.b) + "/" + std::to_string(c.c));
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.out);
  }
}

}  // namespace
}  // namespace tv::colour
