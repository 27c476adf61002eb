// The application's part that needs its windows: bringing the main window
// to the front when a later start hands over.
#include <Window.h>

#include <LooperState.h>

namespace {

// A window busy for longer than this is left as it is.
constexpr bigtime_t kLockTimeout = 500000;

} // namespace

void vorn::ActivateMainWindow()
{
    for (const auto& other : vorn::RegisteredLoopers()) {
        {
            std::lock_guard guard(other->mutex);
            if (!other->window)
                continue;
        }
        if (vorn::LockState(*other, kLockTimeout) != B_OK)
            continue;
        BWindow* window;
        {
            std::lock_guard guard(other->mutex);
            window = other->window;
        }
        bool shown = window && !window->IsHidden();
        if (shown)
            window->Activate();
        vorn::UnlockState(*other);
        if (shown)
            return;
    }
}
