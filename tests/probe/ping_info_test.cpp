/*
 * Drives the statistics of one ping target through scripted steps and checks every figure it
 * keeps: sent and lost counts, extremes, the last ping, hop count, the sample window, two moving
 * averages, and the uniformity and density ratios. A rig owns the settings, a fixed clock and
 * counting handlers, and a table of scenarios feeds it short text steps. Separate tests pin down
 * the semicolon log line, its rounding and separator, and settings that are read at use and
 * clamped.
 */
#include "probe/ping_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tv {
namespace {

// Sample lines carry the time passed with the sample; loss lines carry the clock's time.
const TDateTime kSampleTime = EncodeDateTime({2024, 3, 5, 14, 7, 9, 42});
const TDateTime kLossTime = EncodeDateTime({2024, 3, 5, 14, 7, 11, 43});

// One statistics object with its own settings, a fixed clock and counted handlers.
struct TStatsRig {
  TProgramSettings settings;
  int changed = 0;
  int samples = 0;
  std::vector<std::string> lines;
  std::unique_ptr<TPingInfo> info;

  explicit TStatsRig(int32_t window = 20) {
    settings.PingAverageSmoothingWindow = window;
    info = std::make_unique<TPingInfo>(
        3, nullptr,
        [this](int32_t c, int32_t p) {
          EXPECT_EQ(c, 3);
          EXPECT_EQ(p, 2);
          ++samples;
        },
        [this](int32_t c, int32_t p) {
          EXPECT_EQ(c, 3);
          EXPECT_EQ(p, 2);
          ++changed;
        },
        2, settings);
    info->Name = "EU1";
    info->DecimalSeparator = ".";
    info->Clock = [] { return kLossTime; };
    info->OnLog = [this](const std::string& l) { lines.push_back(l); };
  }

