// Dragging out of the program onto other programs of an X11 desktop: the
// XDND protocol, with the direct-save extension (XdndDirectSave0) for file
// managers, which name the folder while the program writes the file itself.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace display {

struct DesktopDragOffer
{
    // The file a folder gets; empty when the drag offers no file.
    std::string fileName;
    // A text/uri-list entry; empty for none.
    std::string uri;
    // The text form (text/plain, UTF8_STRING).
    std::string text;
    // Writes the file into the folder under that name; an empty answer or
    // what went wrong.
    std::function<std::string(const std::string& directory, std::string& name)> save;
};

enum class DesktopDragEnd
{
    // Let go where nothing takes drops.
    Nowhere,
    // The target did not take it.
    Refused,
    // A folder took it and the file was written.
    Saved,
    // The target took the link's text or address.
    Delivered,
    // The pointer could not be grabbed, or the target stopped answering.
    Failed
};

// Runs the drag on the thread of the X connection display (an Xlib Display*)
// while a pointer button is held, from the program's window source, until
// the button comes up and the target is done. own lists the program's
// windows, which are no drop targets. idle runs while no X event is waiting.
// Events for others that arrive meanwhile go back on the connection's queue,
// the button's release last. detail says where the file went or what failed.
DesktopDragEnd RunXdndDrag(void* display, unsigned long source,
                           const std::vector<unsigned long>& own, const DesktopDragOffer& offer,
                           const std::function<void()>& idle, std::string& detail);

} // namespace display
