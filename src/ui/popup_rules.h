#pragma once
// When the commands of the chart pages' popup menus are enabled. Commands without a rule here
// (reset all statistics, screenshot, texts, colours, route tracing, request DNS) always are.

#include <array>
#include <string_view>

class QObject;

namespace tv {

// What the rules look at; the window fills it from its widgets before a menu opens.
struct TPopupState {
  int ActivePage = 0;  // 0..5 chart pages, 6 Options, 7 About
  int HopRows = -1;    // rows of the active page's hop list; -1 when it has none
  bool HopRowSelected = false;
  int ErrorRows = 0;  // rows of the error list
  bool ErrorRowSelected = false;
  int ClusterCount = 0;
  bool StatusTextEmpty = true;  // status panel 2
  int ActiveTreeNodes = 0;      // nodes of the active page's tree (the overall one off the charts)
  int OverallTreeNodes = 0;
};

// The commands with a rule, by their action names.
inline constexpr std::array<std::string_view, 12> kRuledPopupActions{
    "aPMGetTracingData",  "aPMGetCurrentTrace", "aPMGetErrorsData",   "aPMClearErrorList",
    "aPMGetCurrentError", "aPMGetServerData",   "aPMClearServerData", "aPMCopyStatusData",
    "aPMFullExpand",      "aPMFullCollapse",    "aPMCheckAll",        "aPMUnCheckAll"};

// Whether the named command is enabled; true for a name without a rule.
bool PopupActionEnabled(std::string_view action, const TPopupState& s);
// Sets the enabled state of every ruled action found among the direct children of `owner`
// (by object name); the others are left alone.
void ApplyPopupRules(QObject& owner, const TPopupState& s);

}  // namespace tv
