/*
 * Runs a private X desktop for tests. The constructor starts Xvfb, reads back the display number
 * it chose, and connects over XCB. Unless no window manager is wanted, it then starts openbox or
 * metacity and waits until that manager has claimed the root window. Queries read windows straight
 * from the server through EWMH properties and the window tree. Moves, maximizes and closes go out
 * as client messages for the window manager or the program to act on, and mouse and keyboard input
 * is faked through XTEST. Shutdown stops the manager, drops the connection and then stops the
 * server, and runs from the destructor and from a failed start.
 */
#include "app/x_desktop.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>

#include "support/patience.h"

// The process environment, which the constructor copies, minus DISPLAY, to hand to the programs it
// starts.
extern char** environ;

namespace tv::test {

namespace {

// Tries each PATH entry joined with "/" and the program name, and accepts the first that is
// executable; with PATH unset it searches "/usr/bin:/bin".
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t from = 0; from <= dirs.size();) {
    // find gives npos once no ':' is left, and min clamps that to the end so the last entry is
    // taken whole.
    const size_t to = std::min(dirs.find(':', from), dirs.size());
    const std::string file = dirs.substr(from, to - from) + "/" + program;
    if (::access(file.c_str(), X_OK) == 0) return true;
    // Steps past the colon. For "/a:/b" the entries are "/a" (to 2), then "/b" (from 3, to 5);
    // from then becomes 6, past the size 5, and the loop ends.
    from = to + 1;
  }
  return false;
}

// Starts a program with its output thrown away; `keep` is a descriptor it inherits as 3.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int keep = -1) {
  // File actions run in the child before exec: descriptors 0, 1 and 2 are reopened on /dev/null so
  // the programs' output never mixes into the test's.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // dup2 leaves the copy without close-on-exec, so a pipe end made with O_CLOEXEC survives exec as
  // descriptor 3 while the original closes.
  if (keep >= 0) posix_spawn_file_actions_adddup2(&actions, keep, 3);
  std::vector<char*> args;
  // posix_spawnp takes char* arrays, hence the const_cast; the strings stay alive because argv and
  // env are held by the caller for the whole call.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp searches PATH for args[0] and returns an error number instead of setting errno,
  // which is why strerror takes rc.
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  return pid;
}

// Asks for a clean exit with SIGTERM and reaps the child, polling 5000 times at 2 ms (about 10
// seconds) before SIGKILL and a blocking wait. A pid of 0 or below marks a program never started
// or already stopped; kill with 0 or -1 would signal a whole group, so those return at once.
void Stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 5000; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// libxcb hands each reply over in malloc'd memory that the caller must free, so replies are held
// by a unique_ptr that calls std::free.
template <class Reply>
using TReply = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
TReply<Reply> Owned(Reply* reply) {
  // A null reply from a failed request gives an empty pointer, which callers test before use.
  return TReply<Reply>(reply, &std::free);
}

}  // namespace

