// What changes in the windows and their views, told to one observer: the
// accessibility bridge, which turns it into the events a screen reader
// hears. Without an observer a change costs one atomic load.
#pragma once

#include <atomic>

#include <SupportDefs.h>

class BView;
class BWindow;

namespace vorn::access {

enum class Change
{
    // The window's focus moved to the view (null: to no view).
    Focus,
    // The window became active (detail 1) or inactive (0).
    WindowActivated,
    WindowShown,
    WindowHidden,
    WindowTitle,
    // The window is about to be deleted.
    WindowGone,
    // The view (null: the window's top) gained or lost a child.
    Children,
    // The view's value, enabled state or visibility changed.
    State,
    // The view's label or text (as its name) changed.
    Name,
    // The list's selection changed (detail: the row selected, -1 for none).
    Selection,
    // The list's rows changed: added, removed, expanded or collapsed.
    Rows,
    // The text view's text changed.
    Text,
    // The text view's caret or selection moved.
    Caret
};

// Hears every change on the thread that made it, the window's own thread
// with the window locked for everything but the window's show, hide and
// title; it must not block and must not call back into the window.
class Observer
{
public:
    virtual ~Observer() = default;
    virtual void Changed(Change change, BWindow* window, BView* view, int64 detail) = 0;
};

// A view that is in no window changes nothing anyone can see: a change
// without a window is not told.
// Installs the observer; it stays for the rest of the process.
void SetObserver(Observer* observer);

extern std::atomic<Observer*> observer;

inline void Tell(Change change, BWindow* window, BView* view = nullptr, int64 detail = 0)
{
    Observer* heard = observer.load(std::memory_order_acquire);
    if (heard && window)
        heard->Changed(change, window, view, detail);
}

} // namespace vorn::access
