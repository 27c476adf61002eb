// Constants of the interface kit: keys and modifiers, pointer buttons and
// transits, resizing modes and view flags, window types and flags, and the
// colours of the user interface.
#pragma once

#include <GraphicsDefs.h>
#include <SupportDefs.h>

// Messages the screen sends a window.
enum : uint32
{
    B_MOUSE_DOWN = FourCC('_', 'M', 'D', 'N'),
    B_MOUSE_UP = FourCC('_', 'M', 'U', 'P'),
    B_MOUSE_MOVED = FourCC('_', 'M', 'M', 'V'),
    B_KEY_DOWN = FourCC('_', 'K', 'Y', 'D'),
    B_KEY_UP = FourCC('_', 'K', 'Y', 'U'),
    B_WINDOW_ACTIVATED = FourCC('_', 'A', 'C', 'T'),
};

// Bytes of the special keys, as KeyDown receives them.
enum : uint8
{
    B_BACKSPACE = 8,
    B_RETURN = 10,
    B_ENTER = 10,
    B_SPACE = 32,
    B_TAB = 9,
    B_ESCAPE = 27,
    B_LEFT_ARROW = 28,
    B_RIGHT_ARROW = 29,
    B_UP_ARROW = 30,
    B_DOWN_ARROW = 31,
    B_INSERT = 5,
    B_DELETE = 127,
    B_HOME = 1,
    B_END = 4,
    B_PAGE_UP = 11,
    B_PAGE_DOWN = 12,
    B_FUNCTION_KEY = 16,
};

// The key codes (the "key" field of B_KEY_DOWN) of the function keys, which
// all give the byte B_FUNCTION_KEY.
enum : int32
{
    B_F1_KEY = 0x02,
    B_F2_KEY,
    B_F3_KEY,
    B_F4_KEY,
    B_F5_KEY,
    B_F6_KEY,
    B_F7_KEY,
    B_F8_KEY,
    B_F9_KEY,
    B_F10_KEY,
    B_F11_KEY,
    B_F12_KEY,
};

enum : uint32
{
    B_SHIFT_KEY = 0x1,
    B_COMMAND_KEY = 0x2,
    B_CONTROL_KEY = 0x4,
    B_CAPS_LOCK = 0x8,
    B_OPTION_KEY = 0x40,
    B_MENU_KEY = 0x80,
};

enum : uint32
{
    B_PRIMARY_MOUSE_BUTTON = 1,
    B_SECONDARY_MOUSE_BUTTON = 2,
    B_TERTIARY_MOUSE_BUTTON = 4,
};

// Where a MouseMoved happens relative to the view that receives it.
enum : uint32
{
    B_ENTERED_VIEW = 0,
    B_INSIDE_VIEW = 1,
    B_EXITED_VIEW = 2,
    B_OUTSIDE_VIEW = 3,
};

// SetMouseEventMask / SetEventMask.
enum : uint32
{
    B_POINTER_EVENTS = 0x1,
    B_KEYBOARD_EVENTS = 0x2,
};

enum : uint32
{
    B_LOCK_WINDOW_FOCUS = 0x1,
    B_SUSPEND_VIEW_FOCUS = 0x2,
    B_NO_POINTER_HISTORY = 0x4,
};

// Resizing modes: which edges of the parent a view's edges keep their
// distance to when the parent is resized. Left and top are the default.
enum : uint32
{
    B_FOLLOW_NONE = 0,
    B_FOLLOW_LEFT = 0x01,
    B_FOLLOW_RIGHT = 0x02,
    B_FOLLOW_LEFT_RIGHT = B_FOLLOW_LEFT | B_FOLLOW_RIGHT,
    B_FOLLOW_H_CENTER = 0x04,
    B_FOLLOW_TOP = 0x10,
    B_FOLLOW_BOTTOM = 0x20,
    B_FOLLOW_TOP_BOTTOM = B_FOLLOW_TOP | B_FOLLOW_BOTTOM,
    B_FOLLOW_V_CENTER = 0x40,
    B_FOLLOW_ALL_SIDES = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP_BOTTOM,
    B_FOLLOW_ALL = B_FOLLOW_ALL_SIDES,
};

// View flags.
enum : uint32
{
    B_FULL_UPDATE_ON_RESIZE = 0x80000000u,
    B_WILL_DRAW = 0x20000000u,
    B_PULSE_NEEDED = 0x10000000u,
    B_NAVIGABLE_JUMP = 0x08000000u,
    B_FRAME_EVENTS = 0x04000000u,
    B_NAVIGABLE = 0x02000000u,
};