// Formats as "x,y widthxheight", e.g. {10, 20, 300, 200} gives "10,20 300x200".
std::string ToString(const TScreenRect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

// Xvfb is checked first, so a missing server is named even for TManager::None, which needs nothing
// else; an empty string means everything was found.
std::string TXDesktop::Unavailable(TManager manager) {
  if (!OnPath("Xvfb")) return "needs Xvfb (Debian package xvfb) for an X server of the test's own";
  if (manager == TManager::Openbox && !OnPath("openbox"))
    return "needs openbox (Debian package openbox), a window manager that frames windows";
  if (manager == TManager::Metacity && !OnPath("metacity"))
    return "needs metacity (Debian package metacity), a window manager that frames windows";
  return {};
}

TXDesktop::TXDesktop(int width, int height, TManager manager) : managed_(manager != TManager::None) {
  int fds[2];
  // Both ends are close-on-exec, so only the write end, duplicated onto descriptor 3, reaches
  // Xvfb.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    // DISPLAY is dropped so nothing started here reaches the display the tests run on; the manager
    // gets the new one further down. 8 is the length of "DISPLAY=".
    if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
  }
  // The server picks a free display and tells its number once it takes clients.
  server_ = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0",
                   std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp"},
                  env, fds[1]);
  ::close(fds[1]);
  // The parent's copy of the write end was closed just above, so if Xvfb exits without writing,
  // read returns 0 and number stays empty instead of blocking.
  std::string number;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (number.empty()) {
    Stop(server_);
    throw std::runtime_error("Xvfb did not start");
  }
  // Xvfb writes the number followed by a newline, e.g. "99", which makes Display() return ":99".
  display_ = std::stoi(number);
  connection_ = xcb_connect(Display().c_str(), nullptr);
  if (xcb_connection_has_error(connection_)) {
    Stop(server_);
    throw std::runtime_error("cannot connect to " + Display());
  }
  // Xvfb was started with screen 0 only, so the first root is the screen's.
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;

  // Without a manager the constructor ends here; manager_ stays -1, which Stop skips.
  if (!managed_) return;
  env.push_back("DISPLAY=" + Display());
  const std::string name = manager == TManager::Openbox ? "openbox" : "metacity";
  // Metacity draws its frames itself, with no compositor to ask for.
  manager_ =
      Spawn(manager == TManager::Openbox ? std::vector<std::string>{name, "--sm-disable"}
                                         : std::vector<std::string>{name, "--sm-disable", "--no-composite"},
            env);
  // The window manager is ready once it names itself on the root window.
  const xcb_atom_t check = Atom("_NET_SUPPORTING_WM_CHECK");
  const auto end = std::chrono::steady_clock::now() + kPatience;
  // Cardinals returns empty until the manager has set the property on the root, so polling it
  // every 10 ms tells when the manager is up.
  while (Cardinals(root_, check, XCB_ATOM_WINDOW).empty()) {
    // A manager that exits ends the wait early. The destructor does not run when the constructor
    // throws, so Shutdown here stops the server and drops the connection.
    if (std::chrono::steady_clock::now() > end || ::waitpid(manager_, nullptr, WNOHANG) == manager_) {
      Shutdown();
      throw std::runtime_error(name + " did not start on " + Display());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TXDesktop::~TXDesktop() { Shutdown(); }

// The manager is stopped while its server still runs, and the connection is dropped before the
// server goes. Each field is reset, so a second call sends no signal and disconnects nothing.
void TXDesktop::Shutdown() {
  Stop(manager_);
  manager_ = -1;
  if (connection_) xcb_disconnect(connection_);
  connection_ = nullptr;
  Stop(server_);
  server_ = -1;
}

// With only_if_exists 0 the server creates an atom it does not know; a failed request gives
// XCB_ATOM_NONE. Each call is a round trip to the server.
xcb_atom_t TXDesktop::Atom(const char* name) {
  auto reply = Owned(xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Reads up to 1024 32-bit units, which is what the length argument counts. A failed request or a
// property not held in 32-bit units, such as a missing one, gives an empty vector.
std::vector<uint32_t> TXDesktop::Cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
  auto reply = Owned(xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, property, type, 0, 1024), nullptr));
  if (!reply || reply->format != 32) return {};
  const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  // The value length is in bytes, so three windows in 12 bytes give three entries.
  return {data, data + xcb_get_property_value_length(reply.get()) / 4};
}

// Only the first entry of a window's type list is compared, so a window listing DIALOG before
// NORMAL is found as DIALOG only.
std::vector<TShownWindow> TXDesktop::WindowsOf(pid_t pid, const std::string& type) {
  const xcb_atom_t pidAtom = Atom("_NET_WM_PID");
  const xcb_atom_t typeAtom = Atom("_NET_WM_WINDOW_TYPE");
  const xcb_atom_t wanted = Atom(("_NET_WM_WINDOW_TYPE_" + type).c_str());
  const xcb_atom_t stateAtom = Atom("_NET_WM_STATE");
  const xcb_atom_t vert = Atom("_NET_WM_STATE_MAXIMIZED_VERT");
  const xcb_atom_t horz = Atom("_NET_WM_STATE_MAXIMIZED_HORZ");
  const xcb_atom_t extentsAtom = Atom("_NET_FRAME_EXTENTS");
  std::vector<TShownWindow> found;
  // Without a window manager nobody lists the clients: the mapped windows on the root are all.
  std::vector<uint32_t> clients;
  if (managed_) {
    // With a manager, the client list names the programs' own windows rather than their frames.
    clients = Cardinals(root_, Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
  } else if (auto tree =
                 Owned(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr))) {
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // Only direct children of the root are read: without a manager the programs' top-level windows
    // sit right there.
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
      auto attributes = Owned(xcb_get_window_attributes_reply(
          connection_, xcb_get_window_attributes(connection_, children[i]), nullptr));
      if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) clients.push_back(children[i]);
    }
  }
  for (const uint32_t id : clients) {
    const std::vector<uint32_t> owner = Cardinals(id, pidAtom, XCB_ATOM_CARDINAL);
    const std::vector<uint32_t> types = Cardinals(id, typeAtom, XCB_ATOM_ATOM);
    // Windows without _NET_WM_PID or a type are skipped, as are those of other processes.
    if (owner.empty() || pid_t(owner[0]) != pid || types.empty() || types[0] != wanted) continue;
    // A window manager lists a window as it takes it over, before its frame is on screen to be
    // seen or clicked.
    auto attributes = Owned(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, id), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    TShownWindow w;
    w.id = id;
    auto geometry = Owned(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, id), nullptr));
    // Geometry gives x and y relative to the parent, which is the frame under a manager, so
    // translating 0,0 to the root gives the client's place on the screen.
    auto at = Owned(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, id, root_, 0, 0), nullptr));
    // A window gone between the list and these requests makes either reply null and is left out.
    if (!geometry || !at) continue;
    w.client = {at->dst_x, at->dst_y, geometry->width, geometry->height};
    // The frame is the window's ancestor right below the root.
    xcb_window_t frame = id;
    // Walks up until the parent is the root. Without a manager the first step ends the loop and
    // the frame is the window itself.
    for (;;) {
      auto tree = Owned(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, frame), nullptr));
      if (!tree || tree->parent == root_ || tree->parent == XCB_WINDOW_NONE) break;
      frame = tree->parent;
    }
    auto outer = Owned(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, frame), nullptr));
    if (!outer) continue;
    // Geometry excludes the border, so the outer size adds it twice: a width of 300 with a border
    // of 1 gives 302.
    w.outer = {outer->x, outer->y, outer->width + 2 * outer->border_width,
               outer->height + 2 * outer->border_width};
    // left, right, top, bottom
    const std::vector<uint32_t> extents = Cardinals(id, extentsAtom, XCB_ATOM_CARDINAL);
    // Extents 1, 1, 20, 4 around a client at 100,120 of 300x200 give a frame at 99,100 of 302x224.
    // Without four values, as with no manager, the outer rectangle stands in.
    w.frame = extents.size() == 4 ? TScreenRect{w.client.x - int(extents[0]), w.client.y - int(extents[2]),
                                                w.client.width + int(extents[0] + extents[1]),
                                                w.client.height + int(extents[2] + extents[3])}
                                  : w.outer;
    int axes = 0;
    // Only both flags together count as maximized; a window maximized in height alone gives false.
    for (const uint32_t s : Cardinals(id, stateAtom, XCB_ATOM_ATOM)) axes += (s == vert) + (s == horz);
    w.maximized = axes == 2;
    found.push_back(w);
  }
  return found;
}

