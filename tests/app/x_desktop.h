#pragma once
// A desktop of the test's own, as a user's X11 desktop is: an X server (Xvfb) with a window
// manager that frames every window (openbox), and what a pager or the user's mouse can ask of
// that window manager. Windows are read off the screen as the X server has them.

#include <sys/types.h>
#include <xcb/xcb.h>

#include <optional>
#include <string>
#include <vector>

namespace tv::test {

struct TScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const TScreenRect&, const TScreenRect&) = default;
};
std::string ToString(const TScreenRect& r);

// One top-level window of a program as the screen shows it.
struct TShownWindow {
  xcb_window_t id = 0;
  TScreenRect frame;   // the window manager's frame around it
  TScreenRect client;  // the program's own area
  bool maximized = false;
};

class TXDesktop {
 public:
  // Why no desktop can be made here (Xvfb or openbox missing), or empty.
  static std::string Unavailable();

  // A screen of width x height with openbox running on it, or with no window manager at all
  // (as a bare X session, where nothing frames or maximizes a window); throws when it cannot be
  // made.
  enum class TManager { Openbox, None };
  TXDesktop(int width, int height, TManager manager = TManager::Openbox);
  ~TXDesktop();
  TXDesktop(const TXDesktop&) = delete;
  TXDesktop& operator=(const TXDesktop&) = delete;

  std::string Display() const { return ":" + std::to_string(display_); }

  // The program's mapped windows of one kind ("NORMAL", "DIALOG", "SPLASH": the end of their
  // _NET_WM_WINDOW_TYPE), as the window manager lists them.
  std::vector<TShownWindow> WindowsOf(pid_t pid, const std::string& type);
  std::optional<TShownWindow> MainWindowOf(pid_t pid);

  // What the user does through the window manager: moves a window's frame to x, y; maximizes or
  // restores it.
  void MoveFrame(xcb_window_t window, int x, int y);
  void SetMaximized(xcb_window_t window, bool maximized);
  // Returns once the program of a window has taken every event the window was sent before, as it
  // answers the window manager's ping then; false when it never answers.
  bool Sync(xcb_window_t window);
  // Closes a window from its title bar.
  void CloseWindow(xcb_window_t window);
  // Moves and sizes a window's own area, as a tool does on a desktop without a window manager.
  void ConfigureClient(xcb_window_t window, const TScreenRect& client);

 private:
  void Shutdown();
  xcb_atom_t Atom(const char* name);
  std::vector<uint32_t> Cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
  void SendToRoot(xcb_window_t window, xcb_atom_t message, const uint32_t (&data)[5]);

  int display_ = -1;
  pid_t server_ = -1;
  pid_t manager_ = -1;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  bool managed_ = true;
  uint32_t pings_ = 0;
};

}  // namespace tv::test
