// Saves the exception box as the error handler composes it, in Russian and in English, to
// <folder>/error_box_ru.png and error_box_en.png. Run under xvfb-run for real fonts.
#include <QDir>
#include <QPixmap>
#include <cstdio>
#include <string>

#include "platform/file_version.h"
#include "ui/error_app.h"
#include "ui/ui_text.h"

namespace {

// Shows the composed box long enough to take its picture, answers No.
class TShotPrompt : public tv::IErrorPrompt {
 public:
  explicit TShotPrompt(QString file) : file_(std::move(file)) {}
  // Builds the same box the handler would show and pumps events 20 times so it is laid out and
  // painted. It then saves the picture and records the result in Saved. Returning false sends the
  // handler down the No path, so nothing else is shown.
  bool AskException(const std::string& text) override {
    auto box = tv::MakeErrorBox(QMessageBox::Critical, text, QMessageBox::Yes | QMessageBox::No, nullptr);
    box->show();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    Saved = box->grab().save(file_);
    return false;
  }
  // The other prompts answer no or do nothing, so no second window or quit gets in the way of the
  // picture.
  bool AskQuestion(const std::string&) override { return false; }
  void ShowError(const std::string&) override {}
  void ShowInformation(const std::string&) override {}
  void BringMainFormToFront() override {}
  void ProcessPendingEvents() override {}
  void Quit() override {}
  bool Saved = false;

 private:
  QString file_;
};

}  // namespace

int main(int argc, char** argv) {
  tv::TErrorApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Tarvelin"));
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  QDir().mkpath(folder);
  // The handler gets a program path in the temp folder; the file it leaves as program +
  // "_debug.log" is removed after both languages.
  const std::string program = (QDir::tempPath() + QStringLiteral("/tarvelin-shots")).toStdString();
  int failures = 0;
  for (uint16_t language : {uint16_t{0}, uint16_t{1}}) {
    const QString file =
        folder + (language == 0 ? QStringLiteral("/error_box_ru.png") : QStringLiteral("/error_box_en.png"));
    TShotPrompt prompt(file);
    tv::TErrorHandler handler(program, prompt, nullptr);
    // The Qt translation is switched before the handler runs, so the box's Yes/No buttons use the
    // same language as its text.
    tv::ApplyQtTranslation(language);
    handler.LanguageIndex = language;
    handler.SetActive(true);
    // HandleException is called only between SetActive(true) and SetActive(false).
    handler.HandleException({"!ABCDEFGList index out of bounds (7)", "std::out_of_range", 0x55d0c0de1234});
    handler.SetActive(false);
    std::printf("%s %s\n", prompt.Saved ? "saved" : "FAILED", file.toLocal8Bit().constData());
    failures += prompt.Saved ? 0 : 1;
  }
  QFile::remove(QString::fromStdString(program + "_debug.log"));
  // The exit code is the number of pictures that failed: 0 when both were saved, up to 2.
  return failures;
}