std::optional<TShownWindow> TXDesktop::MainWindowOf(pid_t pid) {
  std::vector<TShownWindow> windows = WindowsOf(pid, "NORMAL");
  // No window and more than one both give nullopt, so a test never gets an arbitrary window.
  if (windows.size() != 1) return std::nullopt;
  return windows.front();
}

// EWMH requests go to the root with the substructure masks that the window manager selects there;
// the window field names the window the request is about.
void TXDesktop::SendToRoot(xcb_window_t window, xcb_atom_t message, const uint32_t (&data)[5]) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = message;
  // sizeof data is 20 bytes, five 32-bit words, the whole data32 field.
  std::memcpy(event.data.data32, data, sizeof data);
  xcb_send_event(connection_, 0, root_,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(connection_);
}

void TXDesktop::MoveFrame(xcb_window_t window, int x, int y) {
  // North-west gravity: x, y is where the frame's top-left corner goes. Sent as a pager does,
  // which the window manager takes as the user's own wish.
  const uint32_t flags = 1U | (1U << 8) | (1U << 9) | (2U << 12);
  // The low byte is the gravity, bits 8 and 9 mark x and y as given, and source 2 sits in bits 12
  // to 15. Bits 10 and 11 are unset, so the zero width and height are ignored and the size is
  // kept.
  SendToRoot(window, Atom("_NET_MOVERESIZE_WINDOW"), {flags, uint32_t(x), uint32_t(y), 0, 0});
}

