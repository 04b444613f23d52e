// The program's window on a desktop whose window manager frames it, as every X11 desktop does:
// the built program under Xvfb with openbox (or metacity), its frame read off the screen, moved
// and sized by the pointer on that frame, its place read back from the settings file, run after
// run. The stored place is the frame's top-left corner.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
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
using TManager = TXDesktop::TManager;

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 1000;
using test::kPatience;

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
  virtual TManager Manager() const { return TManager::Openbox; }

  void SetUp() override {
    if (const std::string why = TXDesktop::Unavailable(Manager()); !why.empty()) GTEST_SKIP() << why;
    desktop_ = std::make_unique<TXDesktop>(kScreenWidth, kScreenHeight, Manager());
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

  // Ends the program as a logout does; it saves as when the user closes the window. The window
  // is saved where the window system last told the program it stands, so the program first takes
  // every event its window was sent: the window manager's word on a move the test has just seen.
  void Close() {
    if (const std::optional<TShownWindow> w = desktop_->MainWindowOf(pid_)) {
      EXPECT_TRUE(desktop_->Sync(w->id));
    }
    const int status = test::RequestEnd(pid_, SIGTERM);
    pid_ = -1;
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

// The user's mouse on the window manager's frame.
class WindowDragBase : public WindowPlace {
 protected:
  // The frame this window manager draws around the window, learnt from a run at a plain place.
  void LearnFrame() {
    Store({400, 300, 900, 500});
    Start();
    const TShownWindow w = WaitAt(400, 300, 900, 500);
    Close();
    frameWidth_ = w.frame.width - w.client.width;
    frameHeight_ = w.frame.height - w.client.height;
  }

  // Waits until the frame stands at `frame`, not maximized; what it showed last.
  TShownWindow WaitForFrame(const TScreenRect& frame) {
    return WaitForWindow([&](const TShownWindow& w) { return !w.maximized && w.frame == frame; },
                         "the frame at " + ToString(frame));
  }

  // Presses the button at x, y, drags what it holds there by dx, dy, and waits until the frame
  // stands at `frame`; the button stays down.
  void Drag(int x, int y, int dx, int dy, const TScreenRect& frame) {
    desktop_->Press(x, y);
    desktop_->DragTo(x + dx, y + dy);
    auto stirred = std::chrono::steady_clock::now();
    WaitForWindow(
        [&](const TShownWindow& w) {
          if (!w.maximized && w.frame == frame) return true;
          if (std::chrono::steady_clock::now() - stirred > std::chrono::milliseconds(20)) {
            desktop_->Stir();
            stirred = std::chrono::steady_clock::now();
          }
          return false;
        },
        "the frame dragged to " + ToString(frame));
  }

  // Drags the window by the middle of its title bar, clear of its buttons, until its frame
  // stands at x, y; the button stays down.
  void DragTitleBar(const TShownWindow& shown, int x, int y) {
    const TScreenRect& f = shown.frame;
    const int pressX = f.x + f.width / 2, pressY = f.y + (shown.client.y - f.y) / 2;
    Drag(pressX, pressY, x - f.x, y - f.y, {x, y, f.width, f.height});
  }

  // The place of the settings file for a window whose frame stands at `frame`.
  TStoredPlace PlaceOf(const TScreenRect& frame) const {
    return {frame.x, frame.y, frame.width - frameWidth_, frame.height - frameHeight_, false};
  }

  int frameWidth_ = 0, frameHeight_ = 0;
};

// Under each window manager that frames it.
class WindowDrag : public WindowDragBase, public ::testing::WithParamInterface<TManager> {
 protected:
  TManager Manager() const override { return GetParam(); }
};

std::string ManagerName(const ::testing::TestParamInfo<TManager>& info) {
  return info.param == TManager::Openbox ? "Openbox" : "Metacity";
}

// A drag of a border or a corner moves that border or corner and nothing else, wherever the edges
// it leaves stand: near a screen edge the window is not pulled onto it, and where the dragged
// border ends near one it stays where the user let it go. What stands is what is saved.
TEST_P(WindowDrag, ADraggedBorderMovesAloneAndIsSavedAsItStands) {
  LearnFrame();
  const int width = 900 + frameWidth_, height = 500 + frameHeight_;
  // Frames whose right or bottom edge is 10 pixels from the screen's.
  const int nearRight = kScreenWidth - 10 - width, nearBottom = kScreenHeight - 10 - height;
  struct Case {
    const char* name;
    int x, y;                       // where the frame stands before the drag
    bool left, top, right, bottom;  // the borders the pointer holds
    int dx, dy;                     // how far it drags them
  };
  for (const Case& c : {
           Case{"left to 10 px from the screen's edge", 400, 300, true, false, false, false, 10 - 400, 0},
           Case{"left, the right edge near the screen's", nearRight, 300, true, false, false, false, -100, 0},
           Case{"top to 10 px from the screen's edge", 400, 300, false, true, false, false, 0, 10 - 300},
           Case{"top, the bottom edge near the screen's", 400, nearBottom, false, true, false, false, 0,
                300 - nearBottom},
           Case{"right to 10 px from the screen's edge", 400, 300, false, false, true, false, nearRight - 400,
                0},
           Case{"right, the left edge near the screen's", 10, 300, false, false, true, false, 100, 0},
           Case{"bottom to 10 px from the screen's edge", 400, 300, false, false, false, true, 0,
                nearBottom - 300},
           Case{"bottom, the top edge near the screen's", 400, 10, false, false, false, true, 0, 100},
           Case{"top-left corner to 10,10", 400, 300, true, true, false, false, 10 - 400, 10 - 300},
           Case{"top-left corner, the other edges near the screen's", nearRight, nearBottom, true, true,
                false, false, -100, -100},
           Case{"bottom-right corner to 10 px from the screen's edges", 400, 300, false, false, true, true,
                nearRight - 400, nearBottom - 300},
           Case{"bottom-right corner, the other edges near the screen's", 10, 10, false, false, true, true,
                100, 100},
           Case{"top-right corner, the other edges near the screen's", 10, nearBottom, false, true, true,
                false, 100, -100},
           Case{"bottom-left corner, the other edges near the screen's", nearRight, 10, true, false, false,
                true, -100, 100},
       }) {
    SCOPED_TRACE(c.name);
    const TScreenRect before{c.x, c.y, width, height};
    Store(PlaceOf(before));
    Start();
    const TShownWindow shown = WaitForFrame(before);
    // The pointer takes the border on the frame's edge, or a few pixels outside it where the
    // window manager grips the border outside what it draws; a side by its middle.
    const TScreenRect& f = shown.frame;
    const TScreenRect& o = shown.outer;
    const int pressX = c.left    ? f.x - std::min(3, f.x - o.x)
                       : c.right ? f.x + f.width - 1 + std::min(3, o.x + o.width - f.x - f.width)
                                 : f.x + f.width / 2;
    const int pressY = c.top      ? f.y - std::min(3, f.y - o.y)
                       : c.bottom ? f.y + f.height - 1 + std::min(3, o.y + o.height - f.y - f.height)
                                  : f.y + f.height / 2;
    const int left = before.x + (c.left ? c.dx : 0), top = before.y + (c.top ? c.dy : 0);
    const int right = before.x + before.width + (c.right ? c.dx : 0);
    const int bottom = before.y + before.height + (c.bottom ? c.dy : 0);
    const TScreenRect after{left, top, right - left, bottom - top};
    Drag(pressX, pressY, c.dx, c.dy, after);
    desktop_->Release();
    ASSERT_TRUE(desktop_->Sync(shown.id));
    WaitForFrame(after);
    Close();
    EXPECT_EQ(Stored(), PlaceOf(after));
  }
}

// The title bar dragged to within 20 pixels of a screen edge: the window lands on the edge once
// the button is let go, and stands still under the pointer until then, where a close saves it.
TEST_P(WindowDrag, AWindowDraggedNearAnEdgeSnapsOntoItWhenLetGo) {
  LearnFrame();
  const int width = 900 + frameWidth_, height = 500 + frameHeight_;
  struct Case {
    int x, y;          // where the drag leaves the frame
    int landX, landY;  // where it lands
  };
  for (const Case c : {Case{15, 180, 0, 180}, Case{10, 10, 0, 0},
                       Case{kScreenWidth - width - 12, kScreenHeight - height - 7, kScreenWidth - width,
                            kScreenHeight - height},
                       Case{30, 180, 30, 180}}) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    const TScreenRect before{400, 300, width, height};
    Store(PlaceOf(before));
    Start();
    const TShownWindow shown = WaitForFrame(before);
    DragTitleBar(shown, c.x, c.y);
    ASSERT_TRUE(desktop_->Sync(shown.id));
    WaitForFrame({c.x, c.y, width, height});
    desktop_->Release();
    WaitForFrame({c.landX, c.landY, width, height});
    Close();
    EXPECT_EQ(Stored(), PlaceOf({c.landX, c.landY, width, height}));
  }
}

// A half maximize is the window manager's change of size, and so is the way back: the window
// returns to where it stood, near a screen edge too, and is not snapped onto it.
TEST_P(WindowDrag, AHalfMaximizedWindowComesBackToItsPlace) {
  LearnFrame();
  const TScreenRect place{10, 300, 900 + frameWidth_, 500 + frameHeight_};
  Store(PlaceOf(place));
  Start();
  const TShownWindow shown = WaitForFrame(place);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    desktop_->SetMaximizedVertically(shown.id, true);
    WaitForWindow([](const TShownWindow& w) { return w.frame.height == kScreenHeight; },
                  "the window as high as the screen");
    ASSERT_TRUE(desktop_->Sync(shown.id));
    desktop_->SetMaximizedVertically(shown.id, false);
    WaitForFrame(place);
    ASSERT_TRUE(desktop_->Sync(shown.id));
    WaitForFrame(place);
  }
  Close();
  EXPECT_EQ(Stored(), PlaceOf(place));
}

INSTANTIATE_TEST_SUITE_P(Managers, WindowDrag, ::testing::Values(TManager::Openbox, TManager::Metacity),
                         ManagerName);

// Metacity tells the program where the window stands at each step of a drag, and refuses a move
// the program asks for meanwhile.
class WindowDragUnderMetacity : public WindowDragBase {
 protected:
  TManager Manager() const override { return TManager::Metacity; }
};

// Ended while the user still holds the window by its title bar near an edge: the window stands
// where the pointer took it, and that is saved, not a place the program would have given it.
TEST_F(WindowDragUnderMetacity, AWindowClosedWhileDraggedIsSavedWhereItStands) {
  LearnFrame();
  const TScreenRect before{400, 300, 900 + frameWidth_, 500 + frameHeight_};
  const TScreenRect held{10, 10, before.width, before.height};
  Store(PlaceOf(before));
  Start();
  const TShownWindow shown = WaitForFrame(before);
  DragTitleBar(shown, held.x, held.y);
  ASSERT_TRUE(desktop_->Sync(shown.id));
  WaitForFrame(held);
  Close();
  desktop_->Release();
  EXPECT_EQ(Stored(), PlaceOf(held));
}

}  // namespace
}  // namespace tv
