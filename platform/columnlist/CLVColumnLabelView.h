// The column header of a column list view: the labels, edges that resize
// columns when dragged, columns that move when dragged, and clicks that pick
// the sort column.
#pragma once

#include <View.h>

class ColumnListView;

class CLVColumnLabelView : public BView
{
public:
    CLVColumnLabelView(BRect frame, ColumnListView* list, const BFont* labelFont);
    ~CLVColumnLabelView() override;

    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void MouseUp(BPoint where) override;

    // The column whose edge lies within a few pixels of x (its right edge),
    // if that edge can be dragged; -1 otherwise.
    int32 ResizeEdgeAt(float x) const;
    // The column under x, or -1.
    int32 ColumnAt(float x) const;

private:
    enum class Drag
    {
        None,
        Pressed,
        Resizing,
        Moving
    };

    // A run of columns drawn as one cell: a column merged with the next one
    // and that next one.
    int32 GroupEnd(int32 position) const;

    ColumnListView* list;
    Drag drag = Drag::None;
    int32 dragColumn = -1;
    float dragStartX = 0;
    float dragStartWidth = 0;
};