void TXDesktop::SetMaximized(xcb_window_t window, bool maximized) {
  // Action 1 adds and 0 removes both maximized states in one request, with 2 as the source, as a
  // pager sends it.
  SendToRoot(window, Atom("_NET_WM_STATE"),
             {maximized ? 1U : 0U, Atom("_NET_WM_STATE_MAXIMIZED_VERT"), Atom("_NET_WM_STATE_MAXIMIZED_HORZ"),
              2U, 0});
}

void TXDesktop::SetMaximizedVertically(xcb_window_t window, bool maximized) {
  // The second property is 0, so only the vertical state changes.
  SendToRoot(window, Atom("_NET_WM_STATE"),
             {maximized ? 1U : 0U, Atom("_NET_WM_STATE_MAXIMIZED_VERT"), 0, 2U, 0});
}

// Sends _NET_WM_PING to the window's program and waits up to kPatience for the reply with this
// call's serial. A program that does not answer pings makes it return false after the full wait.
bool TXDesktop::Sync(xcb_window_t window) {
  // The answer comes back to the root window, where this connection listens for it.
  const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
  const xcb_atom_t ping = Atom("_NET_WM_PING");
  // A fresh serial each call keeps a late answer to an earlier ping from ending this wait.
  const uint32_t serial = ++pings_;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = Atom("WM_PROTOCOLS");
  event.data.data32[0] = ping;
  event.data.data32[1] = serial;
  event.data.data32[2] = window;
  // With an empty event mask, the server delivers the event to the client that created the window.
  xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  xcb_flush(connection_);
  const auto end = std::chrono::steady_clock::now() + kPatience;
  // Every event that is not the awaited answer, such as a configure notice, is read and dropped
  // here.
  while (std::chrono::steady_clock::now() < end) {
    auto next = Owned(xcb_poll_for_event(connection_));
    if (!next) {
      // A broken connection ends the wait at once instead of polling until the deadline.
      if (xcb_connection_has_error(connection_)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    // 0x7f clears the bit the server sets on events sent by another client, which the answer is.
    if ((next->response_type & 0x7f) != XCB_CLIENT_MESSAGE) continue;
    const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(next.get());
    if (answer->data.data32[0] == ping && answer->data.data32[1] == serial) return true;
  }
  return false;
}

// Asks the program to close the window with WM_DELETE_WINDOW, as a window manager's close button
// does. It returns without waiting, and the program decides what to do.
void TXDesktop::CloseWindow(xcb_window_t window) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = Atom("WM_PROTOCOLS");
  event.data.data32[0] = Atom("WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  xcb_flush(connection_);
}

void TXDesktop::ConfigureClient(xcb_window_t window, const TScreenRect& client) {
  // Values go in the order of their mask bits, as X requires. Under a window manager the request
  // may be redirected and changed.
  const uint32_t values[] = {uint32_t(client.x), uint32_t(client.y), uint32_t(client.width),
                             uint32_t(client.height)};
  xcb_configure_window(
      connection_, window,
      XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
  xcb_flush(connection_);
}

void TXDesktop::Press(int x, int y) {
  // The pointer is moved first, and the press then happens wherever it stands, which is why the
  // press carries no window or coordinates.
  xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, int16_t(x), int16_t(y), 0);
  xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
  xcb_flush(connection_);
  // The position is kept for DragTo and Stir, which start from it.
  pointerX_ = x;
  pointerY_ = y;
}

void TXDesktop::DragTo(int x, int y) {
  // Steps of a few pixels, as the pointer reports a hand's move.
  constexpr int kSteps = 12;
  // Moving from 0,0 to 120,60 passes 10,5, then 20,10, up to 120,60. Multiplying before dividing
  // keeps the steps from truncating to 0, and the last step lands on the target exactly.
  const int fromX = pointerX_, fromY = pointerY_;
  for (int i = 1; i <= kSteps; ++i) {
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_,
                        int16_t(fromX + (x - fromX) * i / kSteps), int16_t(fromY + (y - fromY) * i / kSteps),
                        0);
  }
  xcb_flush(connection_);
  pointerX_ = x;
  pointerY_ = y;
}

void TXDesktop::Stir() {
  // Goes one pixel right and back, so pointerX_ and pointerY_ stay as they were.
  xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, int16_t(pointerX_ + 1),
                      int16_t(pointerY_), 0);
  xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, int16_t(pointerX_),
                      int16_t(pointerY_), 0);
  xcb_flush(connection_);
}

