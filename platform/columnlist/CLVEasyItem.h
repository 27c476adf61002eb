// A row whose cells hold a text or a bitmap each. Texts are copied; of a
// bitmap only the pointer is kept, so it must outlive the row.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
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
    // One cell of the row. Rows are many, so a row keeps its cells and
    // their texts in one block of its own: the cells, then every text with
    // its terminator.
    struct Cell
    {
        const BBitmap* bitmap;
        float offset;
        // The room the text was last fitted into; -1 until then.
        float fittedWidth;
        // Where the cell's text starts in the block; 0 for no text.
        uint32 text;
        bool truncate;
        bool rightJustify;
    };
    // A cell's text as last shortened to fit, by column; a cell whose text
    // fitted at fittedWidth has none.
    using ShortenedTexts = std::vector<std::pair<int32, std::string>>;

    Cell* Cells() const { return reinterpret_cast<Cell*>(block.get()); }
    const char* TextOf(const Cell& cell) const;
    // Makes the block again with the cell at the column replaced (cells
    // added up to it as needed) and its text, which may be null.
    void Replace(int32 columnIndex, const Cell& cell, const char* text);
    std::string* Shortened(int32 columnIndex) const;
    void ForgetShortened(int32 columnIndex);

    std::unique_ptr<std::byte[]> block;
    std::unique_ptr<ShortenedTexts> shortenedTexts;
    uint32 cellCount = 0;
    float baseline = 0;
};
