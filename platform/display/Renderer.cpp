// The renderer: pango text through fontconfig at 72 dpi, so one point is one
// pixel; shapes without antialiasing on whole pixels; images and palette.
#include <Renderer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <Json.h>

namespace display {

namespace {

// At most this many combining marks in a row are shown on a character;
// more are left out (they would stack far above the line anyway): shaping
// one cluster costs the square of its marks.
constexpr int kMaxCombiningMarks = 30;

// The text as pango gets it: pango refuses invalid UTF-8, so invalid bytes
// become U+FFFD as in the remote control's JSON, and long runs of combining
// marks are cut short. With origins, every byte of the result gets the
// offset of the byte of the text it stands for, when the two differ.
std::string Prepare(const char* text, int32 length, std::vector<int32>* origins)
{
    std::string_view view(text ? text : "", text ? size_t(length) : 0);
    if (std::all_of(view.begin(), view.end(), [](char c) { return uint8(c) < 0x80; }))
        return std::string(view);
    std::string out;
    out.reserve(view.size());
    std::vector<int32> from;
    bool changed = false;
    int marks = 0;
    auto add = [&](std::string_view bytes, size_t origin, bool same) {
        out.append(bytes);
        for (size_t k = 0; k < bytes.size(); k++)
            from.push_back(int32(origin + (same ? k : 0)));
    };
    for (size_t i = 0; i < view.size();) {
        size_t size = Utf8Length(view, i);
        if (size == 0) {
            add("\xef\xbf\xbd", i, false);
            changed = true;
            marks = 0;
            i++;
            continue;
        }
        bool mark = size > 1 && g_unichar_combining_class(g_utf8_get_char(view.data() + i)) != 0;
        marks = mark ? marks + 1 : 0;
        if (marks > kMaxCombiningMarks)
            changed = true;
        else
            add(view.substr(i, size), i, true);
        i += size;
    }
    if (origins && changed)
        *origins = std::move(from);
    return out;
}

// Loads fontconfig's configuration (FONTCONFIG_FILE, else the system's)
// and makes it the current one before pango first asks for it. Fontconfig's
// own first start does the same and then also reads every file of its
// folder of optional rules (conf.avail), for their descriptions only: no
// rule of them takes effect, and reading them costs several milliseconds
// of the program's start. Where the configuration does not load as it is
// (an error, no cache folder named), fontconfig's own start handles it.
void LoadFontConfiguration()
{
    static std::once_flag once;
    std::call_once(once, [] {
        FcConfig* config = FcConfigCreate();
        if (!config)
            return;
        FcStrList* cacheFolders = nullptr;
        // Quietly: where it does not load, fontconfig's own start says why.
        bool loaded = FcConfigParseAndLoad(config, nullptr, FcFalse);
        if (loaded) {
            cacheFolders = FcConfigGetCacheDirs(config);
            loaded = cacheFolders && FcStrListNext(cacheFolders) != nullptr;
        }
        if (cacheFolders)
            FcStrListDone(cacheFolders);
        if (loaded && FcConfigBuildFonts(config))
            FcConfigSetCurrent(config);
        FcConfigDestroy(config);
    });
}

// Pango objects may not be used by two threads at once. One font map,
// context and layout serve every thread, one at a time under TextLock():
// a font map of its own per thread would load and measure every font again
// in each thread that measures or draws text.
class TextContext
{
public:
    TextContext()
    {
        LoadFontConfiguration();
        map = pango_cairo_font_map_new();
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 72);
        context = pango_font_map_create_context(map);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        layout = pango_layout_new(context);
        pango_layout_set_single_paragraph_mode(layout, TRUE);
    }

    ~TextContext()
    {
        ForgetLayouts();
        for (auto& entry : descriptions)
            pango_font_description_free(entry.second);
        g_object_unref(layout);
        g_object_unref(context);
        g_object_unref(map);
    }

