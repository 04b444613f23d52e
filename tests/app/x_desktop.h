#pragma once
// A desktop of the test's own, as a user's X11 desktop is: an X server (Xvfb) with a window
// manager that frames every window (openbox or metacity), and what a pager or the user's mouse
// can ask of that window manager. Windows are read off the screen as the X server has them.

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
  TScreenRect frame;   // the window manager's frame around it, as it tells its extents
  TScreenRect client;  // the program's own area
  // The window manager's own window around it, which takes the pointer on the frame's borders:
  // the frame, or larger where the window manager grips the borders outside what it draws.
  TScreenRect outer;
  bool maximized = false;
};

class TXDesktop {
 public:
  // A screen of width x height with openbox or metacity running on it, or with no window manager
  // at all (as a bare X session, where nothing frames or maximizes a window); throws when it
  // cannot be made.
  enum class TManager { Openbox, Metacity, None };
  // Why no desktop with this window manager can be made here (a program missing), or empty.
  static std::string Unavailable(TManager manager = TManager::Openbox);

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
  // Maximizes the window in height alone, or restores it from that, as a half maximize does.
  void SetMaximizedVertically(xcb_window_t window, bool maximized);
  // Returns once the program of a window has taken every event the window was sent before, as it
  // answers the window manager's ping then; false when it never answers.
  bool Sync(xcb_window_t window);
  // Closes a window from its title bar.
  void CloseWindow(xcb_window_t window);
  // Moves and sizes a window's own area, as a tool does on a desktop without a window manager.
  void ConfigureClient(xcb_window_t window, const TScreenRect& client);

  // The user's mouse, through the server's test extension: the left button pressed at a point,
  // the pointer moved to another in steps as a hand moves it, the button let go (once the window
  // manager has let the pointer go too, so has ended the drag).
  void Press(int x, int y);
  void DragTo(int x, int y);
  void Release();
  // A window manager may take the first moves of a drag only to begin it, after the pointer has
  // passed them: the pointer stirs a pixel and comes back to where it is, as a hand resting on
  // the mouse does, for the window manager to follow it there.
  void Stir();

  // The user's keyboard: the key of a key symbol (XK_Return 0xff0d, XK_Escape 0xff1b) pressed and
  // let go in the window that has the focus, once the server has taken both; false when it has no
  // key for the symbol. And the window the keys go to.
  bool Type(xcb_keysym_t symbol);
  xcb_window_t Focus();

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
  int pointerX_ = 0, pointerY_ = 0;
};

}  // namespace tv::test
