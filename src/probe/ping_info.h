#pragma once
// The statistics of one cluster on one chart page, fed on the main thread by the cluster's
// handlers and read by the main window (tree, status bar, metric table, automatic Y scale).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/datetime.h"
#include "settings/program_settings.h"

namespace tv {

// Receives finished CSV lines (without line end), e.g. the page's TLog::Add.
using TLogSink = std::function<void(const std::string& line)>;
// (cluster index, page)
using TPingInfoHandler = std::function<void(int32_t clusterIndex, int32_t page)>;

class TPingInfo {
 public:
  // The window length Alpha is derived from. The statistics are created before the settings
  // file is applied, so the moving average always used the built-in window length, whatever
  // the file says; the window itself follows the current setting.
  static constexpr int32_t kAlphaWindow = 20;
  static constexpr double kFastAlpha = 2.0 / 7.0;

  TPingInfo(int32_t clusterIndex, TLogSink onLog, TPingInfoHandler onSample, TPingInfoHandler onChanged,
            int32_t page, const TProgramSettings& settings);

  void AddSent(int32_t n);
  // The caller sets LastPing to the ping timeout first.
  void AddLoss(int32_t n);
  void AddSample(int32_t rtt, uint8_t replyTtl, TDateTime time);
  void SetOnline(int32_t count) { Online = count; }
  void Reset();

  // The two CSV lines, from the current fields.
  std::string SampleLine(TDateTime time, int32_t rtt) const;
  std::string LossLine(TDateTime time) const;

  bool HasData = false;
  const int32_t ClusterIndex;
  const int32_t Page;
  std::string Name;
  int32_t Sent = 0;
  int32_t Lost = 0;  // shown as "Errors"
  // An echo counted in Sent whose result has not come yet. A reset while it is out drops the
  // result when it comes, so the fresh counters never hold a loss or sample without its request;
  // a stop while it is out drops the result and uncounts the request at the next start.
  bool EchoPending = false;
  int32_t MinPing;
  int32_t MaxPing = 0;
  int32_t WindowMin;
  int32_t WindowMax = 0;
  int32_t LastPing;
  uint8_t Hops = 1;
  std::vector<int32_t> Window;  // oldest first
  int32_t Online = -1;          // -1 = unknown
  double WindowAverage = 0;
  double Average = 0;      // the average shown everywhere and logged as "AvgPing"
  double FastAverage = 0;  // only for the automatic Y scale
  double Uniformity = 0;
  double Density = 0;

  TPingInfoHandler OnChanged;
  TPingInfoHandler OnSample;
  TLogSink OnLog;

  const double Alpha = 2.0 / (kAlphaWindow + 1);
  const double FastAlpha = kFastAlpha;

  // Decimal separator of the log's real numbers, and the clock of the loss line.
  std::string DecimalSeparator;
  std::function<TDateTime()> Clock = &Now;

  // The settings as they are used: clamped to what the statistics can work with.
  int32_t PingTimeout() const;
  uint8_t PingTtl() const;
  int32_t WindowLength() const;

 private:
  void Changed();
  std::string LinePrefix(TDateTime time) const;

  const TProgramSettings& settings_;
};

}  // namespace tv
