// The program's window on a desktop whose window manager frames it, as every X11 desktop does:
// the built program under Xvfb with openbox, its frame read off the screen, its place read back
// from the settings file, run after run. The stored place is the frame's top-left corner.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "app/x_desktop.h"
#include "support/file_bytes.h"
#include "support/program_process.h"
#include "support/test_folder.h"
#include "support/wait_until.h"

namespace tv {
namespace {

using test::TScreenRect;
using test::TShownWindow;
using test::TXDesktop;

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 1000;
// Only a backstop against a hang: far above any busy machine's start or move.
constexpr std::chrono::seconds kPatience(60);

// The window's values of the settings file.
struct TStoredPlace {
  int left = 0, top = 0, width = 0, height = 0;
  bool maximized = false;
  friend bool operator==(const TStoredPlace&, const TStoredPlace&) = default;
};

std::ostream& operator<<(std::ostream& out, const TStoredPlace& p) {
  return out << p.left << "," << p.top << " " << p.width << "x" << p.height
             << (p.maximized ? " maximized" : "");
}

class WindowPlace : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = TXDesktop::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    desktop_ = std::make_unique<TXDesktop>(kScreenWidth, kScreenHeight);
    // Clusters on loopback only, taken at once on a first run.
    test::WriteFileBytes(
        Path("ClustersList.json"),
        test::ReadFileBytes(TARVELIN_TEST_DATA "/../../src/settings/ClustersList.loopback.json"));
  }
  void TearDown() override {
    if (pid_ > 0) Close();
  }

  std::string Path(const std::string& name) const { return folder_.Path() + "/" + name; }

  // A settings file as a user's earlier run left it, with this window; nothing starts pinging.
  void Store(const TStoredPlace& p) {
    std::string text = test::ReadFileBytes(TARVELIN_TEST_DATA "/settings/relaxed_1_7.json");
    ASSERT_FALSE(text.empty());
    const std::string window =
        "interface: {windowleft: " + std::to_string(p.left) + ",windowtop: " + std::to_string(p.top) +
        ",windowwidth: " + std::to_string(p.width) + ",windowheight: " + std::to_string(p.height) +
        ",windowstatemax: " + (p.maximized ? "true" : "false") + ",leftpanelwidth: 220}";
    const size_t from = text.find("interface: {");
    ASSERT_NE(from, std::string::npos);
    text.replace(from, text.find('}', from) + 1 - from, window);
    test::ReplaceAll(text, "autostart: {enable: true", "autostart: {enable: false");
    test::ReplaceAll(text, "login-ru1.tarvelin.invalid", "127.0.0.1");
    test::ReplaceAll(text, "login-ru2.tarvelin.invalid", "127.0.0.2");
    // Keeps the start-up from asking about a newer built-in cluster list.
    test::ReplaceAll(text, "clusters: {date: '31.01.2023'", "clusters: {date: '31.12.2099'");
    test::WriteFileBytes(Path("Tarvelin.json"), text);
  }

  TStoredPlace Stored() const {
    const std::string text = test::ReadFileBytes(Path("Tarvelin.json"));
    // As the program writes it: "key": value
    auto value = [&](const char* key) -> std::string {
      const std::string name = "\"" + std::string(key) + "\": ";
      const size_t at = text.find(name);
      if (at == std::string::npos) return "missing";
      const size_t from = at + name.size();
      return text.substr(from, text.find_first_of(",}\r\n", from) - from);
    };
    auto number = [&](const char* key) {
      const std::string v = value(key);
      return v == "missing" ? -99999 : std::stoi(v);
    };
    return {number("windowleft"), number("windowtop"), number("windowwidth"), number("windowheight"),
            value("windowstatemax") == "true"};
  }

  void Start() {
    pid_ = test::StartProgram(
        [](const std::string& name) {
          return name.rfind("TARVELIN_", 0) == 0 || name == "QT_QPA_PLATFORM" || name == "DISPLAY";
        },
        {"TARVELIN_DIR=" + folder_.Path(), "QT_QPA_PLATFORM=xcb", "DISPLAY=" + desktop_->Display()});
    ASSERT_GT(pid_, 0);
  }

