// Drawing, probed on the pixels the window presents: inclusive rectangles,
// text on its baseline with real antialiased glyphs, blending, bitmaps.
#include <algorithm>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <Bitmap.h>
#include <Font.h>

#include "UiSupport.h"

namespace {

using vorn::test::Image;

class DrawView : public BView
{
public:
    DrawView(BRect frame, std::function<void(BView*)> paint)
        : BView(frame, "draw", B_FOLLOW_ALL, B_WILL_DRAW), paint(std::move(paint))
    {
    }
    void Draw(BRect) override { paint(this); }

private:
    std::function<void(BView*)> paint;
};

// Shows a window whose one view (at 20, 30 in the window) paints as told on a
// white background, and returns the screenshot.
std::string Render(const char* name, std::function<void(BView*)> paint)
{
    BWindow* window = new BWindow(BRect(0, 0, 199, 99), name, B_TITLED_WINDOW, 0);
    window->AddChild(new DrawView(BRect(20, 30, 179, 89), std::move(paint)));
    window->Show();
    vorn::test::WaitIdle();
    std::string path = vorn::test::Shoot(window, name);
    vorn::test::CloseWindow(window);
    return path;
}

bool IsWhite(rgb_color c)
{
    return c.red == 255 && c.green == 255 && c.blue == 255;
}

TEST(Drawing, RectanglesIncludeBothEdges)
{
    Image image(Render("rects", [](BView* view) {
        view->SetHighColor(255, 0, 0);
        view->FillRect(BRect(0, 0, 9, 9));
        view->SetHighColor(0, 0, 255);
        view->StrokeRect(BRect(20, 0, 29, 9));
        view->SetHighColor(0, 128, 0);
        view->StrokeLine(BPoint(40, 5), BPoint(49, 5));
    }));
    ASSERT_TRUE(image.Valid());
    EXPECT_EQ(image.Width(), 200);
    EXPECT_EQ(image.Height(), 100);
    // The filled square covers (20..29, 30..39) of the window: 10 x 10.
    EXPECT_EQ(image.At(20, 30), rgb_color({255, 0, 0, 255}));
    EXPECT_EQ(image.At(29, 39), rgb_color({255, 0, 0, 255}));
    EXPECT_TRUE(IsWhite(image.At(30, 39)));
    EXPECT_TRUE(IsWhite(image.At(29, 40)));
    EXPECT_TRUE(IsWhite(image.At(19, 30)));
    // The outline has both its last column and row, and a hollow inside.
    EXPECT_EQ(image.At(49, 39), rgb_color({0, 0, 255, 255}));
    EXPECT_EQ(image.At(40, 30), rgb_color({0, 0, 255, 255}));
    EXPECT_TRUE(IsWhite(image.At(45, 35)));
    // The line has both end points.
    EXPECT_EQ(image.At(60, 35), rgb_color({0, 128, 0, 255}));
    EXPECT_EQ(image.At(69, 35), rgb_color({0, 128, 0, 255}));
    EXPECT_TRUE(IsWhite(image.At(70, 35)));
}

TEST(Drawing, TextSitsOnItsBaselineAndIsAntialiased)
{
    float ascent = 0;
    float width = 0;
    Image image(Render("text", [&](BView* view) {
        view->SetHighColor(0, 0, 0);
        font_height height;
        view->GetFontHeight(&height);
        ascent = height.ascent;
        // Baseline at view y 30, window y 60.
        view->DrawString("Hxg", BPoint(10, 30));
        width = view->PenLocation().x - 10;
    }));
    ASSERT_TRUE(image.Valid());
    EXPECT_GT(width, 10);
    int lowestH = -1, highestInk = 1000, lowestInk = -1;
    std::set<int> levels;
    for (int y = 40; y < 75; y++) {
        for (int x = 28; x < 28 + int(width) + 4; x++) {
            rgb_color c = image.At(x, y);
            if (IsWhite(c))
                continue;
            levels.insert(c.red);
            highestInk = std::min(highestInk, y);
            lowestInk = std::max(lowestInk, y);
            if (x < 36)
                lowestH = std::max(lowestH, y);
        }
    }
    // "H" stands on the baseline row; "g" reaches below it; the cap height
    // is about the ascent.
    EXPECT_EQ(lowestH, 60);
    EXPECT_GT(lowestInk, 60);
    EXPECT_LE(lowestInk, 64);
    EXPECT_GE(60 - highestInk, 6);
    EXPECT_LE(60 - highestInk, int(ascent) + 1);
    // Antialiased: grey levels between black and white.
    EXPECT_GE(levels.size(), 4u);
}

// In copy mode each pixel the glyphs touch is the high colour blended with
// the low colour and replaces what was there: text drawn four times over
// itself, in other colours first, or drawn over a green fill, gives the
// pixels of text drawn once on white.
TEST(Drawing, CopyTextBlendsWithTheLowColourAndReplaces)
{
    Image image(Render("copytext", [](BView* view) {
        view->SetLowColor(255, 255, 255);
        view->SetHighColor(0, 0, 0);
        view->DrawString("Hxg", BPoint(10, 15));
        for (rgb_color c : {rgb_color{255, 0, 0, 255}, rgb_color{0, 0, 255, 255},
                            rgb_color{0, 0, 0, 255}, rgb_color{0, 0, 0, 255}}) {
            view->SetHighColor(c);
            view->DrawString("Hxg", BPoint(10, 35));
        }
        view->SetHighColor(0, 160, 0);
        view->FillRect(BRect(0, 40, 159, 59));
        view->SetHighColor(0, 0, 0);
        view->DrawString("Hxg", BPoint(10, 55));
    }));
    ASSERT_TRUE(image.Valid());
    int inked = 0;
    for (int y = 33; y < 50; y++) {
        for (int x = 25; x < 70; x++) {
            rgb_color once = image.At(x, y);
            inked += !IsWhite(once);
            EXPECT_EQ(image.At(x, y + 20), once) << x << ", " << y;
            if (IsWhite(once)) {
                EXPECT_EQ(image.At(x, y + 40), rgb_color({0, 160, 0, 255})) << x << ", " << y;
            } else {
                EXPECT_EQ(image.At(x, y + 40), once) << x << ", " << y;
            }
        }
    }
    EXPECT_GT(inked, 20);
}

TEST(Drawing, CopyIgnoresAlphaAndAlphaModeBlends)
{
    Image image(Render("alpha", [](BView* view) {
        view->SetHighColor(255, 0, 0, 0);
        view->FillRect(BRect(0, 0, 9, 9)); // copy: opaque despite alpha 0
        view->SetDrawingMode(B_OP_ALPHA);
        view->SetBlendingMode(B_CONSTANT_ALPHA, B_ALPHA_OVERLAY);
        view->SetHighColor(255, 0, 0, 128);
        view->FillRect(BRect(20, 0, 29, 9));
        view->SetHighColor(0, 0, 255);
        view->FillRect(BRect(40, 0, 49, 9));
        view->SetHighColor(0, 0, 255, 64);
        view->FillRect(BRect(40, 0, 49, 9));
    }));
    ASSERT_TRUE(image.Valid());
    EXPECT_EQ(image.At(25, 35), rgb_color({255, 0, 0, 255}));
    rgb_color half = image.At(45, 35);
    EXPECT_EQ(half.red, 255);
    EXPECT_NEAR(half.green, 127, 2);
    EXPECT_NEAR(half.blue, 127, 2);
    rgb_color blue = image.At(65, 35);
    EXPECT_EQ(blue, rgb_color({0, 0, 255, 255})) << "blue over blue stays blue";
}

TEST(Drawing, BitmapsKeepTheirTransparentPixelsOut)
{
    BBitmap bitmap(BRect(0, 0, 3, 3), B_CMAP8);
    ASSERT_EQ(bitmap.InitCheck(), B_OK);
    EXPECT_EQ(bitmap.BytesPerRow(), 4);
    EXPECT_EQ(bitmap.BitsLength(), 16);
    uint8* bits = static_cast<uint8*>(bitmap.Bits());
    uint8 red = system_colors()->index_map[(31 << 10)];
    EXPECT_EQ(system_colors()->color_list[red], rgb_color({255, 0, 0, 255}));
    for (int i = 0; i < 16; i++)
        bits[i] = (i % 4 < 2) ? red : B_TRANSPARENT_MAGIC_CMAP8;

    Image image(Render("bitmap", [&](BView* view) {
        view->SetHighColor(0, 0, 255);
        view->FillRect(BRect(0, 0, 19, 9));
        view->SetDrawingMode(B_OP_OVER);
        view->DrawBitmap(&bitmap, BPoint(2, 2));
        view->SetDrawingMode(B_OP_COPY);
        view->DrawBitmap(&bitmap, BPoint(12, 2));
    }));
    ASSERT_TRUE(image.Valid());
    EXPECT_EQ(image.At(22, 32), rgb_color({255, 0, 0, 255}));
    EXPECT_EQ(image.At(24, 32), rgb_color({0, 0, 255, 255})) << "index 255 leaves the pixel";
    EXPECT_EQ(image.At(32, 32), rgb_color({255, 0, 0, 255}));
    EXPECT_FALSE(image.At(34, 32) == rgb_color({0, 0, 255, 255})) << "copy draws every pixel";
}

TEST(Drawing, ViewsDrawIntoABitmapUnderItsLock)
{
    BBitmap bitmap(BRect(0, 0, 9, 9), B_RGBA32, true);
    auto* view = new BView(bitmap.Bounds(), "offscreen", B_FOLLOW_NONE, 0);
    bitmap.AddChild(view);
    ASSERT_TRUE(bitmap.Lock());
    view->SetHighColor(10, 200, 30);
    view->FillRect(BRect(2, 3, 4, 5));
    view->Sync();
    bitmap.Unlock();
    const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
    const uint8* inside = bits + 3 * bitmap.BytesPerRow() + 2 * 4;
    EXPECT_EQ(inside[0], 30);
    EXPECT_EQ(inside[1], 200);
    EXPECT_EQ(inside[2], 10);
    EXPECT_EQ(inside[3], 255);
    const uint8* outside = bits + 3 * bitmap.BytesPerRow() + 5 * 4;
    EXPECT_EQ(outside[3], 0);
}

// A window's pixels start white and opaque up to the last byte, at every
// size and on both sides of a page boundary.
TEST(Drawing, NewSurfacesAreWhiteEverywhere)
{
    const std::pair<int32, int32> sizes[] = {{1, 1}, {3, 5}, {1025, 1}, {622, 520}, {1280, 1024}};
    for (auto [width, height] : sizes) {
        cairo_surface_t* surface = display::NewWhiteSurface(width, height);
        ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(surface), width);
        EXPECT_EQ(cairo_image_surface_get_height(surface), height);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        long other = 0;
        for (int32 y = 0; y < height; y++) {
            const auto* row = reinterpret_cast<const uint32*>(data + size_t(y) * size_t(stride));
            other +=
                std::count_if(row, row + width, [](uint32 pixel) { return pixel != 0xffffffff; });
        }
        EXPECT_EQ(other, 0) << width << "x" << height;
        cairo_surface_destroy(surface);
    }
}

