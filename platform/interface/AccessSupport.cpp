// A person's input for the accessibility bridge, through the automation
// layer the remote control's input takes.
#include <AccessSupport.h>

#include <Automation.h>
#include <RemoteControl.h>

namespace vorn::access {

status_t Click(int32 screenId, BPoint where, uint32 buttons, int32 clicks)
{
    display::Automation automation = display::Automate();
    status_t status = automation.MovePointer(screenId, where, 0);
    for (int32 click = 1; status == B_OK && click <= clicks; click++) {
        status = automation.PressPointer(screenId, where, buttons, click, 0);
        if (status == B_OK)
            status = automation.ReleasePointer(screenId, where, 0);
    }
    return status;
}

status_t ChooseMenuItem(int32 screenId, const std::string& menu, const std::string& item)
{
    status_t status = B_NAME_NOT_FOUND;
    display::Automate().WithAutomated(screenId, [&](display::AutomatedWindow* window) {
        status = window->DisplayInvokeMenu(menu, item, display::kLockTimeout);
    });
    return status;
}

} // namespace vorn::access
