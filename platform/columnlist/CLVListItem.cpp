// CLVListItem.
#include <CLVListItem.h>

#include <algorithm>
#include <cmath>

#include <ColumnListView.h>
#include <Font.h>

CLVListItem::CLVListItem(uint32 outlineLevel, bool superitem, bool expanded, float minHeight)
    : BListItem(outlineLevel, expanded), superitem(superitem), minHeight(minHeight)
{
}

CLVListItem::~CLVListItem() = default;

const char* CLVListItem::ColumnText(int32) const
{
    return "";
}

void CLVListItem::DrawItem(BView* owner, BRect frame, bool complete)
{
    // With any other kind of owner nothing is drawn.
    if (auto* columns = dynamic_cast<ColumnListView*>(owner))
        columns->DrawRow(this, frame, complete);
}

void CLVListItem::Update(BView* owner, const BFont* font)
{
    BListItem::Update(owner, font);
    font_height metrics{};
    if (font)
        font->GetHeight(&metrics);
    // Ascent 9.3 and descent 2.5 give 12 + 4 = 16, unless the minimum is larger.
    SetHeight(std::max(minHeight, std::ceil(metrics.ascent + metrics.descent) + 4));
}

void CLVListItem::Changed()
{
    // A row can be filled before it is added to a list; there is nobody to tell then.
    if (!list)
        return;
    // Refreshes the row's type-ahead key, which would otherwise still match the old text.
    list->TextChanged(this);
    list->InvalidateRow(this);
}
