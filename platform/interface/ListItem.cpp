// BListItem and BStringItem.
#include <ListItem.h>

#include <cmath>

#include <Font.h>
#include <InterfaceDefs.h>
#include <View.h>

// Measures list rows from a font and draws a line of text in them. Update has to run before
// DrawItem, since it sets the height that the list stacks rows by and the baseline the text stands
// on. DrawItem then picks its colours from the selected and enabled flags.
BListItem::BListItem(uint32 outlineLevel, bool expanded)
    : outlineLevel(outlineLevel), expanded(expanded)
{
}

BListItem::~BListItem() = default;

void BListItem::Update(BView* owner, const BFont* font)
{
    font_height metrics{};
    if (font)
        font->GetHeight(&metrics);
    // Rounded up to whole pixels, plus one above and one below the text: 9.3 + 2.5 + 0.4 gives 13
    // + 2 = 15. Without a font the height is 2.
    height = std::ceil(metrics.ascent + metrics.descent + metrics.leading) + 2;
    if (owner)
        width = owner->Bounds().Width();
}

BStringItem::BStringItem(const char* text, uint32 outlineLevel, bool expanded)
    : BListItem(outlineLevel, expanded), text(text ? text : "")
{
}

BStringItem::~BStringItem() = default;

void BStringItem::Update(BView* owner, const BFont* font)
{
    BListItem::Update(owner, font);
    font_height metrics{};
    if (font)
        font->GetHeight(&metrics);
    baseline = 1 + std::ceil(metrics.ascent);
}

void BStringItem::DrawItem(BView* owner, BRect frame, bool complete)
{
    rgb_color background = IsSelected() ? tint_color(ui_color(B_DOCUMENT_BACKGROUND_COLOR),
                                                     B_HIGHLIGHT_BACKGROUND_TINT)
                                        : owner->ViewColor();
    // An unselected row is filled only when complete is true, so taking a highlight away needs a
    // complete draw.
    if (IsSelected() || complete) {
        owner->SetHighColor(background);
        owner->FillRect(frame);
    }
    owner->SetLowColor(background);
    owner->SetHighColor(IsEnabled() ? ui_color(B_DOCUMENT_TEXT_COLOR)
                                    : tint_color(background, B_DISABLED_LABEL_TINT));
    owner->DrawString(text.String(), BPoint(frame.left + 4, frame.top + baseline));
}
