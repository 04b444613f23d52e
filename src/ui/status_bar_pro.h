#pragma once
// The main window's status bar: fixed-width panels, each with its own colour, image,
// hint, popup menu and click handlers, all drawn by the bar itself.

#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "probe/views.h"

class QSizeGrip;

namespace tv {

enum class TPanelAlignment { Left, Right, Center };
enum class TPanelBevel { None, Lowered, Raised };
enum class TBiDiMode { LeftToRight, RightToLeft, RightToLeftNoAlign, RightToLeftReadingOnly };
enum class TPanelStyle { Text, OwnerDraw };

class TStatusBarPro;

class TStatusPanelPro {
 public:
  const QString& Text() const { return text_; }
  void SetText(const QString& v);
  const QString& Hint() const { return hint_; }
  void SetHint(const QString& v);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int v);
  // Not owned; a destroyed menu reads as none.
  QMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(QMenu* v);
  int Width() const { return width_; }
  void SetWidth(int v);
  QColor Color() const { return color_; }
  void SetColor(const QColor& v);
  TPanelAlignment Alignment() const { return alignment_; }
  void SetAlignment(TPanelAlignment v);
  TPanelBevel Bevel() const { return bevel_; }
  void SetBevel(TPanelBevel v);
  TBiDiMode BiDiMode() const { return biDiMode_; }
  void SetBiDiMode(TBiDiMode v);
  bool ParentBiDiMode() const { return parentBiDiMode_; }
  void SetParentBiDiMode(bool v);
  TPanelStyle Style() const { return style_; }
  void SetStyle(TPanelStyle v);
  int Tag = 0;
  std::function<void(TStatusPanelPro&)> OnClick;
  std::function<void(TStatusPanelPro&)> OnDblClick;

  int Index() const;
  // Copies everything but the reading direction and the tag.
  void Assign(const TStatusPanelPro& other);
  bool UseRightToLeftAlignment() const { return biDiMode_ == TBiDiMode::RightToLeft; }
  bool UseRightToLeftReading() const { return biDiMode_ != TBiDiMode::LeftToRight; }

 private:
  friend class TStatusPanelsPro;
  friend class TStatusBarPro;
  explicit TStatusPanelPro(TStatusBarPro* bar);
  void Changed(bool all);

  TStatusBarPro* bar_;
  QString text_;
  QString hint_;
  int imageIndex_ = -1;
  QPointer<QMenu> popupMenu_;
  int width_ = 50;
  QColor color_;
  TPanelAlignment alignment_ = TPanelAlignment::Left;
  TPanelBevel bevel_ = TPanelBevel::Lowered;
  TBiDiMode biDiMode_ = TBiDiMode::LeftToRight;
  bool parentBiDiMode_ = true;
  TPanelStyle style_ = TPanelStyle::Text;
};

class TStatusPanelsPro {
 public:
  TStatusPanelPro& Add();
  TStatusPanelPro& Items(int index) { return *items_.at(static_cast<size_t>(index)); }
  const TStatusPanelPro& Items(int index) const { return *items_.at(static_cast<size_t>(index)); }
  TStatusPanelPro& operator[](int index) { return Items(index); }
  int Count() const { return static_cast<int>(items_.size()); }
  void Clear();

 private:
  friend class TStatusBarPro;
  friend class TStatusPanelPro;
  explicit TStatusPanelsPro(TStatusBarPro* bar) : bar_(bar) {}
  TStatusBarPro* bar_;
  std::vector<std::unique_ptr<TStatusPanelPro>> items_;
};

class TStatusBarPro : public QWidget, public IStatusPanels {
  Q_OBJECT

 public:
  static constexpr int kMaxParts = 128;
  static constexpr int kDefaultHeight = 19;

  explicit TStatusBarPro(QWidget* parent = nullptr);
  ~TStatusBarPro() override;

  // The panel texts as the probe engine's tables write them.
  int PanelCount() const override { return panels_.Count(); }
  void SetPanelText(int panel, const std::string& text) override;

  // "Copy data": a panel's text, unchanged, on the clipboard; false for no such panel.
  bool CopyPanelText(int panel) const;

  TStatusPanelsPro& Panels() { return panels_; }
  const TStatusPanelsPro& Panels() const { return panels_; }

  QString SimpleText() const { return simpleText_; }
  void SetSimpleText(const QString& text);
  bool SimplePanel() const { return simplePanel_; }
  void SetSimplePanel(bool on);
  bool SizeGrip() const { return sizeGrip_; }
  void SetSizeGrip(bool on);
  bool UseSystemFont() const { return useSystemFont_; }
  void SetUseSystemFont(bool on);
  bool AutoHint() const { return autoHint_; }
  // Action hints (status tips) of the window then reach the bar.
  void SetAutoHint(bool on);
  TBiDiMode BiDiMode() const { return biDiMode_; }
  void SetBiDiMode(TBiDiMode mode);
  void SetImages(std::vector<QPixmap> images);
  const std::vector<QPixmap>& Images() const { return images_; }
  QMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }

  std::function<void(TStatusBarPro&, TStatusPanelPro&, QPainter&, const QRect&)> OnDrawPanel;
  std::function<void(const QString&)> OnHint;
  std::function<void(TStatusBarPro&)> OnClick;
  std::function<void(TStatusBarPro&)> OnDblClick;
  // Consulted before a hint shows: may change its text (empty: no hint) and the area
  // the mouse may move in before the hint is rebuilt.
  std::function<void(TStatusBarPro&, const QPoint& pos, QString& text, QRect& cursorRect)> OnShowHint;

  // Parts on screen: one when there are no panels or in simple mode, else at most 128.
  int PartCount() const;
  QRect PartRect(int index) const;
  // The rectangle a panel's contents are drawn in.
  QRect PanelRect(int index) const;
  int PanelAt(const QPoint& pos) const;
  TStatusPanelPro* HoveredPanel();
  QMenu* MenuForPoint(const QPoint& pos);
  // Action hint routing: OnHint, else SimpleText or panel 0.
  void ShowActionHint(const QString& text);
  // Reverses the panel order for a right-to-left layout.
  void FlipChildren();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  friend class TStatusPanelPro;
  friend class TStatusPanelsPro;
  void PanelChanged(int index, bool all);
  void SetHovered(int index);
  void DrawPanel(QPainter& p, TStatusPanelPro& panel, const QRect& r);
  void PlaceGrip();
  int RightLimit() const;

  TStatusPanelsPro panels_{this};
  QString simpleText_;
  bool simplePanel_ = false;
  bool sizeGrip_ = true;
  bool useSystemFont_ = true;
  bool autoHint_ = false;
  TBiDiMode biDiMode_ = TBiDiMode::LeftToRight;
  std::vector<QPixmap> images_;
  QPointer<QMenu> popupMenu_;
  QPointer<QWidget> hintSource_;
  QSizeGrip* grip_ = nullptr;
  int hovered_ = -1;
};

}  // namespace tv
