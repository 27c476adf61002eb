// PrefilledBitmap.
#include <PrefilledBitmap.h>

PrefilledBitmap::PrefilledBitmap(BRect bounds, color_space space, const void* data, int32 length,
                                 bool acceptsViews, bool needsContiguousMemory)
    : BBitmap(bounds, space, acceptsViews, needsContiguousMemory)
{
    // Null data leaves the bitmap as BBitmap made it.
    if (!IsValid() || !data)
        return;
    // With a zero or negative length, data must hold BitsLength() bytes; a larger length is cut to
    // that.
    if (length <= 0 || length > BitsLength())
        length = BitsLength();
    SetBits(data, length, 0, space);
}

PrefilledBitmap::~PrefilledBitmap() = default;
