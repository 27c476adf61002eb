// BMimeType::GetIcon: the storage kit draws a type's icon, this kit puts it
// into a bitmap.
#include <MimeType.h>

#include <cstring>
#include <vector>

#include <Bitmap.h>

status_t BMimeType::GetIcon(BBitmap* icon, icon_size which) const
{
    if (status != B_OK)
        return B_NO_INIT;
    int size = which == B_MINI_ICON ? 16 : 32;
    if (!icon || icon->InitCheck() != B_OK || icon->Width() < size || icon->Height() < size ||
        (icon->ColorSpace() != B_CMAP8 && icon->ColorSpace() != B_RGBA32 &&
         icon->ColorSpace() != B_RGB32))
        return B_BAD_VALUE;

    std::vector<uint8> rgba;
    status_t result = vorn::MimeTypeIcon(type, size, rgba);
    if (result != B_OK)
        return result;
    if (icon->ColorSpace() == B_CMAP8) {
        icon->SetBits(rgba.data(), int32(rgba.size()), 0, B_RGBA32);
        return B_OK;
    }
    // A row of the bitmap may be longer than the icon's.
    for (int y = 0; y < size; y++)
        memcpy(static_cast<uint8*>(icon->Bits()) + y * icon->BytesPerRow(),
               rgba.data() + size_t(y) * size_t(size) * 4, size_t(size) * 4);
    return B_OK;
}
