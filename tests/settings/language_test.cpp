/*
 * Checks the two-language message table, locale-based language detection, the validation of a
 * stored language index, the delay and time-span tables, and the file-version stamp reader. In
 * each message pair, element 0 is Russian and element 1 is English. Messages looked up through Msg
 * follow the global LanguageIndex, and the system language follows the LC_ALL, LC_MESSAGES and
 * LANG variables, so the tests that change either one put it back before they end. Version stamps
 * are read both from prepared data files and from files written on the spot.
 */
#include "settings/language.h"
#include "support/test_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>

namespace tv {
namespace {

// Folder of the prepared data files, built from the TARVELIN_TEST_DATA macro.
const std::string kData = std::string(TARVELIN_TEST_DATA) + "/settings/language/";

// Pairs are numbered 1 to kMessagePairCount; the set collects every pair whose English text holds
// a byte of 0x80 or above.
TEST(MessagePairs, EveryPairHasBothLanguages) {
  std::set<int> englishOnlyAscii;
  for (int pair = 1; pair <= kMessagePairCount; ++pair) {
    SCOPED_TRACE(pair);
    const TMessagePair& texts = MessagePair(pair);
    EXPECT_FALSE(texts[0].empty());
    EXPECT_FALSE(texts[1].empty());
    for (unsigned char c : texts[1]) {
      if (c >= 0x80) englishOnlyAscii.insert(pair);
    }
  }
  // English texts are plain ASCII; a Cyrillic letter there means swapped elements.
  EXPECT_TRUE(englishOnlyAscii.empty());
  // Pair 0 and the pair just past the end both throw std::out_of_range instead of reading outside
  // the table.
  EXPECT_THROW(MessagePair(0), std::out_of_range);
  EXPECT_THROW(MessagePair(kMessagePairCount + 1), std::out_of_range);
}

struct ExactText {
  TMsg pair;
  unsigned language;
  std::string_view text;
};
// Lets gtest name a failing parameter as "pair N ru" or "pair N en" instead of dumping its bytes.
void PrintTo(const ExactText& c, std::ostream* os) {
  *os << "pair " << static_cast<int>(c.pair) << (c.language == 0 ? " ru" : " en");
}

class MessagePairText : public ::testing::TestWithParam<ExactText> {};

TEST_P(MessagePairText, IsByteExact) {
  // The comparison is byte for byte, so mixed-alphabet spellings and CRLF line breaks must be kept
  // exactly.
  EXPECT_EQ(MessageText(GetParam().pair, GetParam().language), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Sample, MessagePairText,
    ::testing::ValuesIn(std::vector<ExactText>{
        {TMsg::DataLoading, 0, "Загрузка данных..."},
        {TMsg::DataLoading, 1, "Data loading..."},
        {TMsg::GraphFont, 0, " Шрифт графиков: "},
        {TMsg::GraphFont, 1, " Graph font: "},
        // Latin "c" (0x63) in a Russian word.
        {TMsg::Span15Seconds, 0, "15 c\xD0\xB5\xD0\xBA\xD1\x83\xD0\xBD\xD0\xB4"},
        // Latin "C" then Cyrillic.
        {TMsg::CollapseList, 0,
         "C\xD0\xB2\xD0\xB5\xD1\x80\xD0\xBD\xD1\x83\xD1\x82\xD1\x8C "
         "\xD1\x81\xD0\xBF\xD0\xB8\xD1\x81\xD0\xBE\xD0\xBA"},
        // Latin "O", Cyrillic "К".
        {TMsg::Ok, 0, "O\xD0\x9A"},
        {TMsg::Ok, 1, "OK"},
        {TMsg::AverageMs, 0, "Средний, ms"},
        {TMsg::CopyClusterStatistics, 1, "Copy claster statistics"},
        {TMsg::TimeUnits, 0, "сек\r\nмин\r\nчас"},
        {TMsg::TimeUnits, 1, "sec\r\nmin\r\nhour"},
        {TMsg::Graph3Ms, 0, "График №3, мс"},
        {TMsg::SettingsUnreadable, 1,
         "Unable to read the entire file \"Tarvelin.json\". This file is either damaged or outdated "
         "and written with an error. Will be loaded default settings.\r\n\r\nError: "},
        {TMsg::SettingsUnreadable, 0,
         "Не удалось прочитать файл \"Tarvelin.json\". Он либо поврежден, либо устарел или записан "
         "с ошибкой. Будут загружены настройки по умолчанию.\r\n\r\nОшибка: "},
        {TMsg::NewClusterList, 1, "Found a new list of default clusters. Update program settings?"},
        {TMsg::NewClusterList, 0,
         "Найден новый список кластеров, отображаемых по умолчанию. Обновить настройки программы?"},
        {TMsg::HintSmoothingWindow, 0,
         "Количество замеров для вычисления среднего сглаженного пинга (по умолчанию 20 значений)"},
        {TMsg::StatusHintOverall, 1,
         "Basic parameters:\r\n1. Average smoothed ping to the server\r\n2. Uniformity of data "
         "transmission (shows what percentage is the minimum ping of the maximum)\r\n3. Density of "
         "data transmission (shows what percentage of data is transmitted with the low ping)\r\n4. "
         "Online players on the game server"},
    }));

TEST(MessagePairs, IntervalListHasOneLinePerDelay) {
  for (unsigned language : {0u, 1u}) {
    SCOPED_TRACE(language);
    std::string_view text = MessageText(TMsg::IntervalList, language);
    size_t lines = 1;
    // The line count starts at 1 and grows by one for each CRLF, so "a\r\nb" counts 2; it must
    // equal the number of DelayTable entries.
    for (size_t pos = 0; (pos = text.find("\r\n", pos)) != std::string_view::npos; pos += 2) ++lines;
    EXPECT_EQ(lines, DelayTable.size());
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);  // no bare LF
  }
  // The English list begins with "100 ms", which matches DelayIndex(100) being 0 below.
  EXPECT_EQ(MessageText(TMsg::IntervalList, 1).substr(0, 8), "100 ms\r\n");
}

TEST(MessagePairs, LanguageIndexAboveOneIsARangeError) {
  // Msg follows the global LanguageIndex; index 2 throws, and the index is set back to 0 so that
  // later tests don't inherit the bad value.
  LanguageIndex = 1;
  EXPECT_EQ(Msg(TMsg::Stop), "Stop");
  LanguageIndex = 0;
  EXPECT_EQ(Msg(TMsg::Stop), "Остановить");
  LanguageIndex = 2;
  EXPECT_THROW(Msg(TMsg::Stop), std::out_of_range);
  LanguageIndex = 0;
}

TEST(MessagePairs, PageNamesAndTitles) {
  // Pages 0 to 5 have names, and page 6 is out of range.
  EXPECT_EQ(PageNameMsg(0), TMsg::OverallGraph);
  EXPECT_EQ(PageChartTitleMsg(0), TMsg::OverallGraphMs);
  EXPECT_EQ(PageNameMsg(5), TMsg::Graph5);
  EXPECT_EQ(MessageText(PageChartTitleMsg(2), 1), "Graph #2, ms");
  EXPECT_THROW(PageNameMsg(6), std::out_of_range);
}

TEST(Language, RussianLocaleNames) {
  // Only "ru" alone or "ru" followed by '_', '.' or '@' counts as Russian, so "rus" and "C.UTF-8"
  // do not.
  const std::vector<std::pair<std::string_view, bool>> cases{
      {"ru_RU.UTF-8", true},  {"ru", true}, {"ru_UA", true},  {"ru@latin", true},
      {"ru.KOI8-R", true},    {"C", false}, {"POSIX", false}, {"en_US", false},
      {"en_US.UTF-8", false}, {"", false},  {"rus", false},   {"C.UTF-8", false},
  };
  for (const auto& [name, russian] : cases) {
    SCOPED_TRACE(std::string(name));
    EXPECT_EQ(IsRussianLocale(name), russian);
  }
}

// Restores the three locale variables a test changes.
class LocaleEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saves each variable's value, or nullopt if it was unset, and then unsets it so that every
    // test starts with none of the three.
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  void TearDown() override {
    // Restores every variable to its saved value, or unsets it if it was unset before.
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  // Listed in the precedence order checked below: LC_ALL over LC_MESSAGES over LANG.
  static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(LocaleEnvironment, FirstNonEmptyOfLcAllLcMessagesLang) {
  // With all three unset the answer is English; each higher-precedence variable then overrides the
  // one below it.
  EXPECT_EQ(SystemLanguageIndex(), kLanguageEnglish);
  setenv("LANG", "ru_RU.UTF-8", 1);
  EXPECT_EQ(SystemLanguageIndex(), kLanguageRussian);
  setenv("LC_MESSAGES", "en_GB.UTF-8", 1);
  EXPECT_EQ(SystemLanguageIndex(), kLanguageEnglish);
  setenv("LC_ALL", "ru_RU", 1);
  EXPECT_EQ(SystemLanguageIndex(), kLanguageRussian);
  // An empty LC_ALL is skipped, so LC_MESSAGES decides.
  setenv("LC_ALL", "", 1);  // empty counts as unset
  EXPECT_EQ(SystemMessagesLocale(), "en_GB.UTF-8");
}

TEST(Language, StoredIndexOutsideZeroOneFallsBack) {
  // A stored index is kept only if it is 0 or 1; 65536 and -1 fall back too, so the value is not
  // cut to 16 bits first.
  EXPECT_EQ(ValidLanguageIndexOr(0, 1), 0);
  EXPECT_EQ(ValidLanguageIndexOr(1, 0), 1);
  EXPECT_EQ(ValidLanguageIndexOr(2, 0), 0);
  EXPECT_EQ(ValidLanguageIndexOr(65535, 1), 1);
  EXPECT_EQ(ValidLanguageIndexOr(-1, 1), 1);
  EXPECT_EQ(ValidLanguageIndexOr(65536, 0), 0);
}

TEST(Language, Tables) {
  // Listed delays map to their positions (100 to 0, 2000 to 10, 10000 to 13). Values not in the
  // table, such as 0, -5, 250 and 750, give 4, the same as 500.
  const std::vector<std::pair<int32_t, int>> delays{{100, 0},    {500, 4}, {750, 4}, {2000, 10},
                                                    {10000, 13}, {0, 4},   {-5, 4},  {250, 4}};
  for (const auto& [ms, index] : delays) {
    SCOPED_TRACE(ms);
    EXPECT_EQ(DelayIndex(ms), index);
  }
  EXPECT_EQ(TimeSpanTable[5], 1800);  // "30 minutes"
  EXPECT_EQ(TimeSpanTable[7], 7200);  // "2 hours"
  EXPECT_EQ(DefaultChartColors[0], 0xC8FFFFu);
}

TEST(FileVersion, FormatsFourNumbersWithoutLeadingZeros) {
  // Each 32-bit word splits into its high and low 16 bits: (1<<16)|7 gives "1.7" and 12 gives
  // "0.12", with no leading zeros.
  EXPECT_EQ(FormatFileVersion((1u << 16) | 7u, (0u << 16) | 12u), "1.7.0.12");
  EXPECT_EQ(FormatFileVersion(0xFFFFFFFFu, 0), "65535.65535.0.0");
}

TEST(FileVersion, ReadsTheStampOrAnswersZeros) {
  EXPECT_EQ(GetFileVersionString(kData + "stamped.bin"), "1.7.0.12");
  EXPECT_EQ(GetFileVersionString(kData + "unstamped.bin"), "0.0.0.0");
  EXPECT_EQ(GetFileVersionString(kData + "missing.bin"), "0.0.0.0");
  EXPECT_EQ(GetFileVersionString(kData), "0.0.0.0");  // a folder
  EXPECT_EQ(GetFileVersionString(""), "0.0.0.0");
}

TEST(FileVersion, FindsAStampAcrossTheReadBoundary) {
  const test::TTestFolder dir("tv_version");
  const auto path = dir / "stamped.bin";
  // The stamp text is 21 characters plus its value. A pad of 65511 puts the value across the
  // 65536-byte mark, a pad of 65533 splits the marker itself, and a pad of 65537 puts everything
  // after it.
  for (size_t pad : {65536u - 25u, 65536u - 3u, 65536u + 1u}) {
    SCOPED_TRACE(pad);
    {
      // The inner block closes the stream, so the bytes are on disk before the file is read.
      std::ofstream out(path, std::ios::binary);
      out << std::string(pad, 'x') << "TARVELIN_FILE"
          << "VERSION=2.10.300.4000" << '\0';
    }
    EXPECT_EQ(GetFileVersionString(path.string()), "2.10.300.4000");
  }
}

TEST(FileVersion, TheRunningProgramAndOtherBinariesAnswerTheBuildVersion) {
  EXPECT_EQ(GetFileVersionString("/proc/self/exe"), ProgramVersion());
  // This test binary carries the stamp; a copy of it is "another file" with the same version.
  const test::TTestFolder dir("tv_version_copy");
  const auto copy = dir / "copy";
  // A copy made from /proc/self/exe is a separate file that carries the same stamp as this test
  // binary.
  std::filesystem::copy_file("/proc/self/exe", copy, std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(GetFileVersionString(copy.string()), ProgramVersion());
  // The program version and the TARVELIN_VERSION macro share their first four characters.
  EXPECT_EQ(ProgramVersion().substr(0, 4), std::string(TARVELIN_VERSION).substr(0, 4));
}

}  // namespace
}  // namespace tv