  // Ends the program as a logout does; it saves as when the user closes the window.
  void Close() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    const bool ended = test::WaitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; },
                                       "the program to end", kPatience);
    if (!ended) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    EXPECT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }

  // Waits until the main window is shown as `wanted` says; what it showed last.
  TShownWindow WaitForWindow(const std::function<bool(const TShownWindow&)>& wanted,
                             const std::string& what) {
    TShownWindow last;
    const bool seen = test::WaitUntil(
        [&] {
          const std::optional<TShownWindow> w = desktop_->MainWindowOf(pid_);
          if (w) last = *w;
          return w && wanted(*w);
        },
        what, kPatience);
    EXPECT_TRUE(seen) << "last seen: frame " << ToString(last.frame) << ", client " << ToString(last.client)
                      << (last.maximized ? ", maximized" : "");
    return last;
  }

  // Waits until the window stands with its frame at x, y and a client area of width x height.
  TShownWindow WaitAt(int x, int y, int width, int height) {
    return WaitForWindow(
        [&](const TShownWindow& w) {
          return !w.maximized && w.frame.x == x && w.frame.y == y && w.client.width == width &&
                 w.client.height == height;
        },
        "the frame at " + std::to_string(x) + "," + std::to_string(y) + " around " + std::to_string(width) +
            "x" + std::to_string(height));
  }

  // Waits until the window's frame stands in the middle of the screen, as on a first run.
  TShownWindow WaitCentred() {
    return WaitForWindow(
        [](const TShownWindow& w) {
          return w.frame.width > w.client.width && w.frame.x == (kScreenWidth - w.frame.width) / 2 &&
                 w.frame.y == (kScreenHeight - w.frame.height) / 2;
        },
        "the frame centred on the screen");
  }

  void Maximize(xcb_window_t window) {
    desktop_->SetMaximized(window, true);
    WaitForWindow([](const TShownWindow& w) { return w.maximized && w.client.width > kScreenWidth - 20; },
                  "the window maximized");
  }
  void Restore(xcb_window_t window) {
    desktop_->SetMaximized(window, false);
    WaitForWindow([](const TShownWindow& w) { return !w.maximized; }, "the window restored");
  }

  // Starts the program on a damaged settings file; the box that says so, once it is on screen.
  TScreenRect WaitForStartUpBox() {
    test::WriteFileBytes(Path("Tarvelin.json"), "{system: {settingsfile: {version: 1.7,");
    Start();
    std::vector<TShownWindow> boxes;
    EXPECT_TRUE(test::WaitUntil(
        [&] {
          boxes = desktop_->WindowsOf(pid_, "DIALOG");
          return !boxes.empty();
        },
        "the box that the file cannot be read", kPatience));
    return boxes.empty() ? TScreenRect{} : boxes.front().client;
  }

  static bool Overlap(const TScreenRect& a, const TScreenRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  }

  // One run of a window that is not touched: where it opens is where it was stored, and what it
  // saves is what it showed.
  void RunUntouched(const TStoredPlace& place) {
    Start();
    const TShownWindow w = WaitAt(place.left, place.top, place.width, place.height);
    Close();
    EXPECT_EQ(Stored(), (TStoredPlace{w.frame.x, w.frame.y, w.client.width, w.client.height, false}));
  }

  std::unique_ptr<TXDesktop> desktop_;
  test::TTestFolder folder_{"tv_place"};
  pid_t pid_ = -1;
};

TEST_F(WindowPlace, AnUnmovedWindowOpensWhereItClosedRunAfterRun) {
  // The first run centres the frame on the screen.
  Start();
  const TShownWindow first = WaitCentred();
  Close();
  const TStoredPlace place{first.frame.x, first.frame.y, first.client.width, first.client.height, false};
  EXPECT_EQ(Stored(), place);
  for (int run = 2; run <= 5; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    RunUntouched(place);
  }
}

TEST_F(WindowPlace, AStoredPlaceIsWhereTheFrameStands) {
  // The top edge and the top-left corner are places like any other.
  for (const TStoredPlace place :
       {TStoredPlace{200, 150, 982, 545}, TStoredPlace{0, 0, 982, 545}, TStoredPlace{400, 0, 900, 500}}) {
    SCOPED_TRACE(::testing::PrintToString(place));
    Store(place);
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      RunUntouched(place);
    }
  }
}

