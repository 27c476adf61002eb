// Fonts: the plain and bold fonts are DejaVu Sans at 10 pixels with their
// real metrics; widths, bounding boxes and truncation.
#include <cstring>

#include <gtest/gtest.h>

#include <Font.h>

namespace {

// Checks font measurement without any window, comparing the shared plain and bold fonts with known
// proportions and with each other. Ranges stand in for exact numbers where rasterising may round.
// Truncation is judged by properties of the result, such as its width, the ellipsis and the end
// that is kept, because the exact cut depends on the glyph widths.
TEST(Font, PlainAndBoldAreTenPixelDejaVu)
{
    EXPECT_STREQ(be_plain_font->FamilyName(), "DejaVu Sans");
    EXPECT_STREQ(be_bold_font->StyleName(), "Bold");
    EXPECT_EQ(be_plain_font->Size(), 10);
    font_height height;
    be_plain_font->GetHeight(&height);
    // DejaVu Sans: ascent 0.928 and descent 0.236 of the size, not 96 dpi's 4/3.
    EXPECT_NEAR(height.ascent, 9.28, 0.3);
    EXPECT_NEAR(height.descent, 2.36, 0.3);
    EXPECT_GE(height.leading, 0);
    EXPECT_GT(be_bold_font->StringWidth("Install Binary"),
              be_plain_font->StringWidth("Install Binary"));
}

TEST(Font, WidthsGrowWithSizeAndText)
{
    // A copy, so that changing the size leaves the shared plain font at 10 for the other checks.
    BFont font(be_plain_font);
    float ten = font.StringWidth("Category:");
    font.SetSize(20);
    EXPECT_EQ(font.Size(), 20);
    // Allows 5 percent around double the width: 50 at size 10 may become 95 to 105 at size 20.
    EXPECT_NEAR(font.StringWidth("Category:"), 2 * ten, 0.05 * 2 * ten);
    EXPECT_EQ(font.StringWidth(""), 0);
    // The second argument limits the measurement to the start of the text, here "a".
    EXPECT_LT(be_plain_font->StringWidth("abc", 1), be_plain_font->StringWidth("abc"));
}

TEST(Font, BoundingBoxIsTheInkAroundTheBaseline)
{
    const char* strings[] = {"H", "g", ""};
    escapement_delta deltas[3] = {};
    BRect boxes[3];
    be_plain_font->GetBoundingBoxesForStrings(strings, 3, B_SCREEN_METRIC, deltas, boxes);
    // "H" ends on the baseline and is about the cap height (7.3 px) high.
    EXPECT_EQ(boxes[0].bottom, -1);
    // Height() is bottom minus top, one less than the rows covered. Bottom -1 and top -7 give 6,
    // hence 7 rows.
    EXPECT_NEAR(boxes[0].Height() + 1, 7.3, 1.0);
    EXPECT_GT(boxes[1].bottom, 0) << "g descends below the baseline";
    // An empty string has no ink, so its box is invalid rather than zero-sized.
    EXPECT_FALSE(boxes[2].IsValid());
}

TEST(Font, TruncateStringCutsWithAnEllipsis)
{
    struct Case
    {
        uint32 mode;
        const char* text;
        float width;
        const char* expected; // null: only check that it fits and was cut
    };
    const Case cases[] = {
        {B_TRUNCATE_END, "short", 200, "short"},
        {B_TRUNCATE_END, "", 10, ""},
        {B_TRUNCATE_END, "http://example.org/a/very/long/path", 60, nullptr},
        {B_TRUNCATE_BEGINNING, "http://example.org/a/very/long/path", 60, nullptr},
        {B_TRUNCATE_MIDDLE, "Vorn Package Manager", 70, nullptr},
        {B_TRUNCATE_END, "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4\xc3\xb6", 25,
         nullptr},
    };
    for (const Case& c : cases) {
        BString text(c.text);
        be_plain_font->TruncateString(&text, c.mode, c.width);
        if (c.expected) {
            EXPECT_STREQ(text.String(), c.expected);
            continue;
        }
        EXPECT_LE(be_plain_font->StringWidth(text.String()), c.width) << c.text;
        EXPECT_NE(text.FindFirst("\xe2\x80\xa6"), -1) << text.String();
        // The ellipsis alone takes three bytes in UTF-8, so a longer result must hold some of the
        // original.
        EXPECT_GT(text.Length(), 3) << "something of the text is kept";
        if (c.mode == B_TRUNCATE_END) {
            // Two bytes make up one whole character in the umlaut case.
            EXPECT_EQ(strncmp(text.String(), c.text, 2), 0);
        } else if (c.mode == B_TRUNCATE_BEGINNING) {
            EXPECT_EQ(text.String()[text.Length() - 1], c.text[strlen(c.text) - 1]);
        }
    }
}

} // namespace
