// BCursor: turns the 68-byte cursor format into pixels for the display.
#include <Cursor.h>

#include <cstring>

#include <Application.h>
#include <Display.h>

// Serves as a marker: BCursor compares its data with these bytes as a whole and makes no pixels
// from them.
const uint8 B_HAND_CURSOR[68] = {
    0x10, 0x01, 0x01, 0x01, 0x00, 0x00, 0x60, 0x00, 0x58, 0x00, 0x26, 0x00, 0x21, 0x80,
    0x10, 0x80, 0x10, 0x40, 0x08, 0x20, 0x08, 0x10, 0x04, 0x08, 0x04, 0x04, 0x02, 0x18,
    0x02, 0x20, 0x01, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x60, 0x00, 0x78, 0x00,
    0x3e, 0x00, 0x3f, 0x80, 0x1f, 0x80, 0x1f, 0xc0, 0x0f, 0xe0, 0x0f, 0xf0, 0x07, 0xf8,
    0x07, 0xfc, 0x03, 0xf8, 0x03, 0xe0, 0x01, 0xc0, 0x00, 0x00, 0x00, 0x00};

BCursor::BCursor(const void* cursorData)
{
    const uint8* data = static_cast<const uint8*>(cursorData);
    // No length comes with the data, so the caller must supply all 68 bytes. The hot spot has to
    // lie inside the 16 by 16 image.
    if (!data || data[0] != 16 || data[1] != 1 || data[2] > 15 || data[3] > 15) {
        status = B_BAD_VALUE;
        return;
    }
    status = B_OK;
    // The status is already B_OK, so this cursor is valid with a null image, unlike refused data.
    if (memcmp(data, B_HAND_CURSOR, sizeof(B_HAND_CURSOR)) == 0)
        return;
    auto made = std::make_shared<display::CursorImage>();
    made->width = 16;
    made->height = 16;
    made->hotY = data[2];
    made->hotX = data[3];
    made->pixels.resize(16 * 16);
    for (int row = 0; row < 16; row++) {
        // The first byte is the high one. Row 1 takes its image from bytes 6 and 7 and its mask
        // from bytes 38 and 39.
        uint16 bits = uint16((data[4 + row * 2] << 8) | data[5 + row * 2]);
        uint16 mask = uint16((data[36 + row * 2] << 8) | data[37 + row * 2]);
        for (int column = 0; column < 16; column++) {
            // Column 0 tests 0x8000 and column 15 tests 0x0001.
            uint16 bit = uint16(0x8000 >> column);
            uint32 pixel = 0;
            // Where the mask bit is clear the pixel stays fully transparent, whatever the image
            // bit says.
            if (mask & bit)
                pixel = (bits & bit) ? 0xff000000u : 0xffffffffu;
            made->pixels[size_t(row * 16 + column)] = pixel;
        }
    }
    image = std::move(made);
}

BCursor::~BCursor() = default;

namespace vorn {

void ShowCursor(const BCursor* cursor)
{
    display::Get().SetCursor(cursor && cursor->InitCheck() == B_OK ? cursor->Image() : nullptr);
}

void ShowCursor(const void* cursorData)
{
    // Lives only for this call; refused data leaves its status bad, which the other overload turns
    // into the default pointer.
    BCursor cursor(cursorData);
    ShowCursor(&cursor);
}

} // namespace vorn

// The application's cursor calls live here, with the cursor they show.

void BApplication::SetCursor(const void* cursorData)
{
    vorn::ShowCursor(cursorData);
}

void BApplication::SetCursor(const BCursor* cursor, bool /*sync*/)
{
    // The display takes the cursor at once; there is nothing to wait for.
    vorn::ShowCursor(cursor);
}