    PangoFontDescription* Description(const FontDescription& font)
    {
        auto found = descriptions.find(font);
        if (found != descriptions.end())
            return found->second;
        PangoFontDescription* description = pango_font_description_new();
        pango_font_description_set_family(description, font.family.c_str());
        const std::string& style = font.style;
        pango_font_description_set_weight(description, style.find("Bold") != std::string::npos
                                                           ? PANGO_WEIGHT_BOLD
                                                           : PANGO_WEIGHT_NORMAL);
        if (style.find("Oblique") != std::string::npos)
            pango_font_description_set_style(description, PANGO_STYLE_OBLIQUE);
        else if (style.find("Italic") != std::string::npos)
            pango_font_description_set_style(description, PANGO_STYLE_ITALIC);
        pango_font_description_set_size(description, int(std::lround(font.size * PANGO_SCALE)));
        descriptions[font] = description;
        return description;
    }

    // The layout holding the text in the font, ready to measure or show;
    // it is not to be changed. A list draws the same few texts over and
    // over ("installed", a licence, a version): the layouts of the texts
    // used last are kept, shaped, so drawing one again shapes nothing.
    PangoLayout* Layout(const FontDescription& font, const char* text, int32 length)
    {
        MakeKey(layoutKey, font, text, length);
        auto found = layouts.find(layoutKey);
        if (found != layouts.end())
            return found->second;
        if (layouts.size() >= kKeptLayouts)
            ForgetLayouts();
        PangoLayout* made = pango_layout_new(context);
        pango_layout_set_single_paragraph_mode(made, TRUE);
        pango_layout_set_font_description(made, Description(font));
        std::string clean = Prepare(text, length, nullptr);
        pango_layout_set_text(made, clean.data(), int(clean.size()));
        layouts.emplace(layoutKey, made);
        return made;
    }

    std::vector<TextLine> Wrap(const FontDescription& font, const char* text, int32 length,
                               float width);

    FontMetrics Metrics(const FontDescription& font)
    {
        auto found = metrics.find(font);
        if (found != metrics.end())
            return found->second;
        PangoFontMetrics* measured =
            pango_context_get_metrics(context, Description(font), pango_language_from_string("en"));
        FontMetrics result;
        result.ascent = float(pango_font_metrics_get_ascent(measured)) / PANGO_SCALE;
        result.descent = float(pango_font_metrics_get_descent(measured)) / PANGO_SCALE;
        float height = float(pango_font_metrics_get_height(measured)) / PANGO_SCALE;
        result.leading = std::max(0.0f, height - result.ascent - result.descent);
        pango_font_metrics_unref(measured);
        metrics[font] = result;
        return result;
    }

private:
    // A text in a font as one key, built in place: its bytes, the family,
    // the style and the size's bytes.
    static void MakeKey(std::string& key, const FontDescription& font, const char* text,
                        int32 length)
    {
        key.assign(text, size_t(length));
        key += '\0';
        key += font.family;
        key += '\0';
        key += font.style;
        key.append(reinterpret_cast<const char*>(&font.size), sizeof font.size);
    }

    // Fonts are looked up for every row measured and every string drawn:
    // the tables compare the description's fields, with no key text built.
    struct FontOrder
    {
        bool operator()(const FontDescription& a, const FontDescription& b) const
        {
            if (a.size != b.size)
                return a.size < b.size;
            if (int order = a.family.compare(b.family))
                return order < 0;
            return a.style < b.style;
        }
    };

    // A character and the marks that combine with it, as pango shaped them
    // in a line of their own text.
    struct Cluster
    {
        int32 start;
        int32 advance;
    };

    void ForgetLayouts()
    {
        for (auto& entry : layouts)
            g_object_unref(entry.second);
        layouts.clear();
    }

    std::vector<Cluster> Clusters(const FontDescription& font, const char* text, int32 length);
    int32 TabWidth(const FontDescription& font);
    int32 LastAdvance(const FontDescription& font, const char* text, int32 length);

