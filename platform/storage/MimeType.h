// MIME types: validity and the icon a type is shown with.
#pragma once

#include <string>
#include <vector>

#include <SupportDefs.h>

class BBitmap;

inline constexpr int B_MIME_TYPE_LENGTH = 256;
// The MIME type of a plain file.
inline constexpr const char* B_FILE_MIME_TYPE = "application/octet-stream";

enum icon_size : int32
{
    B_LARGE_ICON = 32,
    B_MINI_ICON = 16,
};

class BMimeType
{
public:
    BMimeType() = default;
    explicit BMimeType(const char* type);

    status_t SetTo(const char* type);
    status_t InitCheck() const { return status; }
    const char* Type() const { return status == B_OK ? type.c_str() : nullptr; }

    // One "/" between two non-empty parts of printable characters without
    // blanks or quotes, shorter than B_MIME_TYPE_LENGTH.
    static bool IsValid(const char* type);

    // Draws the type's icon into a bitmap of that size (B_CMAP8 or
    // B_RGBA32): the desktop icon theme's icon where it has one, else one
    // drawn here for the bookmark and person types. B_ENTRY_NOT_FOUND when
    // the type has no icon; the bitmap is then left alone. Defined by the
    // interface kit, which knows bitmaps.
    status_t GetIcon(BBitmap* icon, icon_size which) const;

private:
    std::string type;
    status_t status = B_NO_INIT;
};

namespace vorn {

// The icon of a type as size x size pixels of four bytes (red, green, blue,
// alpha, not premultiplied), row after row, as GetIcon puts them into a
// bitmap. B_ENTRY_NOT_FOUND when the type has no icon.
status_t MimeTypeIcon(const std::string& type, int size, std::vector<uint8>& rgba);

} // namespace vorn
