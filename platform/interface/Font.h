// Fonts: a family, a style and a size in points, one point per pixel on
// the screen. Metrics and widths are the real ones of the font.
#pragma once

#include <GraphicsDefs.h>
#include <Rect.h>
#include <String.h>
#include <SupportDefs.h>

typedef char font_family[64];
typedef char font_style[64];

enum font_metric_mode : uint32
{
    B_SCREEN_METRIC = 0,
    B_PRINTING_METRIC = 1,
};

// Which properties SetFont takes from the font it is given.
enum : uint32
{
    B_FONT_FAMILY_AND_STYLE = 0x1,
    B_FONT_SIZE = 0x2,
    B_FONT_SHEAR = 0x4,
    B_FONT_ROTATION = 0x8,
    B_FONT_SPACING = 0x10,
    B_FONT_ENCODING = 0x20,
    B_FONT_FACE = 0x40,
    B_FONT_FLAGS = 0x80,
    B_FONT_ALL = 0xff,
};

enum : uint16
{
    B_ITALIC_FACE = 0x1,
    B_UNDERSCORE_FACE = 0x2,
    B_NEGATIVE_FACE = 0x4,
    B_OUTLINED_FACE = 0x8,
    B_STRIKEOUT_FACE = 0x10,
    B_BOLD_FACE = 0x20,
    B_REGULAR_FACE = 0x40,
};

enum : uint32
{
    B_TRUNCATE_END = 0,
    B_TRUNCATE_BEGINNING = 1,
    B_TRUNCATE_MIDDLE = 2,
    B_TRUNCATE_SMART = 3,
};

struct font_height
{
    float ascent;
    float descent;
    float leading;
};

struct escapement_delta
{
    float nonspace;
    float space;
};

class BFont
{
public:
    constexpr BFont() : BFont("DejaVu Sans", "Book", 10) {}
    constexpr BFont(const char* family, const char* style, float size) : size(size)
    {
        Copy(familyName, family);
        Copy(styleName, style);
        face = FaceOf(styleName);
    }
    BFont(const BFont* font) : BFont(font ? *font : BFont()) {}
    BFont(const BFont&) = default;
    BFont& operator=(const BFont&) = default;

    status_t SetFamilyAndStyle(const char* family, const char* style);
    void GetFamilyAndStyle(font_family* family, font_style* style) const;
    void SetSize(float newSize) { size = newSize; }
    float Size() const { return size; }
    // B_BOLD_FACE, B_ITALIC_FACE or B_REGULAR_FACE choose the style of the
    // same family.
    void SetFace(uint16 newFace);
    uint16 Face() const { return face; }

    void GetHeight(font_height* height) const;
    float StringWidth(const char* text) const;
    float StringWidth(const char* text, int32 length) const;
    // The inked pixels of each string drawn with its pen at (0, 0) on the
    // baseline; deltas may be null.
    void GetBoundingBoxesForStrings(const char* strings[], int32 count, font_metric_mode mode,
                                    escapement_delta deltas[], BRect boxes[]) const;
    // Shortens the text so that it fits the width, putting an ellipsis where
    // characters were taken out.
    void TruncateString(BString* text, uint32 mode, float width) const;

    bool operator==(const BFont& other) const;
    bool operator!=(const BFont& other) const { return !(*this == other); }

    const char* FamilyName() const { return familyName; }
    const char* StyleName() const { return styleName; }

private:
    static constexpr void Copy(char* target, const char* source)
    {
        int i = 0;
        for (; source && source[i] && i < 63; i++)
            target[i] = source[i];
        for (; i < 64; i++)
            target[i] = 0;
    }
    static constexpr uint16 FaceOf(const char* style)
    {
        uint16 result = 0;
        for (int i = 0; style[i]; i++) {
            if (style[i] == 'B' && style[i + 1] == 'o' && style[i + 2] == 'l')
                result |= B_BOLD_FACE;
            if ((style[i] == 'O' && style[i + 1] == 'b') ||
                (style[i] == 'I' && style[i + 1] == 't'))
                result |= B_ITALIC_FACE;
        }
        return result ? result : uint16(B_REGULAR_FACE);
    }

    char familyName[64] = {};
    char styleName[64] = {};
    float size = 10;
    uint16 face = B_REGULAR_FACE;
};

extern const BFont* be_plain_font;
extern const BFont* be_bold_font;
extern const BFont* be_fixed_font;
