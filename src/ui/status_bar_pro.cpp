/*
 * Implements a status bar that draws itself, with panels side by side at their own widths and the
 * last one stretched to the right edge or the size grip. Each panel setter ignores an unchanged
 * value and otherwise calls PanelChanged, which repaints the whole bar or just that panel's part.
 * PartRect is the single source of geometry: painting, hit testing, hints, clicks and popup menus
 * all go through it and PanelAt, and hovered_ records the panel last found under the mouse. Simple
 * mode, or an empty panel list, collapses the bar into one part showing SimpleText.
 */
#include "ui/status_bar_pro.h"

#include <qdrawutil.h>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QStatusTipEvent>
#include <QToolTip>

#include <algorithm>

namespace tv {

// ---------------------------------------------------------------------------------------
// TStatusPanelPro

TStatusPanelPro::TStatusPanelPro(TStatusBarPro* bar)
    : bar_(bar), color_(bar->palette().color(QPalette::Button)), biDiMode_(bar->BiDiMode()) {}

// Linear scan of the owning list. It returns -1 for a panel not in it, such as the temporary
// copies FlipChildren makes, and their changes then repaint the whole bar.
int TStatusPanelPro::Index() const {
  const auto& items = bar_->panels_.items_;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].get() == this) return static_cast<int>(i);
  }
  return -1;
}

void TStatusPanelPro::Changed(bool all) { bar_->PanelChanged(Index(), all); }

void TStatusPanelPro::SetText(const QString& v) {
  if (v == text_) return;
  text_ = v;
  Changed(false);
}

void TStatusPanelPro::SetHint(const QString& v) {
  if (v == hint_) return;
  hint_ = v;
  Changed(false);
}

void TStatusPanelPro::SetImageIndex(int v) {
  if (v == imageIndex_) return;
  imageIndex_ = v;
  Changed(false);
}

void TStatusPanelPro::SetPopupMenu(QMenu* v) {
  if (v == popupMenu_) return;
  popupMenu_ = v;
  Changed(false);
}

void TStatusPanelPro::SetWidth(int v) {
  if (v == width_) return;
  width_ = v;
  Changed(true);
}

void TStatusPanelPro::SetColor(const QColor& v) {
  if (v == color_) return;
  color_ = v;
  Changed(true);
}

void TStatusPanelPro::SetAlignment(TPanelAlignment v) {
  if (v == alignment_) return;
  alignment_ = v;
  Changed(false);
}

void TStatusPanelPro::SetBevel(TPanelBevel v) {
  if (v == bevel_) return;
  bevel_ = v;
  Changed(false);
}

// An explicit mode detaches the panel from the bar's mode even when the value is unchanged, so a
// later bar SetBiDiMode no longer reaches it.
void TStatusPanelPro::SetBiDiMode(TBiDiMode v) {
  parentBiDiMode_ = false;
  if (v == biDiMode_) return;
  biDiMode_ = v;
  Changed(false);
}

// Relinking copies the bar's current mode at once; unlinking keeps the panel's present mode.
void TStatusPanelPro::SetParentBiDiMode(bool v) {
  if (v == parentBiDiMode_) return;
  parentBiDiMode_ = v;
  if (v && biDiMode_ != bar_->BiDiMode()) {
    biDiMode_ = bar_->BiDiMode();
    Changed(false);
  }
}

void TStatusPanelPro::SetStyle(TPanelStyle v) {
  if (v == style_) return;
  style_ = v;
  Changed(false);
}

// Goes through the setters, so each differing property repaints as if it were set by hand; bar_
// and the parent-mode link stay the panel's own.
void TStatusPanelPro::Assign(const TStatusPanelPro& other) {
  if (&other == this) return;
  SetText(other.text_);
  SetWidth(other.width_);
  SetColor(other.color_);
  SetAlignment(other.alignment_);
  SetBevel(other.bevel_);
  SetStyle(other.style_);
  SetHint(other.hint_);
  SetImageIndex(other.imageIndex_);
  SetPopupMenu(other.popupMenu_);
  OnClick = other.OnClick;
  OnDblClick = other.OnDblClick;
}

