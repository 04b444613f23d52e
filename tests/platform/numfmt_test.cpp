#include "platform/numfmt.h"
#include "support/test_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tv {
namespace {

struct TRoundCase {
  double x;
  int decimals;
  double expected;
};

TEST(NumFmt, RoundsHalvesToTheEvenNeighbour) {
  const TRoundCase cases[] = {
      {0.5, 0, 0},
      {1.5, 0, 2},
      {2.5, 0, 2},
      {3.5, 0, 4},
      {-2.5, 0, -2},
      {2.4999, 0, 2},
      {2.5001, 0, 3},
      {44.567, 2, 44.57},
      {44.564, 2, 44.56},
      {0.6666666, 3, 0.667},
      {0.75, 3, 0.75},
      {1030.0 / 21, 2, 49.05},
      {38.095238, 2, 38.1},
      {1500, 2, 1500},
      {12.345678, 20, 12.345678},
      // Exact binary halves at the last kept decimal go to the even digit too.
      {0.125, 2, 0.12},
      {0.375, 2, 0.38},
      {0.0625, 3, 0.062},
      {0.5625, 3, 0.562},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " at " << c.decimals);
    EXPECT_DOUBLE_EQ(RoundHalfEven(c.x, c.decimals), c.expected);
  }
}

struct TFormatCase {
  double x;
  const char* separator;
  const char* expected;
};

TEST(NumFmt, WritesTheShortestGeneralFormWithTheGivenSeparator) {
  const TFormatCase cases[] = {
      {12.5, ".", "12.5"},   {40, ".", "40"},         {0, ".", "0"},
      {-0.0, ".", "0"},      {0.1 + 0.2, ".", "0.3"}, {1234567.125, ".", "1234567.125"},
      {-3.25, ".", "-3.25"}, {1e20, ".", "1e+20"},    {12.5, ",", "12,5"},
      {40, ",", "40"},       {0.001, ",", "0,001"},   {2.5e-7, ",", "2,5e-07"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(FormatGeneral(c.x, c.separator), c.expected);
  }
  EXPECT_EQ(FormatRounded(44.567, 2, "."), "44.57");
  EXPECT_EQ(FormatRounded(44.567, 2, ","), "44,57");
  EXPECT_EQ(FormatRounded(0.5, 3, "."), "0.5");
  EXPECT_EQ(FormatRounded(2.0 / 3.0, 3, "."), "0.667");
}

TEST(NumFmt, SeparatorOfAnUnknownOrCLocaleIsThePoint) {
  EXPECT_EQ(DecimalSeparatorOf("C"), ".");
  EXPECT_EQ(DecimalSeparatorOf("xx_NOWHERE.UTF-8"), ".");
  EXPECT_FALSE(UserDecimalSeparator().empty());
  EXPECT_EQ(&UserDecimalSeparator(), &UserDecimalSeparator());
}

// Builds a Russian locale into a private folder (the machine may have none installed) and
// checks both that its separator is found and that formatting ignores the process locale.
TEST(NumFmt, RussianLocaleGivesCommaButFormattingStaysLocaleFree) {
  const test::TTestFolder dir("tv_numfmt_loc");
  const std::string cmd =
      "localedef -i ru_RU -f UTF-8 '" + (dir / "ru_RU.UTF-8").string() + "' >/dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  if (!std::filesystem::exists(dir / "ru_RU.UTF-8" / "LC_NUMERIC")) {
    GTEST_SKIP() << "localedef could not build ru_RU (rc " << rc << ")";
  }
  ::setenv("LOCPATH", dir.Path().c_str(), 1);
#if defined(__SANITIZE_ADDRESS__)
  // glibc keeps a copy of LOCPATH from every locale load and never frees it; not our leak.
  __lsan_disable();
#endif
  EXPECT_EQ(DecimalSeparatorOf("ru_RU.UTF-8"), ",");
  EXPECT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr);
  EXPECT_EQ(FormatRounded(44.567, 2, "."), "44.57");
  EXPECT_EQ(FormatRounded(44.567, 2, DecimalSeparatorOf("ru_RU.UTF-8")), "44,57");
  std::setlocale(LC_ALL, "C");
#if defined(__SANITIZE_ADDRESS__)
  __lsan_enable();
#endif
  ::unsetenv("LOCPATH");
}

}  // namespace
}  // namespace tv
