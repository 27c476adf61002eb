// A one-line label: a text in the view's own font, aligned left, right or
// centred, standing on the row d + 1 pixels above the bottom of the bounds
// (d the font's descent). Derived views (links) may draw over it in Draw and
// read the text with Text().
#pragma once

#include <string>

#include <View.h>

class BStringView : public BView
{
public:
    BStringView(BRect frame, const char* name, const char* text,
                uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
    ~BStringView() override;

    void SetText(const char* text);
    // Never null; empty when there is no text.
    const char* Text() const { return text.c_str(); }
    void SetAlignment(alignment flag);
    alignment Alignment() const { return align; }

    void SetFont(const BFont* font, uint32 mask = B_FONT_ALL) override;
    // Takes the parent's view colour as its own and as the low colour.
    void AttachedToWindow() override;
    void Draw(BRect updateRect) override;
    void GetPreferredSize(float* width, float* height) override;

protected:
    // Where the text's pen starts, for the alignment and the view's font.
    BPoint TextOrigin() const;

private:
    std::string text;
    alignment align = B_ALIGN_LEFT;
};
