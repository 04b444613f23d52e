/*
 * Builds the Options page's widgets and lays them out in two equal columns inside a panel capped
 * at 760 pixels wide. Stretches on both sides keep that panel centred. The left column holds the
 * language choice, the option boxes, one automatic-start box per page indented under cbAutoRun,
 * the logging row and the log list. The right column holds the probe-parameter grid and the
 * chart-font group. Each widget gets a Qt object name and is kept in a public member, so the
 * window can wire it up and set its captions; only the fixed glyphs "...", "B", "I" and "U" are
 * set here.
 */
#include "ui/mainwindow/options_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/mainwindow/chart_page.h"
#include "ui/numeric_edit.h"

namespace tv {

namespace {

// The object names are ASCII literals, so the Latin-1 conversion keeps them unchanged.
QString Name(const char* s) { return QString::fromLatin1(s); }

}  // namespace

TOptionsPage::TOptionsPage(ILogPages& logs, IProbeParameters& parameters) {
  setObjectName(Name("tsOptions"));
  auto* outer = new QHBoxLayout(this);
  auto* panel = new QWidget(this);
  panel->setObjectName(Name("pOptions"));
  panel->setMaximumWidth(760);
  // Stretch factors 1, 4 and 1 give the panel four sixths of the spare width up to its 760-pixel
  // cap; the two stretches share whatever is left.
  outer->addStretch(1);
  outer->addWidget(panel, 4);
  outer->addStretch(1);
  auto* grid = new QHBoxLayout(panel);
  auto* col1 = new QVBoxLayout;
  auto* col2 = new QVBoxLayout;
  grid->addLayout(col1, 1);
  grid->addLayout(col2, 1);

  // The lambda returns a plain QWidget*, so each use casts back with static_cast; that holds
  // because the pointer is always the widget created in the same expression.
  auto named = [](QWidget* w, const char* name) {
    w->setObjectName(Name(name));
    return w;
  };
  auto* langRow = new QHBoxLayout;
  lLanguage = static_cast<QLabel*>(named(new QLabel(panel), "lLanguage"));
  cbLanguage = static_cast<QComboBox*>(named(new QComboBox(panel), "cbLanguage"));
  // The item order fixes the combo index: 0 is Russian and 1 is English.
  cbLanguage->addItems({QStringLiteral("Русский"), QStringLiteral("English")});
  langRow->addWidget(lLanguage);
  langRow->addWidget(cbLanguage, 1);
  col1->addLayout(langRow);
  cbCheckUpdate = static_cast<QCheckBox*>(named(new QCheckBox(panel), "cbCheckUpdate"));
  cbSendStatistics = static_cast<QCheckBox*>(named(new QCheckBox(panel), "cbSendStatistics"));
  cbServerOnline = static_cast<QCheckBox*>(named(new QCheckBox(panel), "cbServerOnline"));
  cbTestMode = static_cast<QCheckBox*>(named(new QCheckBox(panel), "cbTestMode"));
  for (QCheckBox* b : {cbCheckUpdate, cbSendStatistics, cbServerOnline, cbTestMode}) col1->addWidget(b);
  cbAutoRun = static_cast<QCheckBox*>(named(new QCheckBox(panel), "cbAutoRun"));
  col1->addWidget(cbAutoRun);
  auto* autoGrid = new QVBoxLayout;
  // The 18-pixel left margin indents the per-page boxes beneath cbAutoRun.
  autoGrid->setContentsMargins(18, 0, 0, 0);
  // One box per page, in page order, so cbAutoRunPage[p] belongs to page p.
  for (int p = 0; p < kPageCount; ++p) {
    cbAutoRunPage[p] = new QCheckBox(panel);
    cbAutoRunPage[p]->setObjectName(PageObjectName(p, "cbAutoRunOverallGraph", "cbAutoRunGraph"));
    autoGrid->addWidget(cbAutoRunPage[p]);
  }
  col1->addLayout(autoGrid);
  auto* logRow = new QHBoxLayout;
  cbLog = static_cast<QCheckBox*>(named(new QCheckBox(panel), "cbLog"));
  bLogFile = static_cast<QPushButton*>(named(new QPushButton(QStringLiteral("..."), panel), "bLogFile"));
  // Capping the "..." button at 32 pixels leaves the rest of the row to the stretched cbLog.
  bLogFile->setMaximumWidth(32);
  logRow->addWidget(cbLog, 1);
  logRow->addWidget(bLogFile);
  col1->addLayout(logRow);
  lvLog = new TLogList(logs, panel);
  // Stretch 1 lets the log list take the left column's spare height.
  col1->addWidget(lvLog, 1);

  lvOptions = new TOptionsGrid(parameters, panel);
  col2->addWidget(lvOptions, 1);
  // The grid's own editor is kept here too, so the window can reach it directly.
  eOptionsEdit = lvOptions->EditorField();
  gbGraphsFont = static_cast<QGroupBox*>(named(new QGroupBox(panel), "gbGraphsFont"));
  auto* fontLayout = new QVBoxLayout(gbGraphsFont);
  lFont = static_cast<QLabel*>(named(new QLabel(gbGraphsFont), "lFont"));
  lsFonts = static_cast<QListWidget*>(named(new QListWidget(gbGraphsFont), "lsFonts"));
  fontLayout->addWidget(lFont);
  fontLayout->addWidget(lsFonts, 1);
  auto* sizeRow = new QHBoxLayout;
  lFontSize = static_cast<QLabel*>(named(new QLabel(gbGraphsFont), "lFontSize"));
  cbFontSize = static_cast<QComboBox*>(named(new QComboBox(gbGraphsFont), "cbFontSize"));
  cbBold = static_cast<QCheckBox*>(named(new QCheckBox(QStringLiteral("B"), gbGraphsFont), "cbBold"));
  cbItalic = static_cast<QCheckBox*>(named(new QCheckBox(QStringLiteral("I"), gbGraphsFont), "cbItalic"));
  cbUnderline =
      static_cast<QCheckBox*>(named(new QCheckBox(QStringLiteral("U"), gbGraphsFont), "cbUnderline"));
  sizeRow->addWidget(lFontSize);
  sizeRow->addWidget(cbFontSize);
  sizeRow->addStretch(1);
  for (QCheckBox* b : {cbBold, cbItalic, cbUnderline}) sizeRow->addWidget(b);
  fontLayout->addLayout(sizeRow);
  // The grid and the font group both stretch 1, so they split the right column's height evenly.
  col2->addWidget(gbGraphsFont, 1);
}

}  // namespace tv
