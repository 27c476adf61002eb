// Pop-up menus: a tracking session that runs in the menu's own window, and
// Go() waiting for its end.
#include <PopUpMenu.h>

#include <condition_variable>
#include <mutex>

#include <Display.h>
#include <MenuItem.h>
#include <MenuTracking.h>

// What Go() waits for.
struct PopUpState
{
    std::mutex mutex;
    std::condition_variable ended;
    bool open = false;
    BMenuItem* chosen = nullptr;
};

// Lives in the window of the menu and ends with it.
class PopUpTracker : public vorn::menus::Tracker
{
public:
    PopUpTracker(BPopUpMenu* menu, std::shared_ptr<PopUpState> state, bool deliversMessage,
                 bool destruct)
        : Tracker(BMessenger()), menu(menu), state(std::move(state)),
          deliversMessage(deliversMessage), destruct(destruct)
    {
    }

    ~PopUpTracker() override
    {
        // The window went without a choice (closed, or the application
        // quit): the waiting caller gets null.
        if (!done) {
            CloseFrom(0);
            Finished(nullptr);
        }
    }

    void Finished(BMenuItem* chosen) override
    {
        if (done)
            return;
        done = true;
        if (chosen && menu->IsRadioMode() && chosen->Menu() == menu)
            chosen->SetMarked(true);
        if (chosen && deliversMessage)
            chosen->Invoke();
        BPopUpMenu* ownMenu = destruct ? menu : nullptr;
        {
            std::lock_guard guard(state->mutex);
            state->chosen = chosen;
            state->open = false;
        }
        // After this the caller may delete the menu at any moment.
        state->ended.notify_all();
        delete ownMenu;
    }

private:
    BPopUpMenu* menu;
    std::shared_ptr<PopUpState> state;
    bool deliversMessage;
    bool destruct;
    bool done = false;
};

BPopUpMenu::BPopUpMenu(const char* name, bool radioMode, bool autoRename, menu_layout layout)
    : BMenu(name, layout), autoRename(autoRename)
{
    SetRadioMode(radioMode);
}

BPopUpMenu::~BPopUpMenu() = default;

bool BPopUpMenu::IsOpen() const
{
    if (!state)
        return false;
    std::lock_guard guard(state->mutex);
    return state->open;
}

BMenuItem* BPopUpMenu::Go(BPoint screenPoint, bool deliversMessage, bool openAnyway, bool async)
{
    return Go(screenPoint, deliversMessage, openAnyway, BRect(), async);
}

BMenuItem* BPopUpMenu::Go(BPoint screenPoint, bool deliversMessage, bool, BRect, bool async)
{
    if (CountItems() == 0 || IsOpen())
        return nullptr;
    auto current = std::make_shared<PopUpState>();
    current->open = true;
    state = current;

    vorn::menus::MenuLook look = vorn::menus::MakeLook(this);
    BRect frame = look.bounds.OffsetToCopy(screenPoint.x, screenPoint.y);
    auto* tracker = new PopUpTracker(this, current, deliversMessage, async && autoDestruct);
    auto* window = new vorn::menus::MenuWindow(frame, look, BMessenger(), tracker->Session(), 0);
    window->AdoptTracker(tracker);
    tracker->Open(this, screenPoint, window);
    if (async)
        return nullptr;

    std::unique_lock lock(current->mutex);
    current->ended.wait(lock, [&] { return !current->open; });
    return current->chosen;
}
