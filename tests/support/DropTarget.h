// A drop target as a file manager or a text field of another program is,
// on a test's X server.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "XServer.h"

#if defined(VORN_HAVE_SDL2) && defined(VORN_HAVE_X11)

namespace vorn::test {

// A drop target as a file manager or a text field of another program is:
// a window that speaks XDND on a connection (and thread) of its own. As a
// folder it takes the drag's direct save and names a file in its folder;
// as a text field it takes the text (UTF8_STRING), as GTK's do. One that
// questions shows a window of its own for that long after the drop before
// it takes the data.
class DropTarget
{
public:
    DropTarget(const XServer& server, const std::string& folder, int questionMs = 0);
    ~DropTarget();
    DropTarget(const DropTarget&) = delete;
    DropTarget& operator=(const DropTarget&) = delete;

    bool Ok() const { return x != nullptr; }

    // What the drop brought: "S" or "E" from a direct save, or the text.
    std::string Result();
    std::vector<std::string> Types();
    bool Finished() const { return finished; }

private:
    Atom Intern(const char* name);
    // As toolkits do: _NET_WM_PID names the process that shows the window.
    void SetProcess(::Window of);
    // A window of the target's own, shown for questionMs and closed.
    void Question();
    std::string Property(::Window from, Atom property);
    void Reply(::Window to, Atom type, long l1, long l4);
    bool Offered(const char* type);
    void Serve();

    std::string folder;
    int questionMs = 0;
    ::Display* x = nullptr;
    ::Window window = 0;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    std::mutex lock;
    std::string result;
    std::vector<std::string> types;
};

} // namespace vorn::test

#endif
