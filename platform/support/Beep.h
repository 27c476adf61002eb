// The system's alert sound.
#pragma once

#include <SupportDefs.h>

status_t beep();

namespace vorn {
// The screen installs the handler that rings its bell; until then a beep is
// only counted.
void SetBeepHandler(void (*handler)());
int32 BeepCount();
} // namespace vorn
