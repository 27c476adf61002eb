// What the accessibility bridge asks of a window as a person's input: a
// click at a place of the window, and a menu item chosen as a click on it
// would. Both go the way the remote control's input goes, through the
// screen's window model, so they reach the views as the pointer does.
#pragma once

#include <string>

#include <Point.h>
#include <SupportDefs.h>

namespace vorn::access {

// Presses and releases the buttons at where (window coordinates) of the
// window with that screen id; two clicks make a double click.
status_t Click(int32 screenId, BPoint where, uint32 buttons, int32 clicks);
// Chooses the item of a menu that one of the window's views holds.
status_t ChooseMenuItem(int32 screenId, const std::string& menu, const std::string& item);

} // namespace vorn::access