    PangoFontMap* map;
    PangoContext* context;
    PangoLayout* layout;
    std::map<FontDescription, PangoFontDescription*, FontOrder> descriptions;
    std::map<FontDescription, FontMetrics, FontOrder> metrics;
    std::map<FontDescription, int32, FontOrder> tabWidths;
    std::unordered_map<std::string, int32> lastAdvances;
    std::string advanceKey;
    // At most this many layouts are kept; then they all go and the cache
    // fills again.
    static constexpr size_t kKeptLayouts = 1024;
    std::unordered_map<std::string, PangoLayout*> layouts;
    std::string layoutKey;
};

std::mutex& TextLock()
{
    static std::mutex lock;
    return lock;
}

// Held under TextLock(), with everything made from it. Never destroyed:
// window threads may measure and draw until the process exits.
TextContext& Text()
{
    static TextContext* context = new TextContext;
    return *context;
}

// Every cluster of the text in logical order, shaped as one line. Pango
// gets spaces for tabs and newlines: it places each tab by measuring the
// line before it, which costs the square of their number, so tabs are
// placed by the caller. The text is itemized and shaped as a layout of it
// would be, without the layout: a layout also finds every break in the
// text and builds its line, which cost as much again and serve nothing
// here. A cluster's advance is the sum of its glyphs' widths, as a
// layout's cluster extents are.
std::vector<TextContext::Cluster> TextContext::Clusters(const FontDescription& font,
                                                        const char* text, int32 length)
{
    std::vector<int32> origins;
    std::string clean = Prepare(text, length, &origins);
    std::replace_if(
        clean.begin(), clean.end(), [](char c) { return c == '\t' || c == '\n'; }, ' ');
    std::vector<Cluster> clusters;
    clusters.reserve(clean.size());
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_font_desc_new(Description(font)));
    GList* items = pango_itemize(context, clean.data(), 0, int(clean.size()), attributes, nullptr);
    pango_attr_list_unref(attributes);
    const PangoShapeFlags flags = pango_context_get_round_glyph_positions(context)
                                      ? PANGO_SHAPE_ROUND_POSITIONS
                                      : PANGO_SHAPE_NONE;
    PangoGlyphString* glyphs = pango_glyph_string_new();
    bool logical = true;
    for (GList* at = items; at; at = at->next) {
        auto* item = static_cast<PangoItem*>(at->data);
        pango_shape_with_flags(clean.data() + item->offset, item->length, clean.data(),
                               int(clean.size()), &item->analysis, glyphs, flags);
        // Glyphs of one cluster are next to each other, in visual order.
        for (int g = 0; g < glyphs->num_glyphs;) {
            int cluster = glyphs->log_clusters[g];
            int32 advance = 0;
            for (; g < glyphs->num_glyphs && glyphs->log_clusters[g] == cluster; g++)
                advance += glyphs->glyphs[g].geometry.width;
            int32 index = item->offset + cluster;
            if (!origins.empty())
                index = index < int32(origins.size()) ? origins[size_t(index)] : length;
            logical = logical && (clusters.empty() || clusters.back().start <= index);
            clusters.push_back({index, advance});
        }
        pango_item_free(item);
    }
    g_list_free(items);
    pango_glyph_string_free(glyphs);
    // Right-to-left runs come in visual order.
    if (!logical)
        std::sort(clusters.begin(), clusters.end(),
                  [](const Cluster& a, const Cluster& b) { return a.start < b.start; });
    return clusters;
}

// Pango's default tab stops: every eight spaces.
int32 TextContext::TabWidth(const FontDescription& font)
{
    auto found = tabWidths.find(font);
    if (found != tabWidths.end())
        return found->second;
    PangoRectangle logical;
    pango_layout_get_extents(Layout(font, " ", 1), nullptr, &logical);
    int32 width = logical.width > 0 ? 8 * logical.width : 50 * PANGO_SCALE;
    tabWidths[font] = width;
    return width;
}

// The advance of a cluster that ends its line: in the shaped text it may be
// kerned with the character after it, which a line measured alone lacks.
int32 TextContext::LastAdvance(const FontDescription& font, const char* text, int32 length)
{
    MakeKey(advanceKey, font, text, length);
    auto found = lastAdvances.find(advanceKey);
    if (found != lastAdvances.end())
        return found->second;
    if (lastAdvances.size() >= 4096)
        lastAdvances.clear();
    PangoRectangle logical;
    pango_layout_get_extents(Layout(font, text, length), nullptr, &logical);
    lastAdvances.emplace(advanceKey, logical.width);
    return logical.width;
}