TEST_F(WindowPlace, AWindowTheUserMovedOpensWhereTheyLeftIt) {
  Store({200, 150, 982, 545});
  Start();
  const TShownWindow shown = WaitAt(200, 150, 982, 545);
  desktop_->MoveFrame(shown.id, 250, 180);
  WaitAt(250, 180, 982, 545);
  Close();
  EXPECT_EQ(Stored(), (TStoredPlace{250, 180, 982, 545}));
  RunUntouched({250, 180, 982, 545});
}

TEST_F(WindowPlace, AWindowClosedMaximizedIsRestoredToItsPlace) {
  Store({300, 300, 900, 500});
  Start();
  TShownWindow shown = WaitAt(300, 300, 900, 500);
  // The user puts the window elsewhere and maximizes it as soon as the program has seen the move.
  desktop_->MoveFrame(shown.id, 500, 300);
  WaitAt(500, 300, 900, 500);
  ASSERT_TRUE(desktop_->Sync(shown.id));
  Maximize(shown.id);
  Close();
  // The place it had before, and that it was maximized.
  EXPECT_EQ(Stored(), (TStoredPlace{500, 300, 900, 500, true}));

  Start();
  shown = WaitForWindow([](const TShownWindow& w) { return w.maximized && w.client.width > 900; },
                        "the window opened maximized");
  Restore(shown.id);
  WaitAt(500, 300, 900, 500);
  Close();
  EXPECT_EQ(Stored(), (TStoredPlace{500, 300, 900, 500, false}));
}

// A window the user moves to within 20 pixels of a work-area edge lands on it; the right and
// bottom edges win when both are near.
TEST_F(WindowPlace, AWindowMovedNearAnEdgeSnapsOntoIt) {
  Store({200, 150, 900, 500});
  Start();
  const TShownWindow shown = WaitAt(200, 150, 900, 500);
  const int frameWidth = shown.frame.width, frameHeight = shown.frame.height;
  struct Case {
    int x, y, landX, landY;
  };
  for (const Case c : {Case{15, 180, 0, 180}, Case{20, 180, 20, 180}, Case{300, 12, 300, 0},
                       Case{kScreenWidth - frameWidth - 19, 180, kScreenWidth - frameWidth, 180},
                       Case{300, kScreenHeight - frameHeight - 5, 300, kScreenHeight - frameHeight}}) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    desktop_->MoveFrame(shown.id, c.x, c.y);
    WaitAt(c.landX, c.landY, 900, 500);
  }
  Close();
  EXPECT_EQ(Stored(), (TStoredPlace{300, kScreenHeight - frameHeight, 900, 500}));
}

// The window manager gives back the place a window had before it was maximized, at a screen edge
// as anywhere else; the program neither moves it then nor saves anything else.
TEST_F(WindowPlace, AWindowMaximizedAndRestoredAtAScreenEdgeComesBackToItsPlace) {
  for (const TStoredPlace place :
       {TStoredPlace{400, 0, 900, 500}, TStoredPlace{0, 300, 900, 500}, TStoredPlace{10, 10, 900, 500}}) {
    SCOPED_TRACE(::testing::PrintToString(place));
    Store(place);
    Start();
    const TShownWindow shown = WaitAt(place.left, place.top, place.width, place.height);
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      Maximize(shown.id);
      Restore(shown.id);
      WaitAt(place.left, place.top, place.width, place.height);
    }
    Close();
    EXPECT_EQ(Stored(), place);
  }
}

TEST_F(WindowPlace, AWindowOpenedMaximizedIsRestoredToItsFittedPlace) {
  for (const auto& [stored, fitted] :
       {std::pair{TStoredPlace{-50, -30, 900, 500, true}, TStoredPlace{0, 0, 900, 500}},
        std::pair{TStoredPlace{400, 0, 900, 500, true}, TStoredPlace{400, 0, 900, 500}}}) {
    SCOPED_TRACE(::testing::PrintToString(stored));
    Store(stored);
    Start();
    const TShownWindow shown =
        WaitForWindow([](const TShownWindow& w) { return w.maximized && w.client.width > 900; },
                      "the window opened maximized");
    Restore(shown.id);
    WaitAt(fitted.left, fitted.top, fitted.width, fitted.height);
    Close();
    EXPECT_EQ(Stored(), fitted);
  }
}

