#include "ui/mainwindow/page_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "settings/language.h"
#include "ui/ui_text.h"

namespace tv {

QString PageName(int page) { return QUtf8(Msg(PageNameMsg(page))); }

QString PageTabCaption(int page, bool running) {
  const QString name = PageName(page);
  return running ? QStringLiteral("[") + name + QStringLiteral("]") : name;
}

std::optional<QColor> MetricCellColour(int column, int value) {
  if (column != 3 && column != 4) return std::nullopt;
  if (value < 0) return std::nullopt;
  if (value >= 90) return kGoodCellColour;
  if (value >= 70) return kMiddlingCellColour;
  return kBadCellColour;
}

QColor HopStatusColour(const QString& status) {
  return status == QStringLiteral("OK") ? kGoodCellColour : kBadCellColour;
}

TNodeLook ServerNodeLook(bool clusterNode, bool checked, bool pageRunning, TColor clusterColour) {
  if (clusterNode && checked) {
    return {QColor(int(clusterColour & 0xFF), int((clusterColour >> 8) & 0xFF),
                   int((clusterColour >> 16) & 0xFF)),
            true};
  }
  if (pageRunning) return {kRunningNodeColour, false};
  return {};
}

QString WrapHint(const QString& text, int width) {
  QStringList lines;
  QString rest = text;
  while (rest.size() > width) {
    // The last break character that keeps the line within the width.
    int cut = -1;
    for (int i = std::min<int>(width, int(rest.size()) - 1); i > 0; --i) {
      const QChar c = rest.at(i);
      if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
        cut = i;
        break;
      }
      if (c == QLatin1Char('-') && i < width) {
        cut = i + 1;
        break;
      }
    }
    if (cut <= 0) {
      // One long word: break after it instead.
      int next = int(rest.size());
      for (int i = width; i < rest.size(); ++i) {
        const QChar c = rest.at(i);
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('-')) {
          next = c == QLatin1Char('-') ? i + 1 : i;
          break;
        }
      }
      cut = next;
    }
    lines << rest.left(cut).trimmed();
    rest = rest.mid(cut).trimmed();
  }
  if (!rest.isEmpty() || lines.isEmpty()) lines << rest;
  return lines.join(QStringLiteral("\r\n"));
}

QPoint SnapToWorkArea(QPoint pos, QSize size, const QRect& work) {
  int x = pos.x();
  int y = pos.y();
  const int right = work.x() + work.width();
  const int bottom = work.y() + work.height();
  if (std::abs(work.left() - x) < 20) x = work.left();
  if (std::abs((right - size.width()) - x) < 20) x = right - size.width();
  if (std::abs(work.top() - y) < 20) y = work.top();
  if (std::abs((bottom - size.height()) - y) < 20) y = bottom - size.height();
  return {x, y};
}

QPoint InitialWindowPosition(bool centre, QPoint saved, QSize size, const QRect& screen,
                             const std::vector<QRect>& screens) {
  const QPoint centred(screen.x() + (screen.width() - size.width()) / 2,
                       screen.y() + (screen.height() - size.height()) / 2);
  if (centre) return centred;
  const QRect frame(saved, size);
  for (const QRect& s : screens) {
    if (s.intersects(frame)) return saved;
  }
  // Saved on a monitor that is gone: keep the size, bring it back into view.
  const int x = std::clamp(saved.x(), screen.left(),
                           std::max(screen.left(), screen.x() + screen.width() - size.width()));
  const int y = std::clamp(saved.y(), screen.top(),
                           std::max(screen.top(), screen.y() + screen.height() - size.height()));
  return {x, y};
}

std::string IcmpUnavailableMessage(unsigned language, const std::string& reason) {
  const char* lead = language == 0 ? "Пинг невозможен: эхо-запросы не удаётся отправить в этой системе. "
                                     "Пока это так, ничего не измеряется; когда права появятся, "
                                     "пинг начнётся сам."
                                   : "Pinging is not possible: echo requests cannot be sent on this system. "
                                     "Nothing is measured meanwhile; once the rights are granted, "
                                     "pinging starts by itself.";
  return std::string(lead) + "\n\n" + reason;
}

}  // namespace tv
