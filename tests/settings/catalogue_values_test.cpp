/*
 * Table-driven checks of three value helpers: the list-date comparison, the hex colour reader and
 * the Base64 encoder and decoder. Each case runs under SCOPED_TRACE so that a failure names its
 * input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/base64.h"
#include "settings/cluster_catalogue.h"

namespace tv {
namespace {

// CompareListDates answers 1 only when both sides read as real day.month.year dates and the first
// is strictly later. An equal, earlier, impossible, empty or malformed date gives 0, and one-digit
// day or month parts still read.
TEST(CompareListDates, IsOneOnlyForAStrictlyLaterReadableDate) {
  struct Case {
    const char* first;
    const char* second;
    int expected;
  };
  const std::vector<Case> cases = {
      {"01.02.2023", "31.01.2023", 1},                                   // later across a month end
      {"01.01.2024", "31.12.2023", 1},                                   // later across a year end
      {"31.01.2023", "31.01.2023", 0},                                   // equal
      {"30.01.2023", "31.01.2023", 0},                                   // earlier
      {"31.01.2023", "01.02.2023", 0}, {"29.02.2024", "28.02.2024", 1},  // leap day
      {"29.02.2023", "01.01.2000", 0},                                   // no such day
      {"31.02.2023", "01.01.2000", 0}, {"", "31.01.2023", 0},
      {"01.02.2023", "", 0},           {"garbage", "31.01.2023", 0},
      {"1.2.2023", "31.01.2023", 1},    // one-digit parts still read
      {"01/02/2023", "31.01.2023", 0},  // another separator is unreadable
      {"01.13.2023", "31.01.2023", 0}, {"01.02.2023x", "31.01.2023", 0},
      {"-1.02.2023", "31.01.2023", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " vs " + c.second);
    EXPECT_EQ(CompareListDates(c.first, c.second), c.expected);
  }
}

// The last six characters are read as red, green and blue and packed as 0x00BBGGRR, so "#00FF80"
// gives 0x80FF00. An unreadable pair counts 0, so "#12GG56" gives 0x560012, and anything before
// the last six characters is ignored.
TEST(HexToColor, ReadsTheLastSixCharactersAsRedGreenBlue) {
  struct Case {
    const char* text;
    TColor expected;
  };
  const std::vector<Case> cases = {
      {"#00FF80", 0x80FF00},                                 // red 0, green 255, blue 128 as 0x00BBGGRR
      {"FF0000", 0x0000FF},                                  // no hash sign needed
      {"#ff8c00", 0x008CFF},   {"", 0},     {"#GG0000", 0},  // a bad pair counts 0
      {"#12GG56", 0x560012},   {"#F00", 0},                  // too short: no valid pair
      {"xx#A52A2A", 0x2A2AA5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HexToColor(c.text), c.expected);
  }
}

// The known pairs cover every padding length and bytes above 0x7F. The rejected inputs have short
// or excess padding, a character after the padding, a character outside the alphabet, or a second
// block after a padded one.
TEST(Base64, RoundTripsAndRejectsMalformedText) {
  const std::vector<std::pair<std::string, std::string>> known = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"%s/Log/Graph1.csv", "JXMvTG9nL0dyYXBoMS5jc3Y="},
      {"\xD0\x9B\xD0\xBE\xD0\xB3/\xff", "0JvQvtCzL/8="},
  };
  for (const auto& [plain, encoded] : known) {
    SCOPED_TRACE(plain);
    EXPECT_EQ(EncodeBase64(plain), encoded);
    EXPECT_EQ(DecodeBase64(encoded), plain);
  }
  for (const char* bad : {"Zg=", "Z===", "Zg=a", "Zm9v*", "Zm=v", "Zg==Zg=="}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(DecodeBase64(bad).has_value());
  }
}

}  // namespace
}  // namespace tv
