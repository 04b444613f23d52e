/*
 * Computes page captions, cell and node colours, wrapped hint text, snapped window corners and the
 * message shown when echoes cannot be sent, all without widgets. Placement runs in a fixed order:
 * FitWindowPlace picks a screen through LandingScreen, sizes the client area with FitLength and
 * positions the frame with FitStart. FitWindowState then applies that place and clamps the stored
 * pane sizes and column widths to the window. TSpan keeps sums of stored int values in 64 bits.
 */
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
  // For example, a running page named "Name" gets the caption "[Name]"; an idle one gets plain
  // "Name".
  return running ? QStringLiteral("[") + name + QStringLiteral("]") : name;
}

// Only columns 3 and 4 are coloured, and a negative value means no value. For example, 95 and
// exactly 90 are good, 75 is middling, and 69 is bad.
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
    // TColor keeps red in the low byte, green in the next and blue in the third, so 0x0000FF
    // becomes pure red.
    return {QColor(int(clusterColour & 0xFF), int((clusterColour >> 8) & 0xFF),
                   int((clusterColour >> 16) & 0xFF)),
            true};
  }
  if (pageRunning) return {kRunningNodeColour, false};
  // A default TNodeLook has no colour and no bold, so the tree's own text colour applies.
  return {};
}

QString WrapHint(const QString& text, int width) {
  QStringList lines;
  QString rest = text;
  // Each pass takes one line off the front until the remainder fits within the width.
  while (rest.size() > width) {
    // The last break character that keeps the line within the width.
    int cut = -1;
    // The scan starts at index width, so a space just past the last allowed character still
    // counts; trimming drops it and leaves a line exactly width long. A hyphen stays on its line,
    // so it must lie before width. With width 10, "abcde fghij klm" cuts at the space at index 5,
    // giving "abcde" and then "fghij klm".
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
    // When no break is found, the first break at or after width is used. If there is none, the
    // whole remainder becomes one line and the loop ends.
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
    // Trimming removes the break space and any surrounding blanks from both pieces.
    lines << rest.left(cut).trimmed();
    rest = rest.mid(cut).trimmed();
  }
  // An empty text still gives one empty line. A remainder emptied by the last cut is not added.
  if (!rest.isEmpty() || lines.isEmpty()) lines << rest;
  return lines.join(QStringLiteral("\r\n"));
}

QPoint SnapToWorkArea(QPoint pos, QSize size, const QRect& work) {
  int x = pos.x();
  int y = pos.y();
  const int right = work.x() + work.width();
  const int bottom = work.y() + work.height();
  // The right and bottom checks run after the left and top ones, using the already snapped value.
  // With a work area from 0 to 1920, a width of 1910 and x = 3, x first snaps to 0; then 1920 -
  // 1910 = 10 is within 20 of 0, so x ends at 10.
  if (std::abs(work.left() - x) < 20) x = work.left();
  if (std::abs((right - size.width()) - x) < 20) x = right - size.width();
  if (std::abs(work.top() - y) < 20) y = work.top();
  if (std::abs((bottom - size.height()) - y) < 20) y = bottom - size.height();
  return {x, y};
}

namespace {

// Stored values reach the whole int range, where a right edge (x + width) overflows an int.
struct TSpan {
  int64_t start;
  int64_t length;
  // end() is one past the last pixel of the span.
  int64_t end() const { return start + length; }
};

// For example, spans [0,100) and [80,200) overlap by 20; spans that do not meet give 0.
int64_t Overlap(TSpan a, TSpan b) {
  return std::max<int64_t>(0, std::min(a.end(), b.end()) - std::max(a.start, b.start));
}

// Gives the distance to the nearest pixel inside the span, which is 0 for a pixel inside. With
// start 0 and length 100, v = 105 gives 105 - 99 = 6.
int64_t DistanceTo(int64_t v, TSpan s) {
  if (v < s.start) return s.start - v;
  if (v >= s.end()) return v - (s.end() - 1);
  return 0;
}

// The minimum wins over a smaller available length. For example, wanted 2000 with minimum 400
// gives 1900 when 1900 is available, and 400 when only 300 is.
int FitLength(int64_t wanted, int minimum, int64_t available) {
  return int(std::clamp<int64_t>(wanted, minimum, std::max<int64_t>(minimum, available)));
}

// When length exceeds the span, the upper bound collapses to s.start, so the frame starts at the
// area's top-left corner.
int FitStart(int64_t wanted, int64_t length, TSpan s) {
  return int(std::clamp<int64_t>(wanted, s.start, std::max(s.start, s.end() - length)));
}

// Tries three tests in order: a screen that contains the corner, then the largest overlap with the
// frame, then the nearest screen to the corner by squared distance. The strict comparisons keep
// the first screen on a tie.
size_t LandingScreen(QPoint pos, int64_t frameWidth, int64_t frameHeight, const std::vector<QRect>& screens) {
  for (size_t i = 0; i < screens.size(); ++i) {
    if (screens[i].contains(pos)) return i;
  }
  const TSpan fx{pos.x(), frameWidth};
  const TSpan fy{pos.y(), frameHeight};
  size_t best = 0;
  int64_t most = 0;
  for (size_t i = 0; i < screens.size(); ++i) {
    const QRect& s = screens[i];
    const int64_t area = Overlap(fx, {s.x(), s.width()}) * Overlap(fy, {s.y(), s.height()});
    if (area > most) {
      most = area;
      best = i;
    }
  }
  if (most > 0) return best;
  // Saved on a screen that is gone: the one nearest to where it was.
  double nearest = -1;
  for (size_t i = 0; i < screens.size(); ++i) {
    const QRect& s = screens[i];
    const double dx = double(DistanceTo(pos.x(), {s.x(), s.width()}));
    const double dy = double(DistanceTo(pos.y(), {s.y(), s.height()}));
    const double d = dx * dx + dy * dy;
    if (nearest < 0 || d < nearest) {
      nearest = d;
      best = i;
    }
  }
  return best;
}

}  // namespace