TEST_F(WindowPlace, AFirstRunMaximizedAtOnceSavesTheCentredFrame) {
  Start();
  const TShownWindow centred = WaitCentred();
  Maximize(centred.id);
  Close();
  EXPECT_EQ(Stored(), (TStoredPlace{centred.frame.x, centred.frame.y, centred.client.width,
                                    centred.client.height, true}));
}

// Where nothing can maximize the window (no window manager, or one without that), a file that
// says maximized opens the window where it was, and what the user then makes of it is saved.
TEST_F(WindowPlace, AWindowNothingMaximizesSavesWhatItIs) {
  desktop_.reset();
  desktop_ = std::make_unique<TXDesktop>(kScreenWidth, kScreenHeight, TXDesktop::TManager::None);
  Store({300, 300, 900, 500, true});
  Start();
  const TShownWindow shown = WaitForWindow(
      [](const TShownWindow& w) {
        return w.client == TScreenRect{300, 300, 900, 500};
      },
      "the window at its place");
  desktop_->ConfigureClient(shown.id, {500, 300, 700, 400});
  WaitForWindow(
      [](const TShownWindow& w) {
        return w.client == TScreenRect{500, 300, 700, 400};
      },
      "the window moved and sized");
  Close();
  EXPECT_EQ(Stored(), (TStoredPlace{500, 300, 700, 400, false}));
}

TEST_F(WindowPlace, TheFrameIsFittedInsideTheScreen) {
  struct Case {
    const char* name;
    TStoredPlace stored;
  };
  for (const Case& c : {Case{"the whole screen", {0, 0, kScreenWidth, kScreenHeight}},
                        Case{"past the bottom-right corner", {1000, 700, 982, 545}},
                        Case{"inside only without its frame", {618, 455, 982, 545}}}) {
    SCOPED_TRACE(c.name);
    Store(c.stored);
    Start();
    const TShownWindow w = WaitForWindow(
        [](const TShownWindow& s) {
          return s.frame.width > s.client.width && s.frame.x >= 0 && s.frame.y >= 0 &&
                 s.frame.x + s.frame.width <= kScreenWidth && s.frame.y + s.frame.height <= kScreenHeight;
        },
        "the frame inside the screen");
    // As large as it can be where it was, against the edges it went past.
    EXPECT_EQ(w.frame.x + w.frame.width, std::min(c.stored.left + w.frame.width, kScreenWidth));
    EXPECT_EQ(w.frame.y + w.frame.height, std::min(c.stored.top + w.frame.height, kScreenHeight));
    EXPECT_EQ(w.client.width, std::min(c.stored.width, kScreenWidth - (w.frame.width - w.client.width)));
    EXPECT_EQ(w.client.height, std::min(c.stored.height, kScreenHeight - (w.frame.height - w.client.height)));
    Close();
    const TStoredPlace fitted{w.frame.x, w.frame.y, w.client.width, w.client.height, false};
    EXPECT_EQ(Stored(), fitted);
    RunUntouched(fitted);
  }
}

// A box raised while the settings are read, before the window is on screen, stands in the middle
// of the screen as the splash does, and the splash, which stays on top, leaves it to be read.
// Once it is answered, the window opens centred as on a first run.
TEST_F(WindowPlace, ABoxBeforeTheWindowIsCentredOnTheScreenAndReadable) {
  const TScreenRect box = WaitForStartUpBox();
  EXPECT_NEAR(box.x + box.width / 2, kScreenWidth / 2, 1) << ToString(box);
  EXPECT_NEAR(box.y + box.height / 2, kScreenHeight / 2, 1) << ToString(box);
  EXPECT_TRUE(test::WaitUntil(
      [&] {
        for (const TShownWindow& splash : desktop_->WindowsOf(pid_, "SPLASH")) {
          if (Overlap(splash.frame, box)) return false;
        }
        return true;
      },
      "the splash to leave the box", kPatience));
  desktop_->CloseWindow(desktop_->WindowsOf(pid_, "DIALOG").front().id);
  const TShownWindow centred = WaitCentred();
  Close();
  EXPECT_EQ(Stored(), (TStoredPlace{centred.frame.x, centred.frame.y, centred.client.width,
                                    centred.client.height, false}));
}

// A termination request while that box is up answers it and ends the program as a close does.
TEST_F(WindowPlace, ATerminationRequestAnswersAStartUpBox) {
  WaitForStartUpBox();
  Close();
}

}  // namespace
}  // namespace tv
