#pragma once
// The texts of the third status panel, from a page's statistics.

#include <string>
#include <string_view>
#include <vector>

namespace tv {

// Status panel 2 of a graph page for one cluster.
struct TGraphStatus {
  std::string name;
  int received = 0;
  int window = 20;
  double average = 0;
  double uniformity = 0;  // 0..1
  double density = 0;     // 0..1
  int online = -1;
};
std::string GraphStatusText(const TGraphStatus& s);

// Status panel 2 of the overall page: the checked clusters in list order. The names are viewed,
// not copied: the text is built at every result from names that outlive the call.
struct TOverallEntry {
  std::string_view name;
  int received = 0;
  double average = 0;
};
std::string OverallStatusText(const std::vector<TOverallEntry>& checked, int window);

}  // namespace tv