// Greedy: from each line's start, clusters are added up until one passes the
// width; the line ends after the last run of spaces before it or, with none,
// before that cluster (at least one cluster a line). Each cluster is added
// at most twice, once more after a break inside its word. Where a line may
// end, its width is the one it has alone: the last cluster's own advance in
// place of its kerned one, looked up only near the limit and before tabs.
std::vector<TextLine> TextContext::Wrap(const FontDescription& font, const char* text, int32 length,
                                        float width)
{
    std::vector<TextLine> lines;
    std::vector<Cluster> clusters = Clusters(font, text, length);
    const int64 tabWidth = TabWidth(font);
    const int64 limit = int64(std::floor(double(width) * PANGO_SCALE));
    const size_t count = clusters.size();
    auto startOf = [&](size_t i) { return i < count ? clusters[i].start : length; };
    auto byteOf = [&](size_t i) { return text[size_t(clusters[i].start)]; };
    auto alone = [&](size_t i) {
        return LastAdvance(font, text + clusters[i].start, startOf(i + 1) - clusters[i].start);
    };
    // The width up to the end of cluster i, with x the shaped width.
    auto ending = [&](size_t i, int64 x) { return x - clusters[i].advance + alone(i); };
    // Whether the text up to the end of cluster i fits, x being its shaped
    // width; a tab has no kerning.
    auto fits = [&](size_t i, int64 x, bool tab) {
        if (tab)
            return x <= limit;
        int64 advance = clusters[i].advance;
        if (x - advance > limit)
            return false;
        if (x + advance + PANGO_SCALE <= limit)
            return true;
        return ending(i, x) <= limit;
    };
    size_t first = 0;
    while (first < count) {
        int64 x = 0;
        size_t i = first;
        size_t lineEnd = first;
        bool over = false;
        // The last cluster was a tab, which has no kerning to take back.
        bool afterTab = false;
        while (i < count && byteOf(i) != '\n') {
            char byte = byteOf(i);
            if (byte == ' ' && startOf(i + 1) == clusters[i].start + 1) {
                x += clusters[i].advance;
                afterTab = false;
                lineEnd = ++i;
                continue;
            }
            if (byte == '\t') {
                // A tab goes to the first stop at least a space beyond the
                // pen, the pen being where the line alone has it.
                if (i > first && !afterTab)
                    x = ending(i - 1, x);
                x = (x + tabWidth / 8 + tabWidth - 1) / tabWidth * tabWidth;
            } else {
                x += clusters[i].advance;
            }
            if (!fits(i, x, byte == '\t')) {
                over = true;
                break;
            }
            afterTab = byte == '\t';
            i++;
        }
        if (!over) {
            // The paragraph's rest fits, but for spaces that pass the width
            // at its end: they end it and an empty line follows.
            int32 end = startOf(i);
            lines.push_back({startOf(first), end});
            if (i > first && !afterTab && ending(i - 1, x) > limit)
                lines.push_back({end, end});
            if (i == count)
                break;
            first = i + 1;
            if (first == count)
                lines.push_back({length, length});
            continue;
        }
        if (lineEnd == first)
            lineEnd = i > first ? i : first + 1;
        lines.push_back({startOf(first), startOf(lineEnd)});
        first = lineEnd;
        if (first == count)
            lines.push_back({length, length});
    }
    if (lines.empty())
        lines.push_back({0, length});
    return lines;
}

int32 Length(const char* text, int32 length)
{
    if (!text)
        return 0;
    if (length < 0)
        return int32(strlen(text));
    return int32(strnlen(text, size_t(length)));
}

int Round(float value)
{
    return int(std::floor(value + 0.5f));
}

} // namespace

FontMetrics MeasureFont(const FontDescription& font)
{
    std::lock_guard guard(TextLock());
    return Text().Metrics(font);
}

std::vector<TextLine> WrapText(const FontDescription& font, const char* text, int32 length,
                               float width)
{
    std::lock_guard guard(TextLock());
    return Text().Wrap(font, text, Length(text, length), width);
}

float MeasureString(const FontDescription& font, const char* text, int32 length)
{
    length = Length(text, length);
    if (length == 0)
        return 0;
    std::lock_guard guard(TextLock());
    PangoRectangle logical;
    pango_layout_get_extents(Text().Layout(font, text, length), nullptr, &logical);
    return float(logical.width) / PANGO_SCALE;
}

