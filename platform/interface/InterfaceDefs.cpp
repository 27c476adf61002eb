// The colours of the user interface and the palette table.
#include <InterfaceDefs.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include <Renderer.h>

// Supplies the interface's fixed colours, shades them and describes the 256-colour palette.
// Callers take a base colour from ui_color and pass it through tint_color for a lighter or darker
// variant. system_colors fills its tables from the renderer's palette on the first call and hands
// out the same object afterwards, so callers must not delete it.
rgb_color ui_color(color_which which)
{
    switch (which) {
    case B_PANEL_BACKGROUND_COLOR:
    case B_MENU_BACKGROUND_COLOR:
    case B_CONTROL_BACKGROUND_COLOR:
        return {216, 216, 216, 255};
    case B_MENU_SELECTION_BACKGROUND_COLOR:
        return {152, 152, 152, 255};
    case B_WINDOW_TAB_COLOR:
        return {255, 203, 0, 255};
    case B_KEYBOARD_NAVIGATION_COLOR:
    case B_NAVIGATION_BASE_COLOR:
        return {0, 0, 229, 255};
    case B_DOCUMENT_BACKGROUND_COLOR:
        return {255, 255, 255, 255};
    case B_CONTROL_HIGHLIGHT_COLOR:
        return {102, 152, 203, 255};
    case B_CONTROL_BORDER_COLOR:
        return {96, 96, 96, 255};
    case B_PANEL_TEXT_COLOR:
    case B_DOCUMENT_TEXT_COLOR:
    case B_CONTROL_TEXT_COLOR:
    case B_MENU_ITEM_TEXT_COLOR:
    case B_MENU_SELECTED_ITEM_TEXT_COLOR:
        return {0, 0, 0, 255};
    }
    // A value that matches no case above comes out as opaque black.
    return {0, 0, 0, 255};
}

rgb_color tint_color(rgb_color color, float tint)
{
    // Tint 0 gives 255 and tint 2 gives 0. For 255 at 1.295 the second branch yields 255 * 0.705 =
    // 179.8, rounded to 180. The clamp catches tints outside 0 to 2.
    auto channel = [tint](uint8 value) {
        float result = tint <= 1 ? value + (255 - value) * (1 - tint) : value * (2 - tint);
        return uint8(std::clamp(std::lround(result), 0L, 255L));
    };
    return {channel(color.red), channel(color.green), channel(color.blue), color.alpha};
}

const color_map* system_colors()
{
    static const std::unique_ptr<color_map> map = [] {
        auto made = std::make_unique<color_map>();
        made->id = 0;
        const rgb_color* palette = display::Palette();
        std::copy(palette, palette + 256, made->color_list);
        for (int key = 0; key < 32768; key++) {
            // Spreads 0..31 over 0..255 with both ends exact: 31 gives 255, 16 gives 131.
            rgb_color c{uint8(((key >> 10) & 31) * 255 / 31), uint8(((key >> 5) & 31) * 255 / 31),
                        uint8((key & 31) * 255 / 31), 255};
            made->index_map[key] = display::PaletteIndex(c);
        }
        for (int i = 0; i < 256; i++) {
            rgb_color c = palette[i];
            // The transparent index maps to itself, or inverting would turn transparent pixels
            // into a visible colour.
            made->inversion_map[i] =
                i == B_TRANSPARENT_MAGIC_CMAP8
                    ? uint8(i)
                    : display::PaletteIndex(
                          {uint8(255 - c.red), uint8(255 - c.green), uint8(255 - c.blue), 255});
        }
        return made;
    }();
    return map.get();
}
