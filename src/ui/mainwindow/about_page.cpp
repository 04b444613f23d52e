#include "ui/mainwindow/about_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "settings/language.h"
#include "settings/messages.h"

namespace tv {

namespace {

QString Name(const char* s) { return QString::fromLatin1(s); }
QString Qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Addresses behind the links.
const char* const kSiteUrl = "https://tarvelin.invalid/";
const char* const kClustersUrl[2] = {"https://tarvelin.invalid/clusters/ru",
                                     "https://tarvelin.invalid/clusters/en"};
const char* const kRepoUrl = "https://tarvelin.invalid/catalogue";

QString Link(const QString& url) {
  return QStringLiteral("<a href=\"%1\" style=\"color: palette(text); text-decoration: none;\">%1</a>")
      .arg(url);
}

}  // namespace

TAboutPage::TAboutPage(std::function<void(const QString& url)> openLink) {
  setObjectName(Name("tsAbout"));
  auto* outer = new QVBoxLayout(this);
  auto* panel = new QWidget(this);
  panel->setObjectName(Name("pAbout"));
  auto* layout = new QVBoxLayout(panel);
  auto* image = new QLabel(panel);
  image->setObjectName(Name("iAbout"));
  image->setAlignment(Qt::AlignCenter);
  QFont big = image->font();
  big.setPixelSize(28);
  big.setBold(true);
  image->setFont(big);
  image->setText(QStringLiteral("Tarvelin"));
  layout->addWidget(image);
  lAboutVersion = new QLabel(panel);
  lAboutVersion->setObjectName(Name("lAboutVersion"));
  lAboutSite = new QLabel(panel);
  lAboutSite->setObjectName(Name("lAboutSite"));
  lAboutClusters = new QLabel(panel);
  lAboutClusters->setObjectName(Name("lAboutClusters"));
  lAboutRepo = new QLabel(panel);
  lAboutRepo->setObjectName(Name("lAboutRepo"));
  for (QLabel* l : {lAboutVersion, lAboutSite, lAboutClusters, lAboutRepo}) {
    l->setAlignment(Qt::AlignCenter);
    layout->addWidget(l);
  }
  for (QLabel* l : {lAboutSite, lAboutClusters, lAboutRepo}) {
    l->setCursor(Qt::PointingHandCursor);
    l->setTextFormat(Qt::RichText);
    l->setOpenExternalLinks(false);
    connect(l, &QLabel::linkActivated, this, [openLink](const QString& url) { openLink(url); });
  }
  outer->addStretch(1);
  outer->addWidget(panel);
  outer->addStretch(2);
}

void TAboutPage::ApplyLanguage(unsigned i) {
  auto T = [i](TMsg m) { return Qs(MessageText(m, i)); };
  lAboutVersion->setText(T(TMsg::Version) + QString::fromStdString(ProgramVersion()));
  lAboutSite->setText(T(TMsg::Site) + Link(QString::fromLatin1(kSiteUrl)));
  lAboutClusters->setText(T(TMsg::Clusters) + Link(QString::fromLatin1(kClustersUrl[i > 1 ? 1 : i])));
  lAboutRepo->setText(T(TMsg::Repo) + Link(QString::fromLatin1(kRepoUrl)));
}

}  // namespace tv
