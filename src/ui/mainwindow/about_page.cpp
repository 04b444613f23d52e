/*
 * Builds the About page: a large title label, and a panel with the version line and three link
 * labels. Both are placed by hand through AboutLayout rather than by a layout of the page. The
 * labels stay empty until ApplyLanguage fills them. Every ApplyLanguage call, resize or show
 * places both widgets again.
 */
#include "ui/mainwindow/about_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "services/http_endpoints.h"
#include "settings/language.h"
#include "settings/messages.h"
#include "ui/link_label.h"
#include "ui/page_layout.h"
#include "ui/ui_text.h"

namespace tv {

namespace {

// Object names are plain ASCII, read as Latin-1.
QString Name(const char* s) { return QString::fromLatin1(s); }

// The program's own pages; like the service addresses they lie under ".invalid" until real
// hosts are chosen. The catalogue repository is the catalogue service's own address.
const char* const kSiteUrl = "https://tarvelin.invalid/";
// Indexed by language, 0 or 1; ApplyLanguage clamps the index before using it.
const char* const kClustersUrl[2] = {"https://tarvelin.invalid/clusters/ru",
                                     "https://tarvelin.invalid/clusters/en"};

}  // namespace

TAboutPage::TAboutPage(std::function<void(const QString& url)> openLink) {
  setObjectName(Name("tsAbout"));
  iAbout = new QLabel(this);
  iAbout->setObjectName(Name("iAbout"));
  iAbout->setAlignment(Qt::AlignCenter);
  QFont big = iAbout->font();
  big.setPixelSize(28);
  big.setBold(true);
  iAbout->setFont(big);
  iAbout->setText(QStringLiteral("Tarvelin"));
  // The title is sized to its text now, since Place passes that size to AboutLayout.
  iAbout->adjustSize();
  pAbout = new QWidget(this);
  pAbout->setObjectName(Name("pAbout"));
  // The layout only stacks the panel's labels; Place moves the panel itself.
  auto* layout = new QVBoxLayout(pAbout);
  layout->setContentsMargins(0, 0, 0, 0);
  lAboutVersion = new QLabel(pAbout);
  lAboutVersion->setObjectName(Name("lAboutVersion"));
  layout->addWidget(lAboutVersion);
  lAboutSite = new TLinkLabel(pAbout);
  lAboutSite->setObjectName(Name("lAboutSite"));
  lAboutClusters = new TLinkLabel(pAbout);
  lAboutClusters->setObjectName(Name("lAboutClusters"));
  lAboutRepo = new TLinkLabel(pAbout);
  lAboutRepo->setObjectName(Name("lAboutRepo"));
  for (TLinkLabel* l : {lAboutSite, lAboutClusters, lAboutRepo}) {
    // Each link label gets its own copy of the callback.
    l->OnOpen = openLink;
    layout->addWidget(l);
  }
  lAboutSite->SetUrl(Name(kSiteUrl));
  const std::string repo = ServiceEndpointBase(TServiceEndpoint::Catalogue);
  lAboutRepo->SetUrl(QString::fromStdString(repo));
  // Without a catalogue address there is no repository to show.
  lAboutRepo->setVisible(!repo.empty());
}

void TAboutPage::ApplyLanguage(unsigned i) {
  // Any index above 1 falls back to 1, which keeps kClustersUrl in range.
  if (i > 1) i = 1;
  auto T = [i](TMsg m) { return UiText(m, i); };
  lAboutClusters->SetUrl(Name(kClustersUrl[i]));
  lAboutVersion->setText(T(TMsg::Version) + QString::fromStdString(ProgramVersion()));
  // Each link shows its caption followed by its own address.
  lAboutSite->setText(T(TMsg::Site) + lAboutSite->Url());
  lAboutClusters->setText(T(TMsg::Clusters) + lAboutClusters->Url());
  lAboutRepo->setText(T(TMsg::Repo) + lAboutRepo->Url());
  // New texts change the panel's size, so both widgets are placed again.
  Place();
}

void TAboutPage::Place() {
  // The panel is fitted to its new contents before the positions are worked out.
  pAbout->adjustSize();
  const TAboutPlaces at = AboutLayout(size(), iAbout->size());
  iAbout->move(at.Image);
  pAbout->move(at.Panel);
}

void TAboutPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Placement depends on the page's size, so it is redone whenever that size changes and whenever
  // the page appears.
  Place();
}

void TAboutPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Place();
}

}  // namespace tv
