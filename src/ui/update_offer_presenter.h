#pragma once
// The update check's desktop side: its messages and its offer as message boxes over the main
// window, the download address in the user's browser, and the window's close.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "services/webupdate.h"

namespace tv {

class TUpdateOfferPresenter final : public IUpdatePresenter {
 public:
  using TOpenUrl = std::function<void(const QString& url)>;
  // openUrl defaults to QDesktopServices::openUrl; the main window passes its shell.
  explicit TUpdateOfferPresenter(QWidget* mainWindow, TOpenUrl openUrl = {});

  std::string DefaultCaption() override;
  void Inform(const std::string& caption, const std::string& text) override;
  bool Ask(const std::string& caption, const std::string& text) override;
  void OpenUrl(const std::string& url) override;
  void CloseMainForm() override;
  void ProcessPendingEvents() override;
  void QuitProgram() override;

 private:
  QPointer<QWidget> mainWindow_;
  TOpenUrl openUrl_;
};

// The text of a box: paragraphs come as CR LF pairs, a label wants plain line feeds.
QString UpdateBoxText(const std::string& text);

}  // namespace tv