// ---------------------------------------------------------------------------------------
// TStatusPanelsPro

TStatusPanelPro& TStatusPanelsPro::Add() {
  // The new panel starts with the bar's button colour and reading mode; it shifts no existing part
  // but changes which one stretches, hence the full repaint.
  items_.push_back(std::unique_ptr<TStatusPanelPro>(new TStatusPanelPro(bar_)));
  bar_->PanelChanged(-1, true);
  return *items_.back();
}

// hovered_ would otherwise index panels that are gone.
void TStatusPanelsPro::Clear() {
  items_.clear();
  bar_->hovered_ = -1;
  bar_->PanelChanged(-1, true);
}

// ---------------------------------------------------------------------------------------
// TStatusBarPro

TStatusBarPro::TStatusBarPro(QWidget* parent) : QWidget(parent) {
  // Mouse tracking delivers moves without a pressed button, which keeps hovered_ current for
  // hints.
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFont(QToolTip::font());
  // Created hidden; PlaceGrip decides visibility once the bar is sized or shown.
  grip_ = new QSizeGrip(this);
  grip_->hide();
  resize(width(), kDefaultHeight);
}

TStatusBarPro::~TStatusBarPro() = default;

bool TStatusBarPro::CopyPanelText(int panel) const {
  if (panel < 0 || panel >= panels_.Count()) return false;
  QGuiApplication::clipboard()->setText(panels_.Items(panel).Text());
  return true;
}

void TStatusBarPro::SetPanelText(int panel, const std::string& text) {
  if (panel >= 0 && panel < panels_.Count()) panels_.Items(panel).SetText(QString::fromStdString(text));
}

QSize TStatusBarPro::sizeHint() const { return QSize(200, kDefaultHeight); }
QSize TStatusBarPro::minimumSizeHint() const { return QSize(0, kDefaultHeight); }

void TStatusBarPro::PanelChanged(int index, bool all) {
  // A width or colour change moves or repaints every part; anything else only its own.
  if (all || index < 0 || index >= PartCount() || simplePanel_) {
    update();
  } else {
    update(PartRect(index));
  }
}

int TStatusBarPro::RightLimit() const {
  // The grip's width is kept free only while it is visible; clamped to 0 for a bar narrower than
  // the grip.
  return grip_ && grip_->isVisible() ? std::max(0, width() - grip_->width()) : width();
}

int TStatusBarPro::PartCount() const {
  // Panels beyond the 128th stay in the list but are never drawn or hit.
  if (simplePanel_ || panels_.Count() == 0) return 1;
  return std::min(panels_.Count(), kMaxParts);
}

QRect TStatusBarPro::PartRect(int index) const {
  if (index < 0 || index >= PartCount()) return QRect();
  if (simplePanel_ || panels_.Count() == 0) return QRect(0, 0, RightLimit(), height());
  int left = 0;
  // The left edge is the sum of the earlier widths; widths 50 and 80 put part 2 at x = 130.
  for (int i = 0; i < index; ++i) left += panels_.Items(i).Width();
  // The last panel reaches the right end whatever its width.
  const bool last = index == panels_.Count() - 1;
  // With RightLimit 300 and left 130 the last part spans 170; max keeps it at 0 wide when left is
  // already past the limit. With more than kMaxParts panels the last one is not drawn, so no part
  // stretches.
  const int right = last ? std::max(left, RightLimit()) : left + panels_.Items(index).Width();
  return QRect(left, 0, std::max(0, right - left), height());
}

QRect TStatusBarPro::PanelRect(int index) const {
  const QRect r = PartRect(index);
  // One pixel in on each side leaves room for the bevel; the null rectangle of an invalid index
  // passes through unchanged.
  return r.isNull() ? r : r.adjusted(1, 1, -1, -1);
}

int TStatusBarPro::PanelAt(const QPoint& pos) const {
  // Simple mode has no panel to hit, so hints, clicks and menus fall back to the bar's own.
  if (simplePanel_ || panels_.Count() == 0) return -1;
  for (int i = 0; i < PartCount(); ++i) {
    if (PartRect(i).contains(pos)) return i;
  }
  return -1;
}