BRect InkBounds(const FontDescription& font, const char* text, int32 length)
{
    length = Length(text, length);
    if (length == 0)
        return BRect();
    std::lock_guard guard(TextLock());
    PangoLayout* layout = Text().Layout(font, text, length);
    PangoRectangle ink;
    pango_layout_get_extents(layout, &ink, nullptr);
    if (ink.width <= 0 || ink.height <= 0)
        return BRect();
    int baseline = pango_layout_get_baseline(layout);
    ink.y -= baseline;
    pango_extents_to_pixels(&ink, nullptr);
    return BRect(float(ink.x), float(ink.y), float(ink.x + ink.width - 1),
                 float(ink.y + ink.height - 1));
}

const rgb_color* Palette()
{
    static const std::vector<rgb_color> palette = [] {
        std::vector<rgb_color> colors;
        for (int i = 0; i < 32; i++) {
            uint8 level = uint8(i * 255 / 31);
            colors.push_back({level, level, level, 255});
        }
        static const uint8 steps[6] = {0, 51, 102, 153, 204, 255};
        for (int r = 0; r < 6; r++)
            for (int g = 0; g < 6; g++)
                for (int b = 0; b < 6; b++)
                    colors.push_back({steps[r], steps[g], steps[b], 255});
        // The greys of the interface and the link colours.
        colors.push_back({216, 216, 216, 255});
        colors.push_back({232, 232, 232, 255});
        colors.push_back({184, 184, 184, 255});
        colors.push_back({152, 152, 152, 255});
        colors.push_back({96, 96, 96, 255});
        colors.push_back({0, 0, 120, 255});
        colors.push_back({255, 203, 0, 255});
        colors.push_back({255, 255, 255, 0});
        return colors;
    }();
    return palette.data();
}

uint8 PaletteIndex(rgb_color color)
{
    static const std::vector<uint8> inverse = [] {
        std::vector<uint8> table(32768);
        const rgb_color* palette = Palette();
        for (int key = 0; key < 32768; key++) {
            int r = ((key >> 10) & 31) * 255 / 31;
            int g = ((key >> 5) & 31) * 255 / 31;
            int b = (key & 31) * 255 / 31;
            int best = 0;
            int bestDistance = INT32_MAX;
            for (int i = 0; i < 255; i++) {
                int dr = r - palette[i].red;
                int dg = g - palette[i].green;
                int db = b - palette[i].blue;
                int distance = dr * dr + dg * dg + db * db;
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = i;
                }
            }
            table[size_t(key)] = uint8(best);
        }
        return table;
    }();
    // Exact palette colours map to themselves, whatever the quantised table says.
    const rgb_color* palette = Palette();
    int key = ((color.red >> 3) << 10) | ((color.green >> 3) << 5) | (color.blue >> 3);
    uint8 index = inverse[size_t(key)];
    for (int i = 0; i < 255; i++) {
        if (palette[i].red == color.red && palette[i].green == color.green &&
            palette[i].blue == color.blue)
            return uint8(i);
    }
    return index;
}

cairo_surface_t* MakeImage(const void* bits, int32 bytesPerRow, color_space space, int32 width,
                           int32 height, drawing_mode mode)
{
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS)
        return image;
    cairo_surface_flush(image);
    uint8* out = cairo_image_surface_get_data(image);
    int outStride = cairo_image_surface_get_stride(image);
    const rgb_color* palette = Palette();
    for (int32 y = 0; y < height; y++) {
        const uint8* row = static_cast<const uint8*>(bits) + size_t(y) * size_t(bytesPerRow);
        uint32* target = reinterpret_cast<uint32*>(out + size_t(y) * size_t(outStride));
        for (int32 x = 0; x < width; x++) {
            uint8 r, g, b, a;
            if (space == B_CMAP8) {
                rgb_color c = palette[row[x]];
                r = c.red;
                g = c.green;
                b = c.blue;
                a = c.alpha;
            } else {
                b = row[x * 4];
                g = row[x * 4 + 1];
                r = row[x * 4 + 2];
                a = space == B_RGBA32 ? row[x * 4 + 3] : 255;
            }
            if (mode == B_OP_COPY)
                a = 255;
            else if (mode == B_OP_OVER)
                a = a == 0 ? 0 : 255;
            uint32 pr = uint32(r) * a / 255;
            uint32 pg = uint32(g) * a / 255;
            uint32 pb = uint32(b) * a / 255;
            target[x] = (uint32(a) << 24) | (pr << 16) | (pg << 8) | pb;
        }
    }
    cairo_surface_mark_dirty(image);
    return image;
}

