// CLVEasyItem: cells of text or bitmap, fitted and drawn.
#include <CLVEasyItem.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <Bitmap.h>
#include <Font.h>
#include <String.h>
#include <View.h>

namespace {

// Room between a text and its cell's edges.
constexpr float kTextInset = 4;

} // namespace

CLVEasyItem::CLVEasyItem(uint32 outlineLevel, bool superitem, bool expanded, float minHeight)
    : CLVListItem(outlineLevel, superitem, expanded, minHeight)
{
}

CLVEasyItem::~CLVEasyItem() = default;

// Offset 0 can stand for no text because the cells themselves start the block. The pointer leads
// into the block, so it holds only until the next Replace.
const char* CLVEasyItem::TextOf(const Cell& cell) const
{
    return cell.text ? reinterpret_cast<const char*>(block.get() + cell.text) : "";
}

// Builds a second block beside the old one and swaps it in at the end, so text may itself point
// into this row's old block.
void CLVEasyItem::Replace(int32 columnIndex, const Cell& cell, const char* text)
{
    // Exactly the cells asked for and the bytes their texts take: a row's
    // columns are set once, when it is made, and a few again later.
    uint32 count = std::max(cellCount, uint32(columnIndex) + 1);
    size_t textLength = text ? strlen(text) : 0;
    // With 24-byte cells, putting "abc" in column 2 of a row whose one cell holds "Hi" takes 3 *
    // 24 + 4 + 3 = 79 bytes; "Hi" lands at 72 and "abc" at 75.
    size_t size = count * sizeof(Cell) + (textLength ? textLength + 1 : 0);
    for (uint32 i = 0; i < cellCount; i++) {
        if (i != uint32(columnIndex) && Cells()[i].text)
            size += strlen(TextOf(Cells()[i])) + 1;
    }
    auto made = std::make_unique_for_overwrite<std::byte[]>(size);
    auto* cells = reinterpret_cast<Cell*>(made.get());
    size_t end = count * sizeof(Cell);
    auto place = [&](Cell& to, const char* from, size_t length) {
        // A cell copied from the old block still carries its old offset, so it is cleared before
        // the early return for an empty text.
        to.text = 0;
        if (length == 0)
            return;
        to.text = uint32(end);
        memcpy(made.get() + end, from, length + 1);
        end += length + 1;
    };
    for (uint32 i = 0; i < count; i++) {
        if (i == uint32(columnIndex)) {
            cells[i] = cell;
            place(cells[i], text, textLength);
        } else if (i < cellCount) {
            cells[i] = Cells()[i];
            const char* old = TextOf(Cells()[i]);
            place(cells[i], old, strlen(old));
        } else {
            // Columns skipped between the old last cell and the new one become empty cells.
            cells[i] = Cell{nullptr, 0, -1, 0, false, false};
        }
    }
    // The old block is freed here, and with it texts handed out earlier by GetColumnContentText.
    block = std::move(made);
    cellCount = count;
    // Only this column's shortened text is stale; the other cells kept both their text and their
    // fittedWidth.
    ForgetShortened(columnIndex);
}

std::string* CLVEasyItem::Shortened(int32 columnIndex) const
{
    if (shortenedTexts) {
        for (auto& [column, text] : *shortenedTexts) {
            if (column == columnIndex)
                return &text;
        }
    }
    return nullptr;
}

void CLVEasyItem::ForgetShortened(int32 columnIndex)
{
    if (shortenedTexts)
        std::erase_if(*shortenedTexts,
                      [columnIndex](const auto& entry) { return entry.first == columnIndex; });
}

void CLVEasyItem::SetColumnContent(int32 columnIndex, const BBitmap* bitmap, float offset,
                                   bool truncate, bool rightJustify)
{
    // A negative index must stop here: Replace casts it to unsigned when it counts the cells.
    if (columnIndex < 0)
        return;
    Replace(columnIndex, Cell{bitmap, offset, -1, 0, truncate, rightJustify}, nullptr);
    Changed();
}

void CLVEasyItem::SetColumnContent(int32 columnIndex, const char* text, bool truncate,
                                   bool rightJustify)
{
    if (columnIndex < 0)
        return;
    Replace(columnIndex, Cell{nullptr, 0, -1, 0, truncate, rightJustify}, text);
    // Comes after Replace, since the list reads the new text back through ColumnText.
    Changed();
}

