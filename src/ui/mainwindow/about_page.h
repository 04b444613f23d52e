#pragma once
// The About page: the program's name and version and the links to the site, the cluster list
// and the catalogue repository, opened by the window's shell.

#include <QWidget>
#include <functional>

class QLabel;

namespace tv {

class TAboutPage final : public QWidget {
 public:
  explicit TAboutPage(std::function<void(const QString& url)> openLink);

  // The texts in the language (0 Russian, 1 English); the cluster list's link follows it.
  void ApplyLanguage(unsigned languageIndex);

  QLabel* lAboutVersion = nullptr;
  QLabel* lAboutSite = nullptr;
  QLabel* lAboutClusters = nullptr;
  QLabel* lAboutRepo = nullptr;
};

}  // namespace tv