void TXDesktop::Release() {
  xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
  xcb_flush(connection_);
  // A window manager holds the pointer while it moves or sizes a window, and lets it go as it ends
  // the drag, when it also tells the window where it stands: the pointer is free once it has.
  const auto end = std::chrono::steady_clock::now() + kPatience;
  // A grab of the pointer on the root succeeds only when no other client holds it, so success
  // means the manager has ended its drag. The grab is dropped at once. After kPatience without
  // success this returns silently.
  while (std::chrono::steady_clock::now() < end) {
    auto grab = Owned(xcb_grab_pointer_reply(
        connection_,
        xcb_grab_pointer(connection_, 0, root_, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE,
                         XCB_CURSOR_NONE, XCB_CURRENT_TIME),
        nullptr));
    if (grab && grab->status == XCB_GRAB_STATUS_SUCCESS) {
      xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
      xcb_flush(connection_);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool TXDesktop::Type(xcb_keysym_t symbol) {
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  const xcb_keycode_t first = setup->min_keycode;
  // The mapping covers every keycode the server has: with codes 8 to 255, count is 248.
  const uint8_t count = uint8_t(setup->max_keycode - first + 1);
  auto map = Owned(xcb_get_keyboard_mapping_reply(
      connection_, xcb_get_keyboard_mapping(connection_, first, count), nullptr));
  if (!map) return false;
  const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map.get());
  for (int code = 0; code < count; ++code) {
    // Each keycode's row of keysyms starts at code times keysyms_per_keycode, and only its first
    // column is compared. A symbol found only in another column, such as one typed with Shift, is
    // not found.
    if (symbols[code * map->keysyms_per_keycode] != symbol) continue;
    for (const uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE})
      xcb_test_fake_input(connection_, type, uint8_t(first + code), XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0,
                          0);
    // A round trip: the server has taken both once it answers.
    Focus();
    return true;
  }
  return false;
}

xcb_window_t TXDesktop::Focus() {
  auto focus = Owned(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  // A failed request gives XCB_WINDOW_NONE.
  return focus ? focus->focus : xcb_window_t(XCB_WINDOW_NONE);
}

}  // namespace tv::test
