// CLVEasyItem: cells of text or bitmap, fitted and drawn.
#include <CLVEasyItem.h>

#include <cmath>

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

CLVEasyItem::Cell& CLVEasyItem::CellAt(int32 columnIndex)
{
    if (columnIndex >= int32(cells.size())) {
        // Exactly the cells asked for: rows are many, and their columns are
        // set once.
        cells.reserve(size_t(columnIndex) + 1);
        cells.resize(size_t(columnIndex) + 1);
    }
    return cells[size_t(columnIndex)];
}

void CLVEasyItem::SetColumnContent(int32 columnIndex, const BBitmap* bitmap, float offset,
                                   bool truncate, bool rightJustify)
{
    if (columnIndex < 0)
        return;
    Cell& cell = CellAt(columnIndex);
    cell = Cell();
    cell.bitmap = bitmap;
    cell.offset = offset;
    cell.truncate = truncate;
    cell.rightJustify = rightJustify;
    Changed();
}

void CLVEasyItem::SetColumnContent(int32 columnIndex, const char* text, bool truncate,
                                   bool rightJustify)
{
    if (columnIndex < 0)
        return;
    Cell& cell = CellAt(columnIndex);
    cell = Cell();
    cell.text = text ? text : "";
    cell.truncate = truncate;
    cell.rightJustify = rightJustify;
    Changed();
}

const char* CLVEasyItem::GetColumnContentText(int32 columnIndex) const
{
    if (columnIndex < 0 || columnIndex >= int32(cells.size()))
        return "";
    return cells[size_t(columnIndex)].text.c_str();
}

const BBitmap* CLVEasyItem::GetColumnContentBitmap(int32 columnIndex) const
{
    if (columnIndex < 0 || columnIndex >= int32(cells.size()))
        return nullptr;
    return cells[size_t(columnIndex)].bitmap;
}

const char* CLVEasyItem::ColumnText(int32 columnIndex) const
{
    return GetColumnContentText(columnIndex);
}

void CLVEasyItem::Update(BView* owner, const BFont* font)
{
    CLVListItem::Update(owner, font);
    font_height metrics{};
    if (font)
        font->GetHeight(&metrics);
    float textHeight = std::ceil(metrics.ascent + metrics.descent);
    baseline = std::floor((Height() - textHeight) / 2) + std::ceil(metrics.ascent);
    for (Cell& cell : cells)
        cell.fittedWidth = -1;
}

void CLVEasyItem::DrawItemColumn(BView* owner, BRect rect, int32 columnIndex, bool)
{
    if (columnIndex < 0 || columnIndex >= int32(cells.size()))
        return;
    Cell& cell = cells[size_t(columnIndex)];
    if (cell.bitmap) {
        BRect bounds = cell.bitmap->Bounds();
        float x =
            cell.rightJustify ? rect.right - cell.offset - bounds.Width() : rect.left + cell.offset;
        float y = rect.top + std::floor((rect.Height() - bounds.Height()) / 2);
        BRect destination(x, y, x + bounds.Width(), y + bounds.Height());
        BRect source = bounds;
        if (cell.truncate && destination.right > rect.right) {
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
    if (cell.text.empty())
        return;
    float room = rect.Width() + 1 - 2 * kTextInset;
    if (room <= 0)
        return;
    const std::string* shown = &cell.text;
    if (cell.truncate) {
        // Fitting measures the text; do it once per width.
        if (cell.fittedWidth != room) {
            BFont font;
            owner->GetFont(&font);
            BString text(cell.text.c_str());
            font.TruncateString(&text, B_TRUNCATE_END, room);
            if (cell.text == text.String())
                cell.fitted.reset();
            else
                cell.fitted = std::make_unique<std::string>(text.String());
            cell.fittedWidth = room;
        }
        if (cell.fitted)
            shown = cell.fitted.get();
    }
    float x = rect.left + kTextInset;
    if (cell.rightJustify)
        x = rect.right - kTextInset - owner->StringWidth(shown->c_str());
    owner->DrawString(shown->c_str(), BPoint(x, rect.top + baseline));
}
