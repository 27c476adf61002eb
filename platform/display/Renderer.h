// Drawing into cairo image surfaces: text laid out and measured with pango,
// shapes and images on inclusive pixel rectangles, the system palette, PNG
// output.
#pragma once

#include <string>
#include <vector>

#include <cairo.h>

#include <GraphicsDefs.h>
#include <Rect.h>
#include <SupportDefs.h>

typedef struct _PangoLayout PangoLayout;

namespace display {

// A font as the renderer needs it. One point is one pixel.
struct FontDescription
{
    std::string family = "DejaVu Sans";
    std::string style = "Book";
    float size = 10;

    bool operator==(const FontDescription&) const = default;
};

struct FontMetrics
{
    float ascent = 0;
    float descent = 0;
    float leading = 0;
};

FontMetrics MeasureFont(const FontDescription& font);
// Advance width of the text in pixels.
float MeasureString(const FontDescription& font, const char* text, int32 length);
// The inked pixels of the text drawn with its baseline at y = 0 and the pen
// at x = 0, as an inclusive rectangle; invalid for text that inks nothing.
BRect InkBounds(const FontDescription& font, const char* text, int32 length);

// A line of a wrapped text: its first byte and the end of what is drawn
// (before the newline that ends it, if one does).
struct TextLine
{
    int32 start;
    int32 end;
};

// The text in lines: a newline ends a line, and a line takes as many words
// as fit `width` pixels, the spaces after a word staying at its end. A word
// wider than a whole line is broken between characters (never inside a
// character and the marks that combine with it). Widths are what
// MeasureString gives for each line alone, tabs included; the cost is
// linear in the text.
std::vector<TextLine> WrapText(const FontDescription& font, const char* text, int32 length,
                               float width);

// The 256 colours of B_CMAP8 bitmaps; index 255 is transparent.
const rgb_color* Palette();
// The palette index nearest to a colour (never the transparent index).
uint8 PaletteIndex(rgb_color color);

// Turns bitmap bits into a premultiplied cairo image for drawing. With
// B_OP_COPY every pixel is opaque, with B_OP_OVER a pixel is either opaque or
// left out, with B_OP_ALPHA it keeps its alpha. The caller destroys it.
cairo_surface_t* MakeImage(const void* bits, int32 bytesPerRow, color_space space, int32 width,
                           int32 height, drawing_mode mode);
// Copies a premultiplied image back into bitmap bits of the given space.
void StoreImage(cairo_surface_t* image, void* bits, int32 bytesPerRow, color_space space);

// Draws on a surface in the coordinate system of one view: the painter
// saves the cairo state, moves the origin to the view and clips to the part
// of the surface the view may touch; the destructor restores the state.
class Painter
{
public:
    // origin: where the view's (0, 0) lies on the surface; clip: the pixels
    // that may change, in surface coordinates, inclusive.
    Painter(cairo_surface_t* surface, BPoint origin, BRect clip);
    // Clipped to the union of the rectangles.
    Painter(cairo_surface_t* surface, BPoint origin, const std::vector<BRect>& clips);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    void SetColors(rgb_color high, rgb_color low);
    void SetDrawingMode(drawing_mode mode, source_alpha sourceAlpha, alpha_function function);
    void SetPenSize(float size) { penSize = size; }

    void FillRect(BRect rect, const pattern& fill);
    void StrokeRect(BRect rect, const pattern& fill);
    void StrokeLine(BPoint from, BPoint to, const pattern& fill);
    void FillTriangle(BPoint a, BPoint b, BPoint c, const pattern& fill);
    // Draws the text with its baseline at the pen; returns the advance.
    float DrawString(const FontDescription& font, const char* text, int32 length, BPoint pen);
    // Draws a prepared image (MakeImage); src in image pixels, dst in view
    // coordinates, both inclusive.
    void DrawImage(cairo_surface_t* image, BRect src, BRect dst);

    cairo_t* Context() const { return cr; }

private:
    void SetSource(const pattern& fill);
    // Copy mode's text: the layout's pen at (x, y) in view coordinates.
    void CopyText(PangoLayout* layout, double x, double y);

    cairo_t* cr;
    rgb_color high{0, 0, 0, 255};
    rgb_color low{255, 255, 255, 255};
    drawing_mode mode = B_OP_COPY;
    source_alpha sourceAlpha = B_PIXEL_ALPHA;
    float penSize = 1;
};

// Writes the surface as a PNG file.
status_t WritePng(cairo_surface_t* surface, const char* path);

} // namespace display
