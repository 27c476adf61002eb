// A line between groups of items in a menu; it is never chosen.
#pragma once

#include <MenuItem.h>

class BSeparatorItem : public BMenuItem
{
public:
    BSeparatorItem();
    ~BSeparatorItem() override;

    // A separator stays disabled.
    void SetEnabled(bool enabled) override;
    bool IsSeparator() const override { return true; }
};
