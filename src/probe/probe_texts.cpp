/*
 * Builds the texts shown to the user from ICMP status codes and status-panel numbers, using the
 * platform's status names and the language tables.
 */
#include "probe_texts.h"

#include "platform/icmp.h"
#include "settings/language.h"

namespace tv {

TCodeTexts CodeTexts(uint32_t code, uint8_t kind, int timeoutMs) {
  TCodeTexts t{IcmpStatusName(code, kind), IcmpStatusText(code, kind)};
  // A reply time-out with a text gets the time-out in force appended, so 1000 adds " 1000 ms";
  // other codes are left as they are.
  if (kind == kKindReply && code == kStatusTimedOut && !t.Text.empty())
    t.Text += " " + std::to_string(timeoutMs) + " ms";
  return t;
}

std::string CodeLine(uint32_t code, uint8_t kind, int timeoutMs) {
  const TCodeTexts t = CodeTexts(code, kind, timeoutMs);
  return t.Text.empty() ? t.Name : t.Name + ": " + t.Text;
}

std::string PanelPrefix(int panel, unsigned languageIndex) {
  switch (panel) {
    case 0:
      return std::string(MessageText(TMsg::Requests, languageIndex));
    case 1:
      return std::string(MessageText(TMsg::Errors, languageIndex));
    default:
      return {};
  }
}

std::string PanelPrefix(int panel) { return PanelPrefix(panel, LanguageIndex.load()); }

}  // namespace tv
