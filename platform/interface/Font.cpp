// BFont on the renderer's pango text.
#include <Font.h>

#include <cstring>
#include <vector>

#include <FontFace.h>
#include <Renderer.h>

namespace {

constinit const BFont plainFont("DejaVu Sans", "Book", 10);
constinit const BFont boldFont("DejaVu Sans", "Bold", 10);
constinit const BFont fixedFont("DejaVu Sans Mono", "Book", 10);

// Byte offsets where UTF-8 characters start, and the end.
std::vector<int32> CharacterStarts(const std::string& text)
{
    std::vector<int32> starts;
    for (size_t i = 0; i < text.size(); i++) {
        if ((uint8(text[i]) & 0xc0) != 0x80)
            starts.push_back(int32(i));
    }
    starts.push_back(int32(text.size()));
    return starts;
}

} // namespace

display::FontDescription vorn::FaceOf(const BFont& font)
{
    display::FontDescription face;
    face.family = font.FamilyName();
    face.style = font.StyleName();
    face.size = font.Size();
    return face;
}

const BFont* be_plain_font = &plainFont;
const BFont* be_bold_font = &boldFont;
const BFont* be_fixed_font = &fixedFont;

status_t BFont::SetFamilyAndStyle(const char* family, const char* style)
{
    if (family)
        Copy(familyName, family);
    if (style)
        Copy(styleName, style);
    face = FaceOf(styleName);
    return B_OK;
}

void BFont::GetFamilyAndStyle(font_family* family, font_style* style) const
{
    if (family)
        memcpy(*family, familyName, sizeof(font_family));
    if (style)
        memcpy(*style, styleName, sizeof(font_style));
}

void BFont::SetFace(uint16 newFace)
{
    bool bold = newFace & B_BOLD_FACE;
    bool italic = newFace & B_ITALIC_FACE;
    const char* style = bold && italic ? "Bold Oblique"
                        : bold         ? "Bold"
                        : italic       ? "Oblique"
                                       : "Book";
    Copy(styleName, style);
    face = FaceOf(styleName);
}

void BFont::GetHeight(font_height* height) const
{
    if (!height)
        return;
    // A list measures the same font for every row it takes in, a hundred
    // thousand times when it shows a large tree again: the last font
    // measured on this thread is kept with its height.
    thread_local BFont last;
    thread_local font_height lastHeight{};
    thread_local bool measured = false;
    if (measured && last == *this) {
        *height = lastHeight;
        return;
    }
    display::FontMetrics metrics = display::MeasureFont(vorn::FaceOf(*this));
    height->ascent = metrics.ascent;
    height->descent = metrics.descent;
    height->leading = metrics.leading;
    last = *this;
    lastHeight = *height;
    measured = true;
}

float BFont::StringWidth(const char* text) const
{
    return StringWidth(text, text ? int32(strlen(text)) : 0);
}

float BFont::StringWidth(const char* text, int32 length) const
{
    return display::MeasureString(vorn::FaceOf(*this), text, length);
}

void BFont::GetBoundingBoxesForStrings(const char* strings[], int32 count,
                                       font_metric_mode /*mode*/, escapement_delta /*deltas*/[],
                                       BRect boxes[]) const
{
    // Screen and printing metrics are the same here: one point is one pixel.
    display::FontDescription face = vorn::FaceOf(*this);
    for (int32 i = 0; i < count; i++) {
        const char* text = strings[i] ? strings[i] : "";
        boxes[i] = display::InkBounds(face, text, int32(strlen(text)));
    }
}

void BFont::TruncateString(BString* text, uint32 mode, float width) const
{
    if (!text)
        return;
    const std::string original = text->Std();
    if (StringWidth(original.c_str()) <= width)
        return;
    static const char ellipsis[] = "\xe2\x80\xa6";
    std::vector<int32> starts = CharacterStarts(original);
    int32 characters = int32(starts.size()) - 1;
    // Candidate with `keep` characters left: cut at the end, the start or
    // around the middle.
    auto candidate = [&](int32 keep) {
        int32 head, tail;
        if (mode == B_TRUNCATE_BEGINNING) {
            head = 0;
            tail = keep;
        } else if (mode == B_TRUNCATE_MIDDLE || mode == B_TRUNCATE_SMART) {
            head = (keep + 1) / 2;
            tail = keep - head;
        } else {
            head = keep;
            tail = 0;
        }
        std::string result = original.substr(0, size_t(starts[size_t(head)]));
        result += ellipsis;
        result += original.substr(size_t(starts[size_t(characters - tail)]));
        return result;
    };
    // Widths grow with the characters kept; find the most that fit.
    int32 low = 0, high = characters - 1;
    std::string best;
    if (StringWidth(candidate(0).c_str()) <= width)
        best = candidate(0);
    while (low <= high) {
        int32 middle = (low + high) / 2;
        std::string attempt = candidate(middle);
        if (StringWidth(attempt.c_str()) <= width) {
            best = attempt;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    text->SetTo(best.c_str());
}

bool BFont::operator==(const BFont& other) const
{
    return strcmp(familyName, other.familyName) == 0 && strcmp(styleName, other.styleName) == 0 &&
           size == other.size;
}
