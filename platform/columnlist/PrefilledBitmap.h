// A bitmap filled from pixel data at construction, for icons kept as tables.
#pragma once

#include <Bitmap.h>

class PrefilledBitmap : public BBitmap
{
public:
    // Copies the data, row by row in the bitmap's own layout; a length of 0
    // takes as many bytes as the bitmap holds.
    PrefilledBitmap(BRect bounds, color_space space, const void* data, int32 length = 0,
                    bool acceptsViews = false, bool needsContiguousMemory = false);
    ~PrefilledBitmap() override;
};
