#pragma once
// The About page: the program's name, its version and the links to the site, the cluster list
// and the catalogue repository, opened by the window's shell. The picture stands left of the
// text panel, both centred as the page resizes.

#include <QWidget>
#include <functional>

class QLabel;

namespace tv {

class TLinkLabel;

class TAboutPage final : public QWidget {
 public:
  explicit TAboutPage(std::function<void(const QString& url)> openLink);

  // The texts in the language (0 Russian, 1 English); the cluster list's link follows it.
  void ApplyLanguage(unsigned languageIndex);

  QLabel* iAbout = nullptr;
  QWidget* pAbout = nullptr;
  QLabel* lAboutVersion = nullptr;
  TLinkLabel* lAboutSite = nullptr;
  TLinkLabel* lAboutClusters = nullptr;
  TLinkLabel* lAboutRepo = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void Place();
};

}  // namespace tv