// Text measured and drawn off screen, in plain and bold, composited and in
// copy mode: its widths, its height and the bitmap's bytes.
std::string TextPrint()
{
    BBitmap bitmap(BRect(0, 0, 159, 39), B_RGBA32, true);
    auto* view = new BView(bitmap.Bounds(), "text", B_FOLLOW_NONE, 0);
    bitmap.AddChild(view);
    if (!bitmap.Lock())
        return {};
    std::string print;
    for (const BFont* font : {be_plain_font, be_bold_font}) {
        view->SetFont(font);
        font_height height;
        font->GetHeight(&height);
        print += std::to_string(font->StringWidth("Install Binary")) + " " +
                 std::to_string(height.ascent + height.descent) + " ";
    }
    view->SetFont(be_plain_font);
    view->DrawString("Install Binary", BPoint(4, 14));
    view->SetDrawingMode(B_OP_COPY);
    view->SetFont(be_bold_font);
    view->DrawString("gpl, 1.0.1a2", BPoint(4, 32));
    view->Sync();
    bitmap.Unlock();
    print.append(static_cast<const char*>(bitmap.Bits()), size_t(bitmap.BitsLength()));
    return print;
}

// Every thread measures and draws with the same fonts: threads at work at
// once get what one thread alone gets.
TEST(Drawing, TextOnThreadsAtOnceIsTextOnOne)
{
    const std::string alone = TextPrint();
    ASSERT_FALSE(alone.empty());
    std::vector<int> differing(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < differing.size(); t++) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 100; round++)
                differing[t] += TextPrint() != alone;
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (size_t t = 0; t < differing.size(); t++)
        EXPECT_EQ(differing[t], 0) << "thread " << t;
}

