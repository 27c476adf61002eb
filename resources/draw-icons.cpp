// Draws the program's icon, a cardboard box with its flaps folded out and
// an arrow going in, as PNG files at the given sizes and as one SVG file.
// The shapes lie on a 16 by 16 grid, so they meet whole pixels at 16, 32
// and every multiple of 16.
//   draw-icons DIR SIZE...   writes DIR/VornManager-SIZE.png, DIR/VornManager.svg
#include <cairo-svg.h>
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Colour
{
    double r, g, b;
};

const Colour kOutline{0.33, 0.20, 0.08};
const Colour kFront{0.80, 0.58, 0.31};
const Colour kFlap{0.91, 0.73, 0.47};
const Colour kTape{0.94, 0.86, 0.66};
const Colour kArrowOutline{0.05, 0.33, 0.12};
const Colour kArrow{0.20, 0.68, 0.26};
const Colour kArrowLight{0.49, 0.84, 0.45};

void Polygon(cairo_t* cr, std::initializer_list<double> points)
{
    auto at = points.begin();
    cairo_move_to(cr, at[0], at[1]);
    for (at += 2; at != points.end(); at += 2)
        cairo_line_to(cr, at[0], at[1]);
    cairo_close_path(cr);
}

// Fills the current path and outlines it with a line one pixel wide at
// every size, inside the shape's edge so that outlines stay sharp.
void FillOutlined(cairo_t* cr, Colour fill, Colour outline, double pixel)
{
    cairo_set_source_rgb(cr, outline.r, outline.g, outline.b);
    cairo_fill_preserve(cr);
    cairo_save(cr);
    cairo_clip_preserve(cr);
    cairo_set_source_rgb(cr, fill.r, fill.g, fill.b);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2 * pixel);
    cairo_set_source_rgb(cr, outline.r, outline.g, outline.b);
    cairo_stroke(cr);
    cairo_restore(cr);
    cairo_new_path(cr);
}

void Draw(cairo_t* cr, double size)
{
    double scale = size / 16;
    double pixel = 1 / scale;
    cairo_scale(cr, scale, scale);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);

    // The flaps, folded out to both sides behind the box.
    Polygon(cr, {1, 8, 7, 8, 5, 3, 0, 3});
    FillOutlined(cr, kFlap, kOutline, pixel);
    Polygon(cr, {9, 8, 15, 8, 16, 3, 11, 3});
    FillOutlined(cr, kFlap, kOutline, pixel);

    // The box, with the tape down its middle.
    cairo_rectangle(cr, 1, 8, 14, 8);
    FillOutlined(cr, kFront, kOutline, pixel);
    cairo_rectangle(cr, 7, 8 + pixel, 2, 8 - 2 * pixel);
    cairo_set_source_rgb(cr, kTape.r, kTape.g, kTape.b);
    cairo_fill(cr);

    // The arrow, going down into the open box.
    Polygon(cr, {6, 0, 10, 0, 10, 5, 13, 5, 8, 11, 3, 5, 6, 5});
    FillOutlined(cr, kArrow, kArrowOutline, pixel);
    cairo_rectangle(cr, 7, pixel, 1, 5);
    cairo_set_source_rgb(cr, kArrowLight.r, kArrowLight.g, kArrowLight.b);
    cairo_fill(cr);
}

bool WritePng(const std::string& path, int size)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    Draw(cr, size);
    cairo_destroy(cr);
    bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

bool WriteSvg(const std::string& path)
{
    // Drawn at 64 units, so a pixel of the outline is a quarter of a grid
    // square, as at 64 pixels.
    cairo_surface_t* surface = cairo_svg_surface_create(path.c_str(), 64, 64);
    cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
    cairo_t* cr = cairo_create(surface);
    Draw(cr, 64);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: draw-icons DIR SIZE...\n");
        return 2;
    }
    std::string directory = argv[1];
    for (int i = 2; i < argc; i++) {
        int size = atoi(argv[i]);
        std::string path = directory + "/VornManager-" + argv[i] + ".png";
        if (size < 16 || size > 1024 || !WritePng(path, size)) {
            fprintf(stderr, "draw-icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    if (!WriteSvg(directory + "/VornManager.svg")) {
        fprintf(stderr, "draw-icons: cannot write %s/VornManager.svg\n", directory.c_str());
        return 1;
    }
    return 0;
}