const char* CLVEasyItem::GetColumnContentText(int32 columnIndex) const
{
    // A row may have fewer cells than the list has columns; those past its end read as empty.
    if (columnIndex < 0 || uint32(columnIndex) >= cellCount)
        return "";
    return TextOf(Cells()[columnIndex]);
}

const BBitmap* CLVEasyItem::GetColumnContentBitmap(int32 columnIndex) const
{
    if (columnIndex < 0 || uint32(columnIndex) >= cellCount)
        return nullptr;
    return Cells()[columnIndex].bitmap;
}

const char* CLVEasyItem::ColumnText(int32 columnIndex) const
{
    return GetColumnContentText(columnIndex);
}

void CLVEasyItem::Update(BView* owner, const BFont* font)
{
    // The base class sets the height, which the baseline below is computed from.
    CLVListItem::Update(owner, font);
    font_height metrics{};
    if (font)
        font->GetHeight(&metrics);
    float textHeight = std::ceil(metrics.ascent + metrics.descent);
    // Centres the line in the row: with height 20, ascent 9.3 and descent 2.5 the text height is
    // 12 and the baseline 4 + 10 = 14.
    baseline = std::floor((Height() - textHeight) / 2) + std::ceil(metrics.ascent);
    // A new font changes the widths, so each text must be fitted again at its next drawing.
    for (uint32 i = 0; i < cellCount; i++)
        Cells()[i].fittedWidth = -1;
}

void CLVEasyItem::DrawItemColumn(BView* owner, BRect rect, int32 columnIndex, bool)
{
    if (columnIndex < 0 || uint32(columnIndex) >= cellCount)
        return;
    Cell& cell = Cells()[columnIndex];
    if (cell.bitmap) {
        BRect bounds = cell.bitmap->Bounds();
        float x =
            cell.rightJustify ? rect.right - cell.offset - bounds.Width() : rect.left + cell.offset;
        float y = rect.top + std::floor((rect.Height() - bounds.Height()) / 2);
        BRect destination(x, y, x + bounds.Width(), y + bounds.Height());
        BRect source = bounds;
        if (cell.truncate && destination.right > rect.right) {
            // Source and destination lose the same amount, so the bitmap is cut and not scaled: in
            // a cell from 0 to 19, a destination from 2 to 25 loses 6 on both.
            source.right -= destination.right - rect.right;
            destination.right = rect.right;
        }
        if (!destination.IsValid() || !source.IsValid())
            return;
        drawing_mode mode = owner->DrawingMode();
        owner->SetDrawingMode(B_OP_OVER);
        owner->DrawBitmap(cell.bitmap, source, destination);
        owner->SetDrawingMode(mode);
        return;
    }
    if (!cell.text)
        return;
    const char* text = TextOf(cell);
    // Both edges of a rectangle belong to it, hence the 1: a cell from 0 to 99 leaves 100 - 8 = 92
    // pixels.
    float room = rect.Width() + 1 - 2 * kTextInset;
    if (room <= 0)
        return;
    const char* shown = text;
    if (cell.truncate) {
        // Fitting measures the text; do it once per width.
        if (cell.fittedWidth != room) {
            BFont font;
            owner->GetFont(&font);
            BString fitted(text);
            font.TruncateString(&fitted, B_TRUNCATE_END, room);
            // A text that fits keeps no copy, so the lookup below finds nothing and the full text
            // is drawn.
            if (strcmp(text, fitted.String()) == 0) {
                ForgetShortened(columnIndex);
            } else if (std::string* held = Shortened(columnIndex)) {
                held->assign(fitted.String());
            } else {
                if (!shortenedTexts)
                    shortenedTexts = std::make_unique<ShortenedTexts>();
                shortenedTexts->emplace_back(columnIndex, fitted.String());
            }
            cell.fittedWidth = room;
        }
        if (const std::string* held = Shortened(columnIndex))
            shown = held->c_str();
    }
    float x = rect.left + kTextInset;
    // Measures the text as shown, so a shortened one also ends at the inset.
    if (cell.rightJustify)
        x = rect.right - kTextInset - owner->StringWidth(shown);
    owner->DrawString(shown, BPoint(x, rect.top + baseline));
}