TStatusPanelPro* TStatusBarPro::HoveredPanel() {
  if (hovered_ < 0 || hovered_ >= panels_.Count()) return nullptr;
  return &panels_.Items(hovered_);
}

void TStatusBarPro::SetHovered(int index) {
  if (index == hovered_) return;
  hovered_ = index;
  // The hint on screen belongs to the old panel; the next one is built for the new.
  if (QToolTip::isVisible()) QToolTip::hideText();
}

QMenu* TStatusBarPro::MenuForPoint(const QPoint& pos) {
  SetHovered(PanelAt(pos));
  // A panel's own menu takes the panel's direction; otherwise the bar's menu, possibly null, is
  // returned as it is.
  if (TStatusPanelPro* p = HoveredPanel(); p && p->PopupMenu()) {
    p->PopupMenu()->setLayoutDirection(p->UseRightToLeftAlignment() ? Qt::RightToLeft : Qt::LeftToRight);
    return p->PopupMenu();
  }
  return popupMenu_;
}

void TStatusBarPro::SetSimpleText(const QString& text) {
  if (text == simpleText_) return;
  simpleText_ = text;
  // The simple text shows only when no panels are shown; otherwise it is stored without a repaint.
  if (simplePanel_ || panels_.Count() == 0) update();
}

void TStatusBarPro::SetSimplePanel(bool on) {
  if (on == simplePanel_) return;
  simplePanel_ = on;
  // Panel indexes mean nothing in simple mode, so the hover is cleared.
  SetHovered(-1);
  update();
}

void TStatusBarPro::SetSizeGrip(bool on) {
  if (on == sizeGrip_) return;
  sizeGrip_ = on;
  PlaceGrip();
  update();
}

void TStatusBarPro::PlaceGrip() {
  const QWidget* w = window();
  // A window whose minimum and maximum sizes are equal cannot be resized, so the grip stays hidden
  // even when it is requested.
  const bool resizable = w && w->minimumSize() != w->maximumSize();
  const bool show = sizeGrip_ && resizable;
  // Capped to a square of the bar's height and placed in the bottom-right corner.
  const QSize s = grip_->sizeHint().boundedTo(QSize(height(), height()));
  grip_->setGeometry(width() - s.width(), height() - s.height(), s.width(), s.height());
  grip_->setVisible(show);
}

void TStatusBarPro::SetUseSystemFont(bool on) {
  if (on == useSystemFont_) return;
  useSystemFont_ = on;
  if (on) setFont(QToolTip::font());
}

void TStatusBarPro::SetAutoHint(bool on) {
  autoHint_ = on;
  // The old filter is removed first, so repeated calls never install two; a bar that is its own
  // window gets no source.
  if (hintSource_) hintSource_->removeEventFilter(this);
  hintSource_ = nullptr;
  if (on && window() != this) {
    hintSource_ = window();
    hintSource_->installEventFilter(this);
  }
}

void TStatusBarPro::ShowActionHint(const QString& text) {
  if (!autoHint_) return;
  if (OnHint) {
    OnHint(text);
  } else if (simplePanel_ || panels_.Count() == 0) {
    SetSimpleText(text);
  } else {
    panels_.Items(0).SetText(text);
  }
}

void TStatusBarPro::SetBiDiMode(TBiDiMode mode) {
  if (mode == biDiMode_) return;
  biDiMode_ = mode;
  // Only panels still linked follow, and the field is written directly, so there is a single
  // repaint below rather than one per panel.
  for (auto& p : panels_.items_) {
    if (p->parentBiDiMode_) p->biDiMode_ = mode;
  }
  update();
}

void TStatusBarPro::SetImages(std::vector<QPixmap> images) {
  images_ = std::move(images);
  update();
}

