/*
 * Builds the status texts for a graph page and for the overall page. Each shows a countdown of
 * results still needed until enough have arrived, then the rounded statistics.
 */
#include "program/status_texts.h"

#include <algorithm>
#include <cmath>

#include "settings/language.h"

namespace tv {

namespace {

// Halves to even, as the rest of the program rounds.
long RoundEven(double v) { return std::lrint(v); }

}  // namespace

std::string GraphStatusText(const TGraphStatus& s) {
  // Statistics appear only once more results than the window have arrived; window 20 with 20
  // received still gives the estimate text, ending in 0.
  if (s.received <= s.window) {
    return std::string(Msg(TMsg::AveragePingEstimate)) + std::to_string(s.window - s.received);
  }
  std::string text = s.name + ": " + std::to_string(RoundEven(s.average)) + " ms; " +
                     std::string(Msg(TMsg::Uniformity)) + ": " +
                     std::to_string(RoundEven(100 * s.uniformity)) + "%; " + std::string(Msg(TMsg::Density)) +
                     ": " + std::to_string(RoundEven(100 * s.density)) + "%";
  if (s.online >= 0) text += "; " + std::string(Msg(TMsg::Online)) + ": " + std::to_string(s.online);
  return text;
}

std::string OverallStatusText(const std::vector<TOverallEntry>& checked, int window) {
  struct Item {
    std::string_view name;
    long rounded;
  };
  std::vector<Item> list;
  list.reserve(checked.size());
  int left = window;
  for (const TOverallEntry& e : checked) {
    if (e.received > window) {
      // Before the first entry whose rounded average exceeds this unrounded one: ascending,
      // and equal values keep list order.
      auto at = std::find_if(list.begin(), list.end(),
                             [&](const Item& it) { return double(it.rounded) > e.average; });
      // Sorting by example: averages 42.6, 17.2 and 42.4 in list order round to 43, then 17 goes
      // before it, then 42 goes before 43, giving 17, 42 and 43 ms.
      list.insert(at, Item{e.name, RoundEven(e.average)});
    } else {
      // The countdown is the smallest number still needed among clusters not yet full: window 20
      // with 5 and 12 received gives min(20, 15, 8) = 8.
      left = std::min(left, window - e.received);
    }
  }
  if (list.empty()) return std::string(Msg(TMsg::AveragePingEstimate)) + std::to_string(left);
  std::string text;
  for (const Item& it : list) {
    if (!text.empty()) text += "; ";
    text.append(it.name).append(": ").append(std::to_string(it.rounded)).append(" ms");
  }
  return text;
}

}  // namespace tv
