#pragma once
// The texts the probe engine derives from codes and settings, kept in one place.

#include <cstdint>
#include <string>

namespace tv {

struct TCodeTexts {
  std::string Name;
  std::string Text;  // with " N ms" after the text of a time-out
};

// The name and text of a code; for a reply time-out (kind 1, kStatusTimedOut) with a text, the time-out
// in force is appended as " N ms".
TCodeTexts CodeTexts(uint32_t code, uint8_t kind, int timeoutMs);

// "NAME: text", or just "NAME" when there is no text.
std::string CodeLine(uint32_t code, uint8_t kind, int timeoutMs);

// The language's prefix of status panel 0 ("Requests: ") and 1 ("Errors: "); empty otherwise.
std::string PanelPrefix(int panel, unsigned languageIndex);
// The same in the current interface language.
std::string PanelPrefix(int panel);

}  // namespace tv
