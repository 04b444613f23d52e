#include "ui/ui_text.h"

namespace tv {

QString QUtf8(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString UiText(TMsg m, unsigned language) { return QUtf8(MessageText(m, language)); }

}  // namespace tv
