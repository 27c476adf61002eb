// A row whose cells hold a text or a bitmap each. Texts are copied; of a
// bitmap only the pointer is kept, so it must outlive the row.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <CLVListItem.h>

class BBitmap;

class CLVEasyItem : public CLVListItem
{
public:
    CLVEasyItem(uint32 outlineLevel = 0, bool superitem = false, bool expanded = false,
                float minHeight = 0);
    ~CLVEasyItem() override;

    // The bitmap is drawn offset pixels from the cell's left edge (or its
    // right edge when right-justified), centred in height; with truncate
    // it is cut at the cell's edge.
    void SetColumnContent(int32 columnIndex, const BBitmap* bitmap, float offset = 2,
                          bool truncate = false, bool rightJustify = false);
    // An empty or null text leaves the cell empty; with truncate a text
    // wider than its cell is shortened with an ellipsis.
    void SetColumnContent(int32 columnIndex, const char* text, bool truncate = true,
                          bool rightJustify = false);
    // The cell's text ("" for none) and bitmap (null for none).
    const char* GetColumnContentText(int32 columnIndex) const;
    const BBitmap* GetColumnContentBitmap(int32 columnIndex) const;

    void DrawItemColumn(BView* owner, BRect cell, int32 columnIndex, bool complete) override;
    const char* ColumnText(int32 columnIndex) const override;
    void Update(BView* owner, const BFont* font) override;

private:
    struct Cell
    {
        std::string text;
        // The text as last fitted into a cell of fittedWidth; null when the
        // whole text fitted. Only cells that were drawn shortened hold one.
        std::unique_ptr<std::string> fitted;
        const BBitmap* bitmap = nullptr;
        float offset = 0;
        float fittedWidth = -1;
        bool truncate = false;
        bool rightJustify = false;
    };

    Cell& CellAt(int32 columnIndex);

    std::vector<Cell> cells;
    float baseline = 0;
};
