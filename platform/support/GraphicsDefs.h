// Colours as the kits pass them: 8-bit red, green, blue and alpha.
#pragma once

#include <SupportDefs.h>

struct rgb_color
{
    uint8 red;
    uint8 green;
    uint8 blue;
    uint8 alpha;

    bool operator==(const rgb_color& other) const = default;
};

inline rgb_color make_color(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255)
{
    return rgb_color{red, green, blue, alpha};
}

// Pixel formats of bitmaps: one byte per pixel indexing the system palette,
// or four bytes per pixel stored blue, green, red, alpha.
enum color_space : uint32
{
    B_NO_COLOR_SPACE = 0,
    B_CMAP8 = 0x0004,
    B_RGB32 = 0x0008,
    B_RGBA32 = 0x2008,
};

// The palette index that stands for "no pixel" in B_CMAP8 bitmaps.
inline constexpr uint8 B_TRANSPARENT_MAGIC_CMAP8 = 255;
inline constexpr rgb_color B_TRANSPARENT_COLOR = {119, 119, 119, 0};

// How drawing combines with what is already there. B_OP_COPY and B_OP_OVER
// draw colours opaque whatever their alpha; B_OP_OVER also leaves the
// transparent pixels of a bitmap out; B_OP_ALPHA blends.
enum drawing_mode : uint32
{
    B_OP_COPY = 0,
    B_OP_OVER = 1,
    B_OP_ALPHA = 10,
};

enum source_alpha : uint32
{
    B_PIXEL_ALPHA = 0,
    B_CONSTANT_ALPHA = 1,
};

enum alpha_function : uint32
{
    B_ALPHA_OVERLAY = 0,
    B_ALPHA_COMPOSITE = 1,
};

// An 8 x 8 pattern: a set bit takes the high colour, a clear one the low.
struct pattern
{
    uint8 data[8];
};

inline constexpr pattern B_SOLID_HIGH = {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
inline constexpr pattern B_SOLID_LOW = {{0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr pattern B_MIXED_COLORS = {{0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55}};