void StoreImage(cairo_surface_t* image, void* bits, int32 bytesPerRow, color_space space)
{
    cairo_surface_flush(image);
    const uint8* in = cairo_image_surface_get_data(image);
    int stride = cairo_image_surface_get_stride(image);
    int width = cairo_image_surface_get_width(image);
    int height = cairo_image_surface_get_height(image);
    for (int y = 0; y < height; y++) {
        const uint32* source = reinterpret_cast<const uint32*>(in + size_t(y) * size_t(stride));
        uint8* row = static_cast<uint8*>(bits) + size_t(y) * size_t(bytesPerRow);
        for (int x = 0; x < width; x++) {
            uint32 pixel = source[x];
            uint32 a = pixel >> 24;
            auto straight = [&](uint32 channel) {
                return a == 0 ? uint8(0)
                              : uint8(std::min<uint32>(255, (channel * 255 + a / 2) / a));
            };
            uint8 r = straight((pixel >> 16) & 0xff);
            uint8 g = straight((pixel >> 8) & 0xff);
            uint8 b = straight(pixel & 0xff);
            if (space == B_CMAP8) {
                row[x] = a < 128 ? B_TRANSPARENT_MAGIC_CMAP8 : PaletteIndex({r, g, b, 255});
            } else {
                row[x * 4] = b;
                row[x * 4 + 1] = g;
                row[x * 4 + 2] = r;
                row[x * 4 + 3] = space == B_RGBA32 ? uint8(a) : 255;
            }
        }
    }
}

Painter::Painter(cairo_surface_t* surface, BPoint origin, BRect clip)
    : Painter(surface, origin, std::vector<BRect>{clip})
{
}

Painter::Painter(cairo_surface_t* surface, BPoint origin, const std::vector<BRect>& clips)
    : cr(cairo_create(surface))
{
    cairo_save(cr);
    for (const BRect& clip : clips) {
        int left = Round(clip.left);
        int top = Round(clip.top);
        int right = Round(clip.right);
        int bottom = Round(clip.bottom);
        if (right >= left && bottom >= top)
            cairo_rectangle(cr, left, top, right - left + 1, bottom - top + 1);
    }
    cairo_clip(cr);
    cairo_translate(cr, Round(origin.x), Round(origin.y));
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

Painter::~Painter()
{
    cairo_restore(cr);
    cairo_destroy(cr);
}

void Painter::SetColors(rgb_color newHigh, rgb_color newLow)
{
    high = newHigh;
    low = newLow;
}

void Painter::SetDrawingMode(drawing_mode newMode, source_alpha newSourceAlpha,
                             alpha_function /*function*/)
{
    // Both alpha functions blend over what is there; cairo's OVER keeps a
    // correct destination alpha on transparent bitmaps as well.
    mode = newMode;
    sourceAlpha = newSourceAlpha;
}

void Painter::SetSource(const pattern& fill)
{
    auto alphaOf = [&](rgb_color c) { return mode == B_OP_ALPHA ? c.alpha / 255.0 : 1.0; };
    bool allHigh = true;
    bool allLow = true;
    for (uint8 row : fill.data) {
        allHigh = allHigh && row == 0xff;
        allLow = allLow && row == 0;
    }
    if (allHigh || allLow) {
        rgb_color c = allHigh ? high : low;
        cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, alphaOf(c));
        return;
    }
    uint8 bits[8 * 8 * 4];
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 8; x++) {
            rgb_color c = (fill.data[y] & (0x80 >> x)) ? high : low;
            double a = alphaOf(c);
            uint8* p = bits + (y * 8 + x) * 4;
            p[0] = uint8(c.blue * a);
            p[1] = uint8(c.green * a);
            p[2] = uint8(c.red * a);
            p[3] = uint8(a * 255);
        }
    }
    cairo_surface_t* tile =
        cairo_image_surface_create_for_data(bits, CAIRO_FORMAT_ARGB32, 8, 8, 8 * 4);
    cairo_pattern_t* source = cairo_pattern_create_for_surface(tile);
    cairo_pattern_set_extend(source, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(source, CAIRO_FILTER_NEAREST);
    cairo_set_source(cr, source);
    cairo_pattern_destroy(source);
    // The pattern keeps the surface alive, but the pixels live on this stack
    // frame: draw with it only inside the calling operation.
    cairo_surface_destroy(tile);
}