TEST(Drawing, OnlyTheDirtyRegionIsRepainted)
{
    int draws = 0;
    BWindow* window = new BWindow(BRect(0, 0, 99, 99), "dirty", B_TITLED_WINDOW, 0);
    auto* view = new DrawView(BRect(0, 0, 99, 99), [&](BView* v) {
        // Black the first time, red afterwards.
        v->SetHighColor(draws++ == 0 ? make_color(0, 0, 0) : make_color(255, 0, 0));
        v->FillRect(v->Bounds());
    });
    window->AddChild(view);
    window->Show();
    vorn::test::WaitIdle();
    window->Lock();
    view->SetViewColor(255, 255, 0);
    EXPECT_EQ(draws, 1);
    view->Invalidate(BRect(10, 10, 19, 19));
    window->Unlock();
    vorn::test::WaitIdle();
    EXPECT_EQ(draws, 2);
    Image image(vorn::test::Shoot(window, "dirty"));
    EXPECT_EQ(image.At(10, 10), rgb_color({255, 0, 0, 255}));
    EXPECT_EQ(image.At(19, 19), rgb_color({255, 0, 0, 255}));
    EXPECT_EQ(image.At(9, 15), rgb_color({0, 0, 0, 255}));
    EXPECT_EQ(image.At(20, 15), rgb_color({0, 0, 0, 255}));
    vorn::test::CloseWindow(window);
}

} // namespace