void TStatusBarPro::FlipChildren() {
  const int n = panels_.Count();
  if (simplePanel_ || n == 0) return;
  const int oldFirstWidth = panels_.Items(0).Width();
  int others = 0;
  // All widths but the last are summed: PartRect ignores the last panel's stored width, so its
  // real extent comes from the bar width.
  for (int i = 0; i < n - 1; ++i) others += panels_.Items(i).Width();
  // Narrower than the other panels together, the stretched part covers nothing.
  const int oldLastCovered = std::max(0, width() - others);
  // Copies first, because assigning in place would overwrite panels still to be read.
  std::vector<std::unique_ptr<TStatusPanelPro>> copies;
  for (int i = 0; i < n; ++i) {
    copies.push_back(std::unique_ptr<TStatusPanelPro>(new TStatusPanelPro(this)));
    copies.back()->Assign(panels_.Items(i));
  }
  for (int i = 0; i < n; ++i) panels_.Items(i).Assign(*copies[static_cast<size_t>(n - 1 - i)]);
  if (n > 1) {
    panels_.Items(n - 1).SetWidth(oldFirstWidth);
    // Bar 300, widths 50, 80, 40: others = 130, so the old last panel covered 170. After the flip
    // the first panel gets 170 and the last 50.
    panels_.Items(0).SetWidth(oldLastCovered);
  }
  update();
}

void TStatusBarPro::DrawPanel(QPainter& p, TStatusPanelPro& panel, const QRect& r) {
  if (panel.Style() == TPanelStyle::OwnerDraw && OnDrawPanel) {
    OnDrawPanel(*this, panel, p, r);
    return;
  }
  TPanelAlignment align = panel.Alignment();
  const bool rtlAlign = panel.UseRightToLeftAlignment();
  if (rtlAlign && align == TPanelAlignment::Left)
    align = TPanelAlignment::Right;
  else if (rtlAlign && align == TPanelAlignment::Right)
    align = TPanelAlignment::Left;
  // Right-to-left mode swaps Left and Right. textFirst means x is the image's left edge and the
  // text is laid out leftwards from there.
  const bool textFirst = align == TPanelAlignment::Right || (align == TPanelAlignment::Center && rtlAlign);

  const QPixmap* image = nullptr;
  if (panel.ImageIndex() >= 0 && panel.ImageIndex() < static_cast<int>(images_.size())) {
    image = &images_[static_cast<size_t>(panel.ImageIndex())];
  }
  const int imageWidth = image ? image->width() : 0;
  const QFontMetrics fm(font());
  const int textWidth = fm.horizontalAdvance(panel.Text());
  const int rectRight = r.x() + r.width();

  int x = 0;
  switch (align) {
    case TPanelAlignment::Left:
      x = r.x() + 1;
      break;
    case TPanelAlignment::Right:
      x = rectRight - imageWidth - 1;
      break;
    case TPanelAlignment::Center:
      // Part 0..100, text 40, image 16: left-to-right gives x = 22, image 22..38, text from 40.
      // Right-to-left gives x = 62, image 62..78, text 20..60.
      x = rtlAlign ? r.x() + (textWidth + imageWidth + r.width()) / 2 - imageWidth
                   : r.x() + (r.width() - textWidth - imageWidth) / 2;
      break;
  }
  p.fillRect(r, panel.Color());
  if (image) {
    p.drawPixmap(x, r.y() + (r.height() - image->height()) / 2, *image);
    x = textFirst ? x - 2 : x + imageWidth + 2;
  }
  if (textFirst) x -= textWidth;
  const int y = r.y() + (r.height() - fm.height()) / 2;
  p.setLayoutDirection(panel.UseRightToLeftReading() ? Qt::RightToLeft : Qt::LeftToRight);
  p.setPen(palette().color(QPalette::WindowText));
  // The point is the baseline, so the font height is centred and ascent is added.
  p.drawText(QPoint(x, y + fm.ascent()), panel.Text());
}