void Painter::FillRect(BRect rect, const pattern& fill)
{
    int left = Round(rect.left);
    int top = Round(rect.top);
    int right = Round(rect.right);
    int bottom = Round(rect.bottom);
    if (right < left || bottom < top)
        return;
    cairo_rectangle(cr, left, top, right - left + 1, bottom - top + 1);
    bool allHigh = memcmp(fill.data, B_SOLID_HIGH.data, sizeof(fill.data)) == 0;
    bool allLow = memcmp(fill.data, B_SOLID_LOW.data, sizeof(fill.data)) == 0;
    bool clearing = mode == B_OP_COPY && ((allHigh && high == B_TRANSPARENT_COLOR) ||
                                          (allLow && low == B_TRANSPARENT_COLOR));
    if (clearing) {
        // Copying the transparent colour clears to transparent: how a
        // bitmap's drawing starts from nothing.
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_fill(cr);
        cairo_restore(cr);
        return;
    }
    SetSource(fill);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
}

void Painter::StrokeRect(BRect rect, const pattern& fill)
{
    int left = Round(rect.left);
    int top = Round(rect.top);
    int right = Round(rect.right);
    int bottom = Round(rect.bottom);
    if (right < left || bottom < top)
        return;
    int thickness = std::max(1, Round(penSize));
    SetSource(fill);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, left, top, right - left + 1, bottom - top + 1);
    int innerWidth = right - left + 1 - 2 * thickness;
    int innerHeight = bottom - top + 1 - 2 * thickness;
    if (innerWidth > 0 && innerHeight > 0)
        cairo_rectangle(cr, left + thickness, top + thickness, innerWidth, innerHeight);
    cairo_fill(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_source_rgb(cr, 0, 0, 0);
}

void Painter::StrokeLine(BPoint from, BPoint to, const pattern& fill)
{
    int x0 = Round(from.x);
    int y0 = Round(from.y);
    int x1 = Round(to.x);
    int y1 = Round(to.y);
    int thickness = std::max(1, Round(penSize));
    if (x0 == x1 || y0 == y1) {
        // Straight lines cover exactly the pixels from one end to the other.
        int offset = thickness / 2;
        BRect span(float(std::min(x0, x1)), float(std::min(y0, y1)), float(std::max(x0, x1)),
                   float(std::max(y0, y1)));
        if (x0 == x1)
            span.left -= float(offset), span.right = span.left + float(thickness - 1);
        else
            span.top -= float(offset), span.bottom = span.top + float(thickness - 1);
        FillRect(span, fill);
        return;
    }
    SetSource(fill);
    cairo_set_line_width(cr, thickness);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    cairo_move_to(cr, x0 + 0.5, y0 + 0.5);
    cairo_line_to(cr, x1 + 0.5, y1 + 0.5);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
}

void Painter::FillTriangle(BPoint a, BPoint b, BPoint c, const pattern& fill)
{
    SetSource(fill);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, Round(a.x) + 0.5, Round(a.y) + 0.5);
    cairo_line_to(cr, Round(b.x) + 0.5, Round(b.y) + 0.5);
    cairo_line_to(cr, Round(c.x) + 0.5, Round(c.y) + 0.5);
    cairo_close_path(cr);
    // The fill alone would leave out the edge pixels; the stroke adds them.
    cairo_fill_preserve(cr);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
}

