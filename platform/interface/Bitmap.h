// Bitmaps: pixels in memory, one byte per pixel indexing the system palette
// (B_CMAP8, index 255 transparent) or four bytes blue, green, red, alpha
// (B_RGB32, B_RGBA32). A bitmap that accepts views can be drawn into by its
// child views while it is locked; the bits hold the drawing after Unlock or
// a view's Sync.
#pragma once

#include <mutex>
#include <thread>
#include <vector>

#include <GraphicsDefs.h>
#include <Rect.h>
#include <SupportDefs.h>

class BView;
struct _cairo_surface;

enum : uint32
{
    B_BITMAP_ACCEPTS_VIEWS = 0x1,
    B_BITMAP_CLEAR_TO_WHITE = 0x4,
};

inline constexpr int32 B_ANY_BYTES_PER_ROW = -1;

class BBitmap
{
public:
    BBitmap(BRect bounds, color_space space, bool acceptsViews = false,
            bool needsContiguous = false);
    BBitmap(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow = B_ANY_BYTES_PER_ROW);
    virtual ~BBitmap();
    BBitmap(const BBitmap&) = delete;
    BBitmap& operator=(const BBitmap&) = delete;

    status_t InitCheck() const { return status; }
    bool IsValid() const { return status == B_OK; }

    void* Bits() const { return const_cast<uint8*>(bits.data()); }
    int32 BitsLength() const { return int32(bits.size()); }
    int32 BytesPerRow() const { return rowBytes; }
    color_space ColorSpace() const { return space; }
    BRect Bounds() const { return bounds; }
    int32 Width() const { return width; }
    int32 Height() const { return height; }

    // Copies pixel data in, from the given offset in the bits; data of
    // B_RGB32 or B_RGBA32 is converted into a B_CMAP8 bitmap's palette.
    void SetBits(const void* data, int32 length, int32 offset, color_space dataSpace);

    void AddChild(BView* view);
    bool RemoveChild(BView* view);
    int32 CountChildren() const;
    BView* ChildAt(int32 index) const;
    BView* FindView(const char* name) const;

    bool Lock();
    void Unlock();
    bool IsLocked() const;

private:
    friend class BView;

    void Init(BRect frame, uint32 newFlags, color_space newSpace, int32 bytesPerRow);
    // The views draw on a surface; these move the pixels between it and the
    // bits.
    void BitsToSurface();
    void SurfaceToBits();

    status_t status = B_NO_INIT;
    BRect bounds;
    int32 width = 0;
    int32 height = 0;
    uint32 flags = 0;
    color_space space = B_NO_COLOR_SPACE;
    int32 rowBytes = 0;
    std::vector<uint8> bits;
    _cairo_surface* surface = nullptr;
    BView* top = nullptr;

    mutable std::recursive_mutex mutex;
    std::thread::id owner;
    int32 lockCount = 0;
};
