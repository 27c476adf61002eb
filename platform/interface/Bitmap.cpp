// BBitmap: pixel memory, and a drawing surface for the views it accepts.
#include <Bitmap.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <cairo.h>

#include <Renderer.h>
#include <View.h>

// Keeps a bitmap's pixels in two forms: the bits that callers read and write and, when views are
// accepted, a cairo surface that the views draw on. Both constructors go through Init, which sets
// the status and creates the surface with a root view that the child calls forward to. The
// outermost Lock loads the surface from the bits and the outermost Unlock stores it back, so
// drawing belongs between the two. SetBits changes the bits and reloads the surface at once.
BBitmap::BBitmap(BRect frame, color_space newSpace, bool acceptsViews, bool /*needsContiguous*/)
{
    Init(frame, acceptsViews ? uint32(B_BITMAP_ACCEPTS_VIEWS) : 0u, newSpace, B_ANY_BYTES_PER_ROW);
}

BBitmap::BBitmap(BRect frame, uint32 newFlags, color_space newSpace, int32 bytesPerRow)
{
    Init(frame, newFlags, newSpace, bytesPerRow);
}

void BBitmap::Init(BRect frame, uint32 newFlags, color_space newSpace, int32 bytesPerRow)
{
    bounds = frame;
    flags = newFlags;
    space = newSpace;
    // A frame measures from first to last pixel, so 16383 means 16384 pixels. At four bytes each
    // in minimum rows, the largest bitmap takes 2^30 bytes, which still fits the int32 of
    // BitsLength.
    if (!frame.IsValid() || frame.Width() > 16383 || frame.Height() > 16383) {
        status = B_BAD_VALUE;
        return;
    }
    width = int32(std::lround(frame.Width())) + 1;
    height = int32(std::lround(frame.Height())) + 1;
    // Palette rows are padded to a multiple of four bytes: 13 pixels give (13 + 3) & ~3 = 16.
    int32 minimum;
    if (space == B_CMAP8)
        minimum = (width + 3) & ~3;
    else if (space == B_RGB32 || space == B_RGBA32)
        minimum = width * 4;
    else {
        status = B_BAD_VALUE;
        return;
    }
    // A request shorter than the minimum, B_ANY_BYTES_PER_ROW (-1) included, falls back to the
    // minimum.
    rowBytes = bytesPerRow >= minimum ? bytesPerRow : minimum;
    bits.assign(size_t(rowBytes) * size_t(height), 0);
    // Filling with 0xff would make a palette bitmap transparent, since index 255 means that there,
    // so white is looked up.
    if (flags & B_BITMAP_CLEAR_TO_WHITE) {
        if (space == B_CMAP8)
            std::fill(bits.begin(), bits.end(), display::PaletteIndex({255, 255, 255, 255}));
        else
            std::fill(bits.begin(), bits.end(), 0xff);
    }
    if (flags & B_BITMAP_ACCEPTS_VIEWS) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        top = new BView(BRect(0, 0, float(width - 1), float(height - 1)), "", B_FOLLOW_ALL, 0);
        top->isRoot = true;
        top->SetOwnerBitmap(this);
        BitsToSurface();
    }
    status = B_OK;
}

BBitmap::~BBitmap()
{
    delete top;
    if (surface)
        cairo_surface_destroy(surface);
}

void BBitmap::SetBits(const void* data, int32 length, int32 offset, color_space dataSpace)
{
    if (!data || length <= 0 || offset < 0 || offset >= BitsLength())
        return;
    const uint8* source = static_cast<const uint8*>(data);
    if (space == B_CMAP8 && (dataSpace == B_RGB32 || dataSpace == B_RGBA32)) {
        // The offset counts bytes of the bits, which are also pixels here. An incomplete last
        // pixel is dropped: 10 bytes convert 2 pixels.
        int32 pixels = std::min(length / 4, BitsLength() - offset);
        for (int32 i = 0; i < pixels; i++) {
            const uint8* p = source + i * 4;
            bool transparent = dataSpace == B_RGBA32 && p[3] < 128;
            bits[size_t(offset + i)] = transparent ? B_TRANSPARENT_MAGIC_CMAP8
                                                   : display::PaletteIndex({p[2], p[1], p[0], 255});
        }
    } else {
        memcpy(bits.data() + offset, source, size_t(std::min(length, BitsLength() - offset)));
    }
    if (surface)
        BitsToSurface();
}

void BBitmap::AddChild(BView* view)
{
    if (top)
        top->AddChild(view);
}

bool BBitmap::RemoveChild(BView* view)
{
    return top && top->RemoveChild(view);
}

int32 BBitmap::CountChildren() const
{
    return top ? top->CountChildren() : 0;
}

BView* BBitmap::ChildAt(int32 index) const
{
    return top ? top->ChildAt(index) : nullptr;
}

BView* BBitmap::FindView(const char* name) const
{
    return top ? top->FindView(name) : nullptr;
}

bool BBitmap::Lock()
{
    mutex.lock();
    // A nested Lock must not reload the surface, or it would wipe drawing that is not yet in the
    // bits.
    if (lockCount++ == 0) {
        owner = std::this_thread::get_id();
        if (surface)
            BitsToSurface();
    }
    return true;
}

void BBitmap::Unlock()
{
    if (lockCount == 0 || owner != std::this_thread::get_id())
        return;
    // The drawing is stored before the mutex is released, so the next thread to lock finds it in
    // the bits.
    if (--lockCount == 0) {
        if (surface)
            SurfaceToBits();
        owner = std::thread::id();
    }
    mutex.unlock();
}

bool BBitmap::IsLocked() const
{
    return lockCount > 0 && owner == std::this_thread::get_id();
}

void BBitmap::BitsToSurface()
{
    cairo_surface_t* image =
        display::MakeImage(bits.data(), rowBytes, space, width, height, B_OP_ALPHA);
    cairo_t* cr = cairo_create(surface);
    // The source operator replaces old pixels, alpha included; blending would let earlier drawing
    // show through transparent ones.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(image);
}

void BBitmap::SurfaceToBits()
{
    if (surface)
        display::StoreImage(surface, bits.data(), rowBytes, space);
}
