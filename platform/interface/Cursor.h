// Cursors from the 68-byte cursor format: size (16), depth (1), hot spot row
// and column, 16 rows of two bytes of image (bit set: black, else white),
// 16 rows of two bytes of mask (bit set: opaque). In each row the first
// byte's most significant bit is the leftmost pixel.
#pragma once

#include <memory>

#include <SupportDefs.h>

namespace display {
struct CursorImage;
}

// The default pointer.
extern const uint8 B_HAND_CURSOR[68];

class BCursor
{
public:
    explicit BCursor(const void* cursorData);
    BCursor(const BCursor& other) = default;
    BCursor& operator=(const BCursor& other) = default;
    ~BCursor();

    status_t InitCheck() const { return status; }

    // The pixels for the display; null for the default pointer.
    std::shared_ptr<const display::CursorImage> Image() const { return image; }

private:
    status_t status = B_NO_INIT;
    std::shared_ptr<const display::CursorImage> image;
};

namespace vorn {
// Puts the cursor on the screen; null or invalid data or a cursor made from
// B_HAND_CURSOR show the default pointer.
void ShowCursor(const BCursor* cursor);
void ShowCursor(const void* cursorData);
} // namespace vorn
