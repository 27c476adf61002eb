// The remote control's view of the kits: the windows that hold scroll bars
// or lists, calls into them with their lock held, the answers the commands
// share, the views and menus of a window as the answers write them, and
// every command of the kits ("wheel", "drag", "drop", "clipboard"). The kits above this one, which
// cannot include the screen's headers, add theirs with RegisterCommand (the column list's "list").
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <SupportDefs.h>

class BView;
class BWindow;

namespace display {
class Display;
}

namespace vorn {

// Registers the kits' commands with the remote control; the first window
// does it, later calls do nothing.
void RegisterRemoteViews();

// The windows that hold scroll bars or lists, by their screen id. A window
// is noted when such a view is attached to it.
void NoteWindow(BWindow* window);
// Calls with the window of that screen id locked. B_NAME_NOT_FOUND when no
// such window holds one of these views, B_BUSY when its lock was not free
// within the time every request waits for a window's lock.
status_t CallWithWindowLocked(display::Display& screen, int32 id,
                              const std::function<void(BWindow*)>& call);

// A further remote-control command. The handler gets all words, the
// command name first, and returns one JSON object; it reaches windows
// through CallWithWindowLocked.
typedef std::function<std::string(display::Display&, const std::vector<std::string>&)>
    WindowCommand;
void RegisterCommand(const std::string& name, WindowCommand handler);

// The `views` answer's array: the records of the window's views (the
// children of its top view), with the window locked.
std::string ViewsJson(const BView& top);
// The `menus` answer's array: the menus whose items the window's views
// choose, the top view first and then its children in order.
std::string MenusJson(const BView& top);

// The answers every command gives alike: {"error": text}, and the window
// id of a request (a whole decimal number) or false.
std::string ErrorAnswer(const std::string& text);
bool ParseWindowId(const std::string& word, int32& id);

} // namespace vorn
