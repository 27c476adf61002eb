// The automation layer over the window model.
#include <Automation.h>

#include <WindowModel.h>

namespace display {

Automation::Automation(Display& screen) : screen(screen), model(screen.Model()) {}

std::vector<WindowInfo> Automation::Windows() const
{
    return model.Windows();
}

bool Automation::WithClient(int32 id, const std::function<void(WindowClient*)>& call) const
{
    return model.WithClient(id, call);
}

bool Automation::WithAutomated(int32 id, const std::function<void(AutomatedWindow*)>& call) const
{
    return model.WithClient(id, [&](WindowClient* client) {
        if (auto* automated = dynamic_cast<AutomatedWindow*>(client))
            call(automated);
    });
}

status_t Automation::MovePointer(int32 id, BPoint where, uint32 modifiers) const
{
    return model.MovePointer(id, where, modifiers);
}

status_t Automation::PressPointer(int32 id, BPoint where, uint32 buttons, int32 clicks,
                                  uint32 modifiers) const
{
    return model.PressPointer(id, where, buttons, clicks, modifiers);
}

status_t Automation::ReleasePointer(int32 id, BPoint where, uint32 modifiers) const
{
    return model.ReleasePointer(id, where, modifiers);
}

status_t Automation::TypeKey(int32 id, const KeyEvent& key) const
{
    return model.TypeKey(id, key);
}

status_t Automation::RequestClose(int32 id) const
{
    return model.RequestClose(id);
}

status_t Automation::Screenshot(int32 id, const std::string& path) const
{
    return model.Screenshot(id, path);
}

// The real screen photographs the desktop as it is; the backend knows how.
status_t Automation::ScreenshotScreen(const std::string& path) const
{
    return screen.ScreenshotScreen(path);
}

std::shared_ptr<const CursorImage> Automation::Cursor() const
{
    return model.Cursor();
}

int32 Automation::Beeps() const
{
    return model.Beeps();
}

Automation Automate()
{
    return Automation(Get());
}

} // namespace display
