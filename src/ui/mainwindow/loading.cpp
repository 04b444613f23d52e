/*
 * Shows a small frameless splash, captioned in the current language, while the main window is
 * built without an event loop. ShowNow centres the splash, paints it and filters all application
 * events, so the splash steps aside while a modal or dialog window raised during start-up is up.
 * CreateMainWindowWithSplash sets the caption, paints the splash, builds the window and closes the
 * splash.
 */
#include "ui/mainwindow/loading.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <stdexcept>

#include "settings/messages.h"

namespace tv {

TLoading::TLoading(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("Loading"));
  setFixedSize(226, 42);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  lLoading_ = new QLabel(this);
  lLoading_->setObjectName(QStringLiteral("lLoading"));
  lLoading_->setAlignment(Qt::AlignCenter);
  QFont f(QStringLiteral("Segoe UI"));
  f.setPixelSize(12);
  f.setItalic(true);
  lLoading_->setFont(f);
  lLoading_->setFrameShape(QFrame::Box);
  layout->addWidget(lLoading_);
}

void TLoading::SetLanguage(int index) {
  if (index < 0 || index > 1) throw std::out_of_range("language index");
  const std::string_view text = MessageText(TMsg::DataLoading, unsigned(index));
  lLoading_->setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

bool TLoading::eventFilter(QObject* watched, QEvent* event) {
  if (!watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (widget == this || !widget->isWindow()) return false;
  // Shown: the box is not on screen yet, so the form is gone before it is.
  if (event->type() == QEvent::Show && box_ == nullptr && isVisible() &&
      (widget->isModal() || qobject_cast<QDialog*>(widget) != nullptr)) {
    // Only the first such window is remembered.
    box_ = widget;
    hide();
  } else if (event->type() == QEvent::Hide && widget == box_) {
    box_ = nullptr;
    // Only the hiding of that same window brings the splash back.
    show();
  }
  return false;
}

void TLoading::ShowNow() {
  // Installed before showing, so boxes raised while the window is built are caught.
  qApp->installEventFilter(this);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect r = screen->availableGeometry();
    // For example, a 1920x1040 area at 0,0 and the 226x42 form give the position 847,499.
    move(r.x() + (r.width() - width()) / 2, r.y() + (r.height() - height()) / 2);
  }
  show();
  QCoreApplication::processEvents();
  // On X11 the first expose can come late; give it a short, bounded time.
  QElapsedTimer t;
  t.start();
  // Waits at most 200 ms, pumping events in slices of up to 20 ms.
  while (windowHandle() && !windowHandle()->isExposed() && t.elapsed() < 200) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  // Painted at once, since no event loop runs until the main window exists.
  repaint();
}

}  // namespace tv

#include "settings/language.h"
#include "ui/mainwindow/main_window.h"

namespace tv {

std::unique_ptr<TMain> CreateMainWindowWithSplash(TMainOptions options) {
  TLoading splash;
  splash.SetLanguage(LanguageIndex.load());
  splash.ShowNow();
  // If this throws, the local splash is destroyed while unwinding.
  std::unique_ptr<TMain> window = std::make_unique<TMain>(std::move(options));
  splash.close();
  return window;
}

}  // namespace tv
