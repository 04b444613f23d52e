/*
 * Turns a TPopupState snapshot into enabled flags for the popup commands. PopupActionEnabled
 * matches the name through a chain of comparisons. ApplyPopupRules asks it once for each entry of
 * kRuledPopupActions, so a command that is not listed there keeps its state.
 */
#include "ui/popup_rules.h"

#include <QAction>

namespace tv {

bool PopupActionEnabled(std::string_view a, const TPopupState& s) {
  // Both -1 (no hop list) and 0 rows leave the tracing commands disabled.
  const bool hops = s.HopRows > 0;
  if (a == "aPMGetTracingData") return hops;
  if (a == "aPMGetCurrentTrace") return hops && s.HopRowSelected;
  if (a == "aPMGetErrorsData" || a == "aPMClearErrorList") return s.ErrorRows > 0;
  if (a == "aPMGetCurrentError") return s.ErrorRows > 0 && s.ErrorRowSelected;
  if (a == "aPMGetServerData") return s.ClusterCount > 0;
  // Odd but meant: the cluster reset follows the status text, not the node under the mouse.
  if (a == "aPMClearServerData") return !s.StatusTextEmpty;
  // Only the six chart pages, 0 to 5, have status data to copy.
  if (a == "aPMCopyStatusData") return s.ActivePage >= 0 && s.ActivePage < 6;
  if (a == "aPMFullExpand" || a == "aPMFullCollapse") return s.ActiveTreeNodes > 0;
  if (a == "aPMCheckAll" || a == "aPMUnCheckAll") return s.ActivePage == 0 && s.OverallTreeNodes > 0;
  return true;
}

void ApplyPopupRules(QObject& owner, const TPopupState& s) {
  for (std::string_view name : kRuledPopupActions) {
    const QString objectName = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    if (auto* action = owner.findChild<QAction*>(objectName, Qt::FindDirectChildrenOnly))
      action->setEnabled(PopupActionEnabled(name, s));
  }
}

}  // namespace tv