void TStatusBarPro::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font());
  // Every pixel is filled first, as WA_OpaquePaintEvent requires.
  p.fillRect(rect(), palette().color(QPalette::Button));
  if (simplePanel_ || panels_.Count() == 0) {
    const QRect r = PanelRect(0);
    const bool rtl = biDiMode_ == TBiDiMode::RightToLeft;
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(r.adjusted(1, 0, -1, 0), Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
               simpleText_);
    return;
  }
  for (int i = 0; i < PartCount(); ++i) {
    TStatusPanelPro& panel = panels_.Items(i);
    const QRect part = PartRect(i);
    // Zero-width parts are skipped, such as a stretched last panel pushed past the right limit.
    if (part.isEmpty()) continue;
    if (panel.Bevel() != TPanelBevel::None) {
      qDrawShadePanel(&p, part, palette(), panel.Bevel() == TPanelBevel::Lowered, 1);
    }
    // Save and restore keep the clip and brush from leaking into the next panel; the clip stops
    // text or owner drawing from spilling into neighbours.
    p.save();
    p.setClipRect(PanelRect(i));
    p.setBrush(palette().color(QPalette::Button));
    DrawPanel(p, panel, PanelRect(i));
    p.restore();
  }
}

// Resizing and showing can both move the corner or change the window's resizability, so the grip
// is placed again.
void TStatusBarPro::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceGrip();
}

void TStatusBarPro::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  PlaceGrip();
}

bool TStatusBarPro::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::ToolTip: {
      auto* he = static_cast<QHelpEvent*>(e);
      SetHovered(PanelAt(he->pos()));
      // The bar's tooltip is the fallback. A hovered panel with a hint replaces it and narrows the
      // area to its part, so moving into another panel rebuilds the hint.
      QString text = toolTip();
      QRect area = rect();
      if (TStatusPanelPro* p = HoveredPanel()) {
        if (!p->Hint().isEmpty()) text = p->Hint();
        area = PartRect(hovered_);
      }
      if (OnShowHint) OnShowHint(*this, he->pos(), text, area);
      if (text.isEmpty())
        QToolTip::hideText();
      else
        QToolTip::showText(he->globalPos(), text, this, area);
      // Returning here skips QWidget's own tooltip handling.
      return true;
    }
    case QEvent::ApplicationFontChange:
      if (useSystemFont_) setFont(QToolTip::font());
      break;
    case QEvent::Leave:
      SetHovered(-1);
      break;
    default:
      break;
  }
  return QWidget::event(e);
}

bool TStatusBarPro::eventFilter(QObject* watched, QEvent* e) {
  // Status tips of the window are routed through ShowActionHint, and the event still reaches the
  // window.
  if (watched == hintSource_ && e->type() == QEvent::StatusTip) {
    ShowActionHint(static_cast<QStatusTipEvent*>(e)->tip());
  }
  return QWidget::eventFilter(watched, e);
}

void TStatusBarPro::mouseMoveEvent(QMouseEvent* event) {
  SetHovered(PanelAt(event->position().toPoint()));
  QWidget::mouseMoveEvent(event);
}

void TStatusBarPro::mousePressEvent(QMouseEvent* event) {
  SetHovered(PanelAt(event->position().toPoint()));
  QWidget::mousePressEvent(event);
}

void TStatusBarPro::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  // The base runs first; a release off the bar, or with another button, is no click.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  SetHovered(PanelAt(event->position().toPoint()));
  // The panel's handler takes the click; the bar's handler sees it only when no panel was hit or
  // the panel has none.
  if (TStatusPanelPro* p = HoveredPanel(); p && p->OnClick)
    p->OnClick(*p);
  else if (OnClick)
    OnClick(*this);
}

void TStatusBarPro::mouseDoubleClickEvent(QMouseEvent* event) {
  QWidget::mouseDoubleClickEvent(event);
  if (event->button() != Qt::LeftButton) return;
  SetHovered(PanelAt(event->position().toPoint()));
  if (TStatusPanelPro* p = HoveredPanel(); p && p->OnDblClick)
    p->OnDblClick(*p);
  else if (OnDblClick)
    OnDblClick(*this);
}

void TStatusBarPro::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = MenuForPoint(event->pos());
  // Ignored without a menu, so the event can go on to the parent.
  if (!menu) {
    event->ignore();
    return;
  }
  event->accept();
  menu->popup(event->globalPos());
}

}  // namespace tv