  // Steps: "ok <rtt> [ttl <reply ttl>] [x<repeat>]", "loss [n]", "sent <n>", "N <window>",
  // "online <n>", "reset". A loss sets LastPing to the timeout first, as the cluster does.
  void Run(const std::vector<std::string>& steps) {
    for (const auto& step : steps) {
      std::istringstream in(step);
      std::string op;
      in >> op;
      if (op == "ok") {
        int rtt = 0, ttl = 64, repeat = 1;
        in >> rtt;
        for (std::string word; in >> word;) {
          if (word == "ttl")
            in >> ttl;
          else if (word[0] == 'x')
            repeat = std::stoi(word.substr(1));
        }
        for (int i = 0; i < repeat; ++i) info->AddSample(rtt, static_cast<uint8_t>(ttl), kSampleTime);
      } else if (op == "loss") {
        int n = 1;
        in >> n;
        // A zero loss leaves LastPing alone, so the zero-count scenario can show that nothing
        // changes.
        if (n != 0) info->LastPing = info->PingTimeout();
        info->AddLoss(n);
      } else if (op == "sent") {
        int n = 0;
        in >> n;
        info->AddSent(n);
      } else if (op == "N") {
        int n = 0;
        in >> n;
        settings.PingAverageSmoothingWindow = n;
      } else if (op == "online") {
        int n = 0;
        in >> n;
        info->SetOnline(n);
      } else if (op == "reset") {
        info->Reset();
      } else {
        FAIL() << "unknown step " << step;
      }
    }
  }
};

// NAN fails every comparison, so the check below uses isnan to skip it.
constexpr double kSkip = NAN;  // an average the scenario does not pin down

// Defaults are the figures of a fresh object: minimum and last ping at the 1500 ms default
// timeout, one hop, online -1.
struct TExpect {
  int sent = 0, lost = 0, min = 1500, max = 0, last = 1500, hops = 1, online = -1;
  std::vector<int32_t> window;
  double average = 0, fast = 0, uniformity = 0, density = 0;
  bool hasData = false;
  int changed = 0, samples = 0;
};

struct TScenario {
  const char* name;
  int32_t window;
  std::vector<std::string> steps;
  TExpect expect;
};
// Names the case in test listings instead of a byte dump.
void PrintTo(const TScenario& c, std::ostream* os) { *os << c.name; }

std::vector<int32_t> Repeat(int32_t v, int n) { return std::vector<int32_t>(static_cast<size_t>(n), v); }

// One scenario per block reads better than one field per line.
// clang-format off
const std::vector<TScenario> kScenarios = {
    {"FirstSample", 20, {"ok 50"},
     {.min = 50, .max = 50, .last = 50, .hops = 0, .window = {50}, .average = 50, .fast = 50,
      .hasData = true, .samples = 1}},
    {"SecondSampleMovesBothAverages", 20, {"ok 50", "ok 40"},
     {.min = 40, .max = 50, .last = 40, .hops = 0, .window = {50, 40}, .average = 1030.0 / 21,
      .fast = 330.0 / 7, .hasData = true, .samples = 2}},
    {"AlphaKeepsTheBuiltInWindowLength", 5, {"ok 50", "ok 40"},
     {.min = 40, .max = 50, .last = 40, .hops = 0, .window = {50, 40}, .average = 1030.0 / 21,
      .fast = 330.0 / 7, .hasData = true, .samples = 2}},
    {"FullWindowOfEqualValues", 20, {"ok 30 x20"},
     {.min = 30, .max = 30, .last = 30, .hops = 0, .window = Repeat(30, 20), .average = 30, .fast = 30,
      .uniformity = 1, .density = 1, .hasData = true, .samples = 20}},
    {"RatiosStayZeroUntilTheWindowIsFull", 20, {"ok 30 x19"},
     {.min = 30, .max = 30, .last = 30, .hops = 0, .window = Repeat(30, 19), .average = 30, .fast = 30,
      .hasData = true, .samples = 19}},
    {"LossEmptiesTheWindowAndKeepsTheRest", 20, {"sent 21", "ok 30 x20", "loss"},
     {.sent = 21, .lost = 1, .min = 30, .max = 30, .last = 1500, .hops = 0, .window = {}, .average = 30,
      .fast = 30, .uniformity = 1, .density = 1, .hasData = true, .changed = 2, .samples = 20}},
    {"NextSampleAfterALossZeroesTheRatios", 20, {"ok 30 x20", "loss", "ok 30 x19"},
     {.lost = 1, .min = 30, .max = 30, .last = 30, .hops = 0, .window = Repeat(30, 19), .average = 30,
      .fast = 30, .hasData = true, .changed = 1, .samples = 39}},
    {"WindowRefilledAfterALoss", 20, {"ok 30 x20", "loss 2", "ok 30 x20"},
     {.lost = 2, .min = 30, .max = 30, .last = 30, .hops = 0, .window = Repeat(30, 20), .average = 30,
      .fast = 30, .uniformity = 1, .density = 1, .hasData = true, .changed = 1, .samples = 40}},
    {"RatiosOfAVariedWindow", 4, {"ok 10", "ok 20", "ok 30", "ok 40"},
     {.min = 10, .max = 40, .last = 40, .hops = 0, .window = {10, 20, 30, 40}, .average = 142250.0 / 9261,
      .fast = 8270.0 / 343, .uniformity = 0.25, .density = 0.625, .hasData = true, .samples = 4}},
    {"WindowSlidesOverTheLastN", 4, {"ok 10", "ok 20", "ok 30", "ok 40", "ok 50"},
     {.min = 10, .max = 50, .last = 50, .hops = 0, .window = {20, 30, 40, 50},
      .average = 3628850.0 / 194481, .fast = 75650.0 / 2401, .uniformity = 0.4, .density = 0.7,
      .hasData = true, .samples = 5}},
    {"ShorterWindowSettingTrimsTheWindow", 5,
     {"ok 1", "ok 2", "ok 3", "ok 4", "ok 5", "ok 6", "ok 7", "ok 8", "ok 9", "ok 10", "N 3", "ok 11"},
     {.min = 1, .max = 11, .last = 11, .hops = 0, .window = {9, 10, 11}, .average = kSkip, .fast = kSkip,
      .uniformity = 9.0 / 11, .density = 10.0 / 11, .hasData = true, .samples = 11}},
    {"WindowLengthZeroCountsAsOne", 0, {"ok 50", "ok 40"},
     {.min = 40, .max = 50, .last = 40, .hops = 0, .window = {40}, .average = 1030.0 / 21, .fast = 330.0 / 7,
      .uniformity = 1, .density = 1, .hasData = true, .samples = 2}},
    {"NegativeWindowLengthCountsAsOne", -3, {"ok 50", "loss", "ok 40"},
     {.lost = 1, .min = 40, .max = 50, .last = 40, .hops = 0, .window = {40}, .average = 1030.0 / 21,
      .fast = 330.0 / 7, .uniformity = 1, .density = 1, .hasData = true, .changed = 1, .samples = 2}},
    {"ZeroMaximumGivesZeroRatiosAndAveragesReseed", 2, {"ok 0", "ok 0"},
     {.min = 0, .max = 0, .last = 0, .hops = 0, .window = {0, 0}, .hasData = true, .samples = 2}},
    {"HopsFromAReplyTtlBelowTheSetting", 20, {"ok 20 ttl 52"},
     {.min = 20, .max = 20, .last = 20, .hops = 12, .window = {20}, .average = 20, .fast = 20,
      .hasData = true, .samples = 1}},
    {"NoHopsFromAReplyTtlAtOrAboveTheSetting", 20, {"ok 20 ttl 52", "ok 20 ttl 64", "ok 20 ttl 200"},
     {.min = 20, .max = 20, .last = 20, .hops = 0, .window = {20, 20, 20}, .average = 20, .fast = 20,
      .hasData = true, .samples = 3}},
    {"ZeroCountsChangeNothingAndCallNothing", 20, {"sent 0", "loss 0"}, {}},
    {"OnlineCountIsKept", 20, {"online 1234"}, {.online = 1234}},
    {"ResetClearsAllButHasDataAndHops", 20, {"sent 3", "online 7", "ok 20 ttl 52", "loss", "reset"},
     {.hops = 12, .hasData = true, .changed = 3, .samples = 2}},
};
// clang-format on

class PingInfoScenario : public testing::TestWithParam<TScenario> {};

TEST_P(PingInfoScenario, EndsWithTheExpectedFigures) {
  const TScenario& s = GetParam();
  TStatsRig rig(s.window);
  rig.Run(s.steps);
  const TPingInfo& i = *rig.info;
  const TExpect& e = s.expect;
  EXPECT_EQ(i.Sent, e.sent);
  EXPECT_EQ(i.Lost, e.lost);
  EXPECT_EQ(i.MinPing, e.min);
  EXPECT_EQ(i.MaxPing, e.max);
  EXPECT_EQ(i.LastPing, e.last);
  EXPECT_EQ(i.Hops, e.hops);
  EXPECT_EQ(i.Online, e.online);
  EXPECT_EQ(i.Window, e.window);
  if (!std::isnan(e.average)) {
    EXPECT_NEAR(i.Average, e.average, 1e-9);
  }
  if (!std::isnan(e.fast)) {
    EXPECT_NEAR(i.FastAverage, e.fast, 1e-9);
  }
  EXPECT_NEAR(i.Uniformity, e.uniformity, 1e-12);
  EXPECT_NEAR(i.Density, e.density, 1e-12);
  EXPECT_EQ(i.HasData, e.hasData);
  EXPECT_EQ(rig.changed, e.changed);
  EXPECT_EQ(rig.samples, e.samples);
  if (!i.Window.empty()) {
    // WindowMin and WindowMax are checked only when the window holds values.
    EXPECT_EQ(i.WindowMin, *std::min_element(e.window.begin(), e.window.end()));
    EXPECT_EQ(i.WindowMax, *std::max_element(e.window.begin(), e.window.end()));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, PingInfoScenario, testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PingInfo, WritesTheSampleLineFromTheCurrentFields) {
  TStatsRig rig;
  rig.info->Average = 44.567;
  rig.info->Uniformity = 0.5;
  rig.info->Density = 0.75;
  // Fields: date, time with milliseconds, name, online count or "-", ping, average to 2 decimals,
  // uniformity, density, and a loss flag.
  EXPECT_EQ(rig.info->SampleLine(kSampleTime, 45), "05-03-2024;14:07:09.042;EU1;-;45;44.57;0.5;0.75;0");
  rig.info->DecimalSeparator = ",";
  rig.info->SetOnline(812);
  EXPECT_EQ(rig.info->SampleLine(kSampleTime, 45), "05-03-2024;14:07:09.042;EU1;812;45;44,57;0,5;0,75;0");
}

TEST(PingInfo, LogsASampleLineAtTheSampleTimeAndALossLineAtTheCurrentTime) {
  TStatsRig rig(2);
  // A sample line uses the sample's time, a loss line the clock's; the loss line shows the timeout
  // as its ping and 0 for both ratios. Online 0 is printed as 0, not "-". The last average is
  // 800/21 + (7 - 800/21)*2/21 = 35.13.
  rig.Run({"ok 40", "ok 20", "loss", "online 0", "ok 7"});
  // Average 800/21 = 38.095...; window [40, 20]: U = 20/40, D = 30/40.
  const std::vector<std::string> expected = {
      "05-03-2024;14:07:09.042;EU1;-;40;40;0;0;0",
      "05-03-2024;14:07:09.042;EU1;-;20;38.1;0.5;0.75;0",
      "05-03-2024;14:07:11.043;EU1;-;1500;38.1;0;0;1",
      "05-03-2024;14:07:09.042;EU1;0;7;35.13;0;0;0",
  };
  EXPECT_EQ(rig.lines, expected);
}

TEST(PingInfo, RoundsTheLoggedFiguresToTheirDecimals) {
  TStatsRig rig(3);
  rig.info->DecimalSeparator = ",";
  rig.Run({"ok 30", "ok 20", "ok 10"});
  // Window [30, 20, 10]: U = 1/3, D = 2/3; Average = 2790/441 + 20/21 + ... = 27.2335...
  ASSERT_EQ(rig.lines.size(), 3u);
  // Average keeps 2 decimals and the ratios 3.
  EXPECT_EQ(rig.lines[2], "05-03-2024;14:07:09.042;EU1;-;10;27,23;0,333;0,667;0");
}

TEST(PingInfo, TimeoutAndTtlSettingsAreReadAtUseAndClamped) {
  TStatsRig rig;
  rig.settings.PingTimeout = 300;
  rig.settings.PingTtl = 0;
  rig.Run({"ok 20 ttl 0", "loss"});
  // The 0 TTL setting is raised to 1, so a reply TTL of 0 gives 1 hop.
  EXPECT_EQ(rig.info->Hops, 1) << "a TTL setting of 0 is sent as 1";
  EXPECT_EQ(rig.info->LastPing, 300);
  EXPECT_EQ(rig.lines.back(), "05-03-2024;14:07:11.043;EU1;-;300;20;0;0;1");
  rig.settings.PingTimeout = -5;
  // Reset reads the timeout anew and raises -5 to 1.
  rig.info->Reset();
  EXPECT_EQ(rig.info->MinPing, 1);
  EXPECT_EQ(rig.info->WindowMin, 1);
  EXPECT_EQ(rig.info->LastPing, 1);
}

TEST(PingInfo, LastPingIsWrittenEvenWhenAHandlerThrows) {
  TStatsRig rig;
  rig.info->OnSample = [](int32_t, int32_t) { throw std::runtime_error("handler failed"); };
  EXPECT_THROW(rig.info->AddSample(77, 64, kSampleTime), std::runtime_error);
  // LastPing and the window are written before the handler runs, so they survive its throw.
  EXPECT_EQ(rig.info->LastPing, 77);
  EXPECT_EQ(rig.info->Window, std::vector<int32_t>{77});
}

TEST(PingInfo, StartsFromTheTimeoutInForceAtCreation) {
  TProgramSettings settings;
  settings.PingTimeout = 900;
  TPingInfo info(0, nullptr, nullptr, nullptr, 0, settings);
  EXPECT_EQ(info.MinPing, 900);
  EXPECT_EQ(info.WindowMin, 900);
  EXPECT_EQ(info.LastPing, 900);
  EXPECT_EQ(info.Hops, 1);
  EXPECT_EQ(info.Online, -1);
  EXPECT_FALSE(info.HasData);
  EXPECT_DOUBLE_EQ(info.Alpha, 2.0 / 21);
  // 2/7, the fast alpha for a window of 6.
  EXPECT_DOUBLE_EQ(info.FastAlpha, 0.2857142857142857);
  // With no handlers set, both calls still update the counts.
  info.AddSample(5, 64, kSampleTime);  // no handler set: nothing to call
  info.AddLoss(1);
  EXPECT_EQ(info.Lost, 1);
}

}  // namespace
}  // namespace tv