float Painter::DrawString(const FontDescription& font, const char* text, int32 length, BPoint pen)
{
    length = Length(text, length);
    if (length == 0)
        return 0;
    std::lock_guard guard(TextLock());
    PangoLayout* layout = Text().Layout(font, text, length);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    double baseline = double(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    // The pen's row is the baseline row: glyphs stand on it, so in cairo's
    // coordinates the baseline is that row's bottom edge.
    double top = std::floor(pen.y + 0.5) + 1 - baseline;
    if (mode == B_OP_COPY) {
        CopyText(layout, pen.x, top);
        return float(logical.width) / PANGO_SCALE;
    }
    double alpha = mode == B_OP_ALPHA ? high.alpha / 255.0 : 1.0;
    cairo_set_source_rgba(cr, high.red / 255.0, high.green / 255.0, high.blue / 255.0, alpha);
    cairo_move_to(cr, pen.x, top);
    pango_cairo_show_layout(cr, layout);
    cairo_new_path(cr);
    return float(logical.width) / PANGO_SCALE;
}

// In copy mode every pixel the glyphs touch becomes the high colour blended
// with the low colour by the glyphs' coverage, whatever it was before: text
// drawn over itself, in the same or another colour, gives the same pixels
// as drawn once. Composited over what is there, each pass's anti-aliased
// edges would pile on the last.
void Painter::CopyText(PangoLayout* layout, double x, double y)
{
    PangoRectangle ink;
    pango_layout_get_pixel_extents(layout, &ink, nullptr);
    // The ink box on the surface, a pixel wider all round for the
    // anti-aliased edges.
    double left = x + ink.x - 1, top = y + ink.y - 1;
    double right = x + ink.x + ink.width + 1, bottom = y + ink.y + ink.height + 1;
    cairo_user_to_device(cr, &left, &top);
    cairo_user_to_device(cr, &right, &bottom);
    int x0 = int(std::floor(std::min(left, right)));
    int y0 = int(std::floor(std::min(top, bottom)));
    int width = int(std::ceil(std::max(left, right))) - x0;
    int height = int(std::ceil(std::max(top, bottom))) - y0;
    if (width <= 0 || height <= 0)
        return;

    // The glyphs' coverage, rendered exactly as they would be on the
    // surface: the same transformation, moved to the box.
    cairo_surface_t* coverage = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cairo_surface_t* touched = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cairo_t* glyphs = cairo_create(coverage);
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    matrix.x0 -= x0;
    matrix.y0 -= y0;
    cairo_set_matrix(glyphs, &matrix);
    cairo_set_antialias(glyphs, cairo_get_antialias(cr));
    cairo_move_to(glyphs, x, y);
    pango_cairo_show_layout(glyphs, layout);
    cairo_destroy(glyphs);
    cairo_surface_flush(coverage);
    cairo_surface_flush(touched);
    const uint8* in = cairo_image_surface_get_data(coverage);
    uint8* out = cairo_image_surface_get_data(touched);
    int stride = cairo_image_surface_get_stride(coverage);
    for (int row = 0; row < height; row++)
        for (int column = 0; column < width; column++)
            out[row * stride + column] = in[row * stride + column] ? 255 : 0;
    cairo_surface_mark_dirty(touched);

    // The touched pixels become the low colour, then the glyphs go over it.
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_rgb(cr, low.red / 255.0, low.green / 255.0, low.blue / 255.0);
    cairo_mask_surface(cr, touched, x0, y0);
    cairo_set_source_rgb(cr, high.red / 255.0, high.green / 255.0, high.blue / 255.0);
    cairo_mask_surface(cr, coverage, x0, y0);
    cairo_restore(cr);
    cairo_surface_destroy(touched);
    cairo_surface_destroy(coverage);
}

void Painter::DrawImage(cairo_surface_t* image, BRect src, BRect dst)
{
    int sl = Round(src.left), st = Round(src.top), sr = Round(src.right), sb = Round(src.bottom);
    int dl = Round(dst.left), dt = Round(dst.top), dr = Round(dst.right), db = Round(dst.bottom);
    if (sr < sl || sb < st || dr < dl || db < dt)
        return;
    cairo_save(cr);
    cairo_rectangle(cr, dl, dt, dr - dl + 1, db - dt + 1);
    cairo_clip(cr);
    cairo_translate(cr, dl, dt);
    cairo_scale(cr, double(dr - dl + 1) / (sr - sl + 1), double(db - dt + 1) / (sb - st + 1));
    cairo_set_source_surface(cr, image, -sl, -st);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    if (mode == B_OP_ALPHA && sourceAlpha == B_CONSTANT_ALPHA)
        cairo_paint_with_alpha(cr, high.alpha / 255.0);
    else
        cairo_paint(cr);
    cairo_restore(cr);
}

status_t WritePng(cairo_surface_t* surface, const char* path)
{
    cairo_surface_flush(surface);
    cairo_status_t status = cairo_surface_write_to_png(surface, path);
    if (status == CAIRO_STATUS_WRITE_ERROR)
        return B_IO_ERROR;
    return status == CAIRO_STATUS_SUCCESS ? B_OK : B_ERROR;
}

} // namespace display
