/*
 * Keeps one cluster's ping statistics for one chart page and turns them into CSV log lines: the
 * counters, two exponential averages and a sliding window of recent round-trip times. AddSent,
 * AddLoss, AddSample and Reset change the fields, then notify through OnChanged or OnSample and
 * hand a finished line to OnLog. Time-out, TTL and window length are read from the shared settings
 * at each use.
 */
#include "ping_info.h"

#include <algorithm>
#include <charconv>

#include "platform/numfmt.h"

namespace tv {

namespace {

void AppendPadded(std::string& out, int value, int width) {
  char buf[16];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  for (int n = static_cast<int>(res.ptr - buf); n < width; ++n) out += '0';
  out.append(buf, res.ptr);
}

void AppendInt(std::string& out, long long value) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

// Sets LastPing however AddSample leaves, a throwing handler included.
struct TLastPingGuard {
  int32_t& target;
  int32_t value;
  ~TLastPingGuard() { target = value; }
};

}  // namespace

TPingInfo::TPingInfo(int32_t clusterIndex, TLogSink onLog, TPingInfoHandler onSample,
                     TPingInfoHandler onChanged, int32_t page, const TProgramSettings& settings)
    : ClusterIndex(clusterIndex),
      Page(page),
      OnChanged(std::move(onChanged)),
      OnSample(std::move(onSample)),
      OnLog(std::move(onLog)),
      DecimalSeparator(UserDecimalSeparator()),
      settings_(settings) {
  // Before any sample the minimum, window minimum and last ping start at the time-out, so a first
  // rtt below it replaces them.
  MinPing = WindowMin = LastPing = PingTimeout();
}

int32_t TPingInfo::PingTimeout() const { return std::max<int32_t>(settings_.PingTimeout.load(), 1); }

uint8_t TPingInfo::PingTtl() const { return std::max<uint8_t>(settings_.PingTtl.load(), 1); }

// A hand-edited settings file may hold 0 or less; a window needs at least one value.
int32_t TPingInfo::WindowLength() const {
  return std::max<int32_t>(settings_.PingAverageSmoothingWindow.load(), 1);
}

void TPingInfo::Changed() {
  if (OnChanged) OnChanged(ClusterIndex, Page);
}

void TPingInfo::AddSent(int32_t n) {
  if (n == 0) return;
  Sent += n;
  Changed();
}

void TPingInfo::AddLoss(int32_t n) {
  if (n == 0) return;
  // A loss empties the window, so Uniformity and Density stay 0 until it holds WindowLength values
  // again.
  Window.clear();
  Lost += n;
  Changed();
  if (OnLog) OnLog(LossLine(Clock ? Clock() : Now()));
}

void TPingInfo::AddSample(int32_t rtt, uint8_t replyTtl, TDateTime time) {
  // The guard writes rtt to LastPing only as AddSample returns, so the handlers called below still
  // see the previous value.
  TLastPingGuard lastPing{LastPing, rtt};
  HasData = true;
  const uint8_t ttl = PingTtl();
  // With TTL 128 and a reply TTL of 116, Hops is 12; a reply TTL at or above ours gives 0.
  Hops = replyTtl < ttl ? static_cast<uint8_t>(ttl - replyTtl) : 0;
  if (rtt < MinPing) MinPing = rtt;
  if (rtt > MaxPing) MaxPing = rtt;
  // An average of 0 counts as no value yet, so the first sample is taken as is; with Alpha 2/21,
  // an average of 40 and an rtt of 61 give 42.
  Average = Average == 0 ? rtt : Average * (1 - Alpha) + rtt * Alpha;
  FastAverage = FastAverage == 0 ? rtt : FastAverage * (1 - FastAlpha) + rtt * FastAlpha;

  const size_t n = static_cast<size_t>(WindowLength());
  Window.push_back(rtt);
  // Keeps only the newest WindowLength values; a window shortened in the settings is cut at once.
  if (Window.size() > n) Window.erase(Window.begin(), Window.end() - static_cast<std::ptrdiff_t>(n));

  const auto [lo, hi] = std::minmax_element(Window.begin(), Window.end());
  WindowMin = *lo;
  WindowMax = *hi;
  double sum = 0;
  for (int32_t v : Window) sum += v;
  WindowAverage = sum / static_cast<double>(Window.size());

  // Only a full window gives these: with 10, 20 and 30 in a window of three, Uniformity is 10/30
  // and Density 20/30.
  if (Window.size() == n && WindowMax > 0) {
    Uniformity = static_cast<double>(WindowMin) / WindowMax;
    Density = WindowAverage / WindowMax;
  } else {
    Uniformity = 0;
    Density = 0;
  }
  if (OnSample) OnSample(ClusterIndex, Page);
  if (OnLog) OnLog(SampleLine(time, rtt));
}

void TPingInfo::Reset() {
  const int32_t timeout = PingTimeout();
  Sent = 0;
  Lost = 0;
  EchoPending = false;
  Window.clear();
  MinPing = timeout;
  MaxPing = 0;
  Average = 0;
  FastAverage = 0;
  Online = -1;
  WindowAverage = 0;
  WindowMin = timeout;
  WindowMax = 0;
  Uniformity = 0;
  Density = 0;
  LastPing = timeout;
  Changed();
  if (OnSample) OnSample(ClusterIndex, Page);
}

// "dd-mm-yyyy;hh:nn:ss.zzz;<name>;<online>;"
std::string TPingInfo::LinePrefix(TDateTime time) const {
  const TDateParts p = DecodeDateTime(time);
  std::string line;
  line.reserve(64 + Name.size());
  AppendPadded(line, p.day, 2);
  line += '-';
  AppendPadded(line, p.month, 2);
  line += '-';
  AppendPadded(line, p.year, 4);
  line += ';';
  AppendPadded(line, p.hour, 2);
  line += ':';
  AppendPadded(line, p.minute, 2);
  line += ':';
  AppendPadded(line, p.second, 2);
  line += '.';
  AppendPadded(line, p.millisecond, 3);
  line += ';';
  line += Name;
  line += ';';
  if (Online == -1)
    line += '-';
  else
    AppendInt(line, Online);
  line += ';';
  return line;
}

std::string TPingInfo::SampleLine(TDateTime time, int32_t rtt) const {
  std::string line = LinePrefix(time);
  AppendInt(line, rtt);
  line += ';';
  line += FormatRounded(Average, 2, DecimalSeparator);
  line += ';';
  line += FormatRounded(Uniformity, 3, DecimalSeparator);
  line += ';';
  line += FormatRounded(Density, 3, DecimalSeparator);
  // The last field flags a loss: 0 here, 1 on a loss line, whose rtt field holds the time-out and
  // whose Uniformity and Density are 0.
  line += ";0";
  return line;
}

std::string TPingInfo::LossLine(TDateTime time) const {
  std::string line = LinePrefix(time);
  AppendInt(line, PingTimeout());
  line += ';';
  line += FormatRounded(Average, 2, DecimalSeparator);
  line += ";0;0;1";
  return line;
}

}  // namespace tv