enum window_type : uint32
{
    B_UNTYPED_WINDOW = 0,
    B_TITLED_WINDOW = 1,
    B_MODAL_WINDOW = 3,
    B_DOCUMENT_WINDOW = 11,
    B_BORDERED_WINDOW = 20,
    B_FLOATING_WINDOW = 21,
};

// Window flags.
enum : uint32
{
    B_NOT_MOVABLE = 0x00000001,
    B_NOT_CLOSABLE = 0x00000020,
    B_NOT_ZOOMABLE = 0x00000040,
    B_NOT_MINIMIZABLE = 0x00004000,
    B_NOT_H_RESIZABLE = 0x00000200,
    B_NOT_V_RESIZABLE = 0x00000400,
    B_NOT_RESIZABLE = B_NOT_H_RESIZABLE | B_NOT_V_RESIZABLE | 0x2,
    B_AVOID_FOCUS = 0x00002000,
    B_WILL_ACCEPT_FIRST_CLICK = 0x00000010,
    B_ASYNCHRONOUS_CONTROLS = 0x00080000,
    B_QUIT_ON_WINDOW_CLOSE = 0x00100000,
};

enum : uint32
{
    B_CURRENT_WORKSPACE = 0,
    B_ALL_WORKSPACES = 0xffffffffu,
};

enum alignment : uint32
{
    B_ALIGN_LEFT = 0,
    B_ALIGN_RIGHT = 1,
    B_ALIGN_CENTER = 2,
};

enum orientation : uint32
{
    B_HORIZONTAL = 0,
    B_VERTICAL = 1,
};

enum border_style : uint32
{
    B_PLAIN_BORDER = 0,
    B_FANCY_BORDER = 1,
    B_NO_BORDER = 2,
};

inline constexpr float B_V_SCROLL_BAR_WIDTH = 14;
inline constexpr float B_H_SCROLL_BAR_HEIGHT = 14;

// The colours of the user interface.
enum color_which : uint32
{
    B_PANEL_BACKGROUND_COLOR = 1,
    B_PANEL_TEXT_COLOR = 10,
    B_DOCUMENT_BACKGROUND_COLOR = 11,
    B_DOCUMENT_TEXT_COLOR = 12,
    B_CONTROL_BACKGROUND_COLOR = 13,
    B_CONTROL_TEXT_COLOR = 14,
    B_CONTROL_BORDER_COLOR = 15,
    B_CONTROL_HIGHLIGHT_COLOR = 16,
    B_NAVIGATION_BASE_COLOR = 4,
    B_MENU_BACKGROUND_COLOR = 2,
    B_MENU_SELECTION_BACKGROUND_COLOR = 6,
    B_MENU_ITEM_TEXT_COLOR = 7,
    B_MENU_SELECTED_ITEM_TEXT_COLOR = 8,
    B_WINDOW_TAB_COLOR = 3,
    B_KEYBOARD_NAVIGATION_COLOR = 5,
};
rgb_color ui_color(color_which which);

// Tints: below 1 lightens towards white, above 1 darkens towards black.
inline constexpr float B_LIGHTEN_MAX_TINT = 0.0f;
inline constexpr float B_LIGHTEN_2_TINT = 0.385f;
inline constexpr float B_LIGHTEN_1_TINT = 0.590f;
inline constexpr float B_NO_TINT = 1.0f;
inline constexpr float B_DARKEN_1_TINT = 1.147f;
inline constexpr float B_DARKEN_2_TINT = 1.295f;
inline constexpr float B_DARKEN_3_TINT = 1.407f;
inline constexpr float B_DARKEN_4_TINT = 1.555f;
inline constexpr float B_DARKEN_MAX_TINT = 2.0f;
inline constexpr float B_DISABLED_LABEL_TINT = B_DARKEN_3_TINT;
inline constexpr float B_HIGHLIGHT_BACKGROUND_TINT = B_DARKEN_2_TINT;
rgb_color tint_color(rgb_color color, float tint);

// The palette of B_CMAP8 bitmaps: index_map takes a colour of 5 bits per
// channel (red << 10 | green << 5 | blue) to its nearest index.
struct color_map
{
    int32 id;
    rgb_color color_list[256];
    uint8 inversion_map[256];
    uint8 index_map[32768];
};
const color_map* system_colors();
