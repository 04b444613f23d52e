// GoogleTest entry for the main window's tests: one QApplication, offscreen on one screen of
// 1920 x 1080, so that the window opens at its design size as on a desktop (the platform's own
// screen is smaller, and the window fits itself to the screen).
#include <gtest/gtest.h>
#include <QApplication>

int main(int argc, char** argv) {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty() || platform == "offscreen")
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TARVELIN_TEST_DATA "/mainwindow/one_screen.json");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
