#pragma once
// The Options page: language, the option boxes, the automatic start per page, the logs, the
// probe parameters and the chart font. The window reacts to its boxes.

#include <QWidget>
#include <array>

#include "settings/program_settings.h"
#include "ui/log_list.h"
#include "ui/options_grid.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tv {

class TOptionsPage final : public QWidget {
 public:
  // The lists read and write through the window's bindings.
  TOptionsPage(ILogPages& logs, IProbeParameters& parameters);

  QLabel* lLanguage = nullptr;
  QComboBox* cbLanguage = nullptr;
  QCheckBox* cbCheckUpdate = nullptr;
  QCheckBox* cbSendStatistics = nullptr;
  QCheckBox* cbServerOnline = nullptr;
  QCheckBox* cbTestMode = nullptr;
  QCheckBox* cbAutoRun = nullptr;
  std::array<QCheckBox*, kPageCount> cbAutoRunPage{};
  QCheckBox* cbLog = nullptr;
  QPushButton* bLogFile = nullptr;
  TLogList* lvLog = nullptr;
  TOptionsGrid* lvOptions = nullptr;
  QLineEdit* eOptionsEdit = nullptr;  // the grid's editor
  QGroupBox* gbGraphsFont = nullptr;
  QLabel* lFont = nullptr;
  QListWidget* lsFonts = nullptr;
  QLabel* lFontSize = nullptr;
  QComboBox* cbFontSize = nullptr;
  QCheckBox* cbBold = nullptr;
  QCheckBox* cbItalic = nullptr;
  QCheckBox* cbUnderline = nullptr;
};

}  // namespace tv