TWindowPlace FitWindowPlace(bool centre, QPoint framePos, QSize clientSize, QMargins frame, QSize minimum,
                            const std::vector<QRect>& screens) {
  // Each frame size is the sum of the two opposite margins.
  const int frameWidth = frame.left() + frame.right();
  const int frameHeight = frame.top() + frame.bottom();
  // Without screens the position stays as given and the client only grows to the minimum. The
  // empty Screen tells FitWindowState to skip its clamping.
  if (screens.empty()) {
    return {
        framePos,
        QSize(std::max(clientSize.width(), minimum.width()), std::max(clientSize.height(), minimum.height())),
        QRect()};
  }
  // A centred window uses screens[0], the primary screen. Otherwise the landing test measures the
  // frame with the minimum already applied.
  const QRect& s =
      screens[centre ? 0
                     : LandingScreen(
                           framePos, int64_t(std::max(clientSize.width(), minimum.width())) + frameWidth,
                           int64_t(std::max(clientSize.height(), minimum.height())) + frameHeight, screens)];
  // For example, a wanted width of 2000 with 8-pixel side margins on a 1920-wide screen gives a
  // client width of 1904.
  const QSize client(FitLength(clientSize.width(), minimum.width(), int64_t(s.width()) - frameWidth),
                     FitLength(clientSize.height(), minimum.height(), int64_t(s.height()) - frameHeight));
  const int64_t outerWidth = int64_t(client.width()) + frameWidth;
  const int64_t outerHeight = int64_t(client.height()) + frameHeight;
  const TSpan sx{s.x(), s.width()};
  const TSpan sy{s.y(), s.height()};
  // For example, a screen at x 0 that is 1920 wide, with a 1000-wide frame, gives x = 460. A frame
  // wider than the screen gives a negative offset, which FitStart raises to s.x().
  const int64_t x = centre ? s.x() + (s.width() - outerWidth) / 2 : framePos.x();
  const int64_t y = centre ? s.y() + (s.height() - outerHeight) / 2 : framePos.y();
  return {QPoint(FitStart(x, outerWidth, sx), FitStart(y, outerHeight, sy)), client, s};
}

TWindowState FitWindowState(TWindowState w, bool centre, QMargins frame, QSize minimum,
                            const std::vector<QRect>& screens) {
  const TWindowPlace place = FitWindowPlace(centre, QPoint(w.WindowLeft, w.WindowTop),
                                            QSize(w.WindowWidth, w.WindowHeight), frame, minimum, screens);
  w.WindowLeft = place.FramePos.x();
  w.WindowTop = place.FramePos.y();
  w.WindowWidth = place.ClientSize.width();
  w.WindowHeight = place.ClientSize.height();
  // Without a screen, only the place is fitted and the stored pane values pass through unchanged.
  if (place.Screen.isEmpty()) return w;
  // The window they are in: the one placed here, or when maximized the screen it fills.
  const int width = w.WindowStateMax ? place.Screen.width() : w.WindowWidth;
  const int height = w.WindowStateMax ? place.Screen.height() : w.WindowHeight;
  w.LeftPanelWidth = std::clamp(w.LeftPanelWidth, 0, width);
  w.MetricListWidth = std::clamp(w.MetricListWidth, 0, width);
  w.ErrorListHeight = std::clamp(w.ErrorListHeight, 0, height);
  // Chart heights are clamped by the window's height; the widths below are clamped by its width.
  for (int32_t& h : w.GraphHeight) h = std::clamp(h, 0, height);
  auto columns = [width](TColumnWidths& cols) {
    // Column widths stay between kMinColumnWidth and the window width.
    for (int32_t& c : cols) c = std::clamp(c, kMinColumnWidth, width);
  };
  columns(w.MetricColumnsWidth);
  columns(w.ErrorColumnsWidth);
  for (TColumnWidths& cols : w.TracerColumnsWidth) columns(cols);
  return w;
}

std::string IcmpUnavailableMessage(unsigned language, const std::string& reason, bool refused) {
  // Any index other than 0 gives the English text.
  const bool russian = language == 0;
  // Only a refusal of rights is waited out; a handle that failed otherwise stays failed, and
  // every echo through it is a loss.
  const char* lead = refused ? (russian ? "Пинг невозможен: эхо-запросы не удаётся отправить в этой системе. "
                                          "Пока это так, ничего не измеряется; когда права появятся, "
                                          "пинг начнётся сам."
                                        : "Pinging is not possible: echo requests cannot be sent on this "
                                          "system. Nothing is measured meanwhile; once the rights are "
                                          "granted, pinging starts by itself.")
                             : (russian ? "Пинг не удался: эхо-запросы не удаётся отправить в этой системе. "
                                          "Каждый эхо-запрос считается потерянным, пока причина не будет "
                                          "устранена и программа не будет запущена заново."
                                        : "Pinging failed: echo requests cannot be sent on this system. "
                                          "Every echo is counted as lost until the cause is mended and "
                                          "the program is started again.");
  // The system's reason follows after one blank line.
  return std::string(lead) + "\n\n" + reason;
}

}  // namespace tv
