// The modifier bits of the screen's input events (PointerEvent::modifiers,
// KeyEvent::modifiers): the interface kit's own values, which it checks
// against its B_*_KEY constants, so events pass up unchanged.
#pragma once

#include <SupportDefs.h>

namespace display {

constexpr uint32 kShiftKey = 0x1;
constexpr uint32 kCommandKey = 0x2;
constexpr uint32 kControlKey = 0x4;
constexpr uint32 kCapsLockKey = 0x8;
constexpr uint32 kOptionKey = 0x40;

} // namespace display
