#pragma once
// Texts of the message table (and other UTF-8 strings of the core) as Qt strings for the widgets.

#include <QString>
#include <string>
#include <string_view>

#include "settings/messages.h"

namespace tv {

QString QUtf8(std::string_view utf8);
// Throws std::out_of_range for a language above 1, as the message table does.
QString UiText(TMsg m, unsigned language);

// The application's title as captions, boxes and statistics give it.
std::string ApplicationTitle();

// Qt's own texts (the standard buttons of message boxes, the file dialog) follow the interface
// language, from the Qt translations the system installs; English where they are missing.
// Main thread. Returns whether that language's translation is in use.
bool ApplyQtTranslation(unsigned language);

}  // namespace tv
