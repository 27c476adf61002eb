// A scroll view: a frame around a target view, with scroll bars along its
// right and bottom edges that scroll the target.
#pragma once

#include <InterfaceDefs.h>
#include <View.h>

class BScrollBar;

class BScrollView : public BView
{
public:
    // Takes the target as its child: the scroll view's frame is the
    // target's frame grown by the border and the bars, and the target moves
    // inside it. The target keeps its own resizing mode (B_FOLLOW_ALL_SIDES
    // lets it grow with the scroll view).
    BScrollView(const char* name, BView* target, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
                uint32 flags = 0, bool horizontal = false, bool vertical = false,
                border_style border = B_FANCY_BORDER);
    ~BScrollView() override;

    BScrollBar* ScrollBar(orientation which) const;
    BView* Target() const { return target; }
    void SetBorder(border_style newBorder);
    border_style Border() const { return border; }

    void Draw(BRect updateRect) override;
    void FrameResized(float width, float height) override;
    void MessageReceived(BMessage* message) override;

    // Width of the border line(s) of a style: 0, 1 or 2 pixels.
    static float BorderSize(border_style style);

private:
    BView* target;
    BScrollBar* horizontalBar = nullptr;
    BScrollBar* verticalBar = nullptr;
    border_style border;
};
