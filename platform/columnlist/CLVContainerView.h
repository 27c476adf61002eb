// The view that holds a column list view: the column header above the
// list, the scroll bars along the right and bottom edges, the corner
// between them and the border around it all.
#pragma once

#include <ScrollView.h>

class ColumnListView;
class CLVColumnLabelView;

class CLVContainerView : public BScrollView
{
public:
    // Built by ColumnListView around the list's frame: the container grows
    // by the border, the header's height above and the bars.
    CLVContainerView(ColumnListView* target, uint32 resizingMode, uint32 flags, bool horizontal,
                     bool vertical, bool scrollViewCorner, border_style border,
                     const BFont* labelFont);
    ~CLVContainerView() override;

    CLVColumnLabelView* Header() const { return header; }
    ColumnListView* List() const { return list; }

    void Draw(BRect updateRect) override;
    void FrameResized(float width, float height) override;

    // The header's height for a label font.
    static float HeaderHeight(const BFont* labelFont);

private:
    ColumnListView* list;
    CLVColumnLabelView* header = nullptr;
    bool corner;
};
