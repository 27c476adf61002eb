// The view tree of a window: parents, lookup, hooks, coordinate conversion
// and resizing modes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UiSupport.h"

namespace {

// Builds small view trees in windows that are never shown and checks what views report about
// parents, lookup, coordinates and frames. HookView writes one entry to hookLog from each of its
// three hooks, so the order of the entries is the order of the calls. The log is shared by the
// whole file and outlives a test, so it has to be cleared before each step whose calls are
// compared.
std::vector<std::string> hookLog;

class HookView : public BView
{
public:
    HookView(BRect frame, const char* name) : BView(frame, name, B_FOLLOW_NONE, 0) {}
    void AttachedToWindow() override { hookLog.push_back(std::string("attached ") + Name()); }
    void AllAttached() override { hookLog.push_back(std::string("all ") + Name()); }
    void DetachedFromWindow() override { hookLog.push_back(std::string("detached ") + Name()); }
};

TEST(ViewTree, ParentsLookupAndHookOrder)
{
    hookLog.clear();
    BWindow* window =
        new BWindow(BRect(50, 60, 249, 209), "Tree", B_TITLED_WINDOW, B_NOT_RESIZABLE);
    auto* outer = new HookView(BRect(10, 10, 109, 99), "outer");
    auto* inner = new HookView(BRect(5, 5, 24, 24), "inner");
    // The two views are joined before either has a window: inner has a parent at once but no
    // window. Adding outer then has to attach the whole subtree.
    outer->AddChild(inner);
    EXPECT_EQ(inner->Parent(), outer);
    EXPECT_EQ(inner->Window(), nullptr);
    window->AddChild(outer);

    EXPECT_EQ(outer->Parent(), nullptr) << "a view added to the window has no parent view";
    EXPECT_EQ(inner->Window(), window);
    EXPECT_EQ(window->CountChildren(), 1);
    EXPECT_EQ(window->ChildAt(0), outer);
    EXPECT_EQ(window->FindView("inner"), inner);
    EXPECT_EQ(window->FindView("missing"), nullptr);
    // AttachedToWindow runs from the parent down, AllAttached from the children up once the whole
    // subtree is attached.
    EXPECT_EQ(
        std::vector<std::string>({"attached outer", "attached inner", "all inner", "all outer"}),
        hookLog);

    hookLog.clear();
    EXPECT_TRUE(outer->RemoveChild(inner));
    EXPECT_EQ(inner->Window(), nullptr);
    EXPECT_EQ(inner->Parent(), nullptr);
    EXPECT_EQ(std::vector<std::string>({"detached inner"}), hookLog);
    // The first call already unlinked inner, so removing it again reports failure instead of
    // success.
    EXPECT_FALSE(outer->RemoveChild(inner));
    // RemoveChild gives the view back to its caller. The window no longer reaches inner, so it
    // needs its own delete, while outer goes with the window.
    delete inner;
    delete window; // never shown: its looper never ran
}

TEST(ViewTree, CoordinateConversion)
{
    BWindow* window = new BWindow(BRect(100, 200, 399, 399), "Coords", B_TITLED_WINDOW, 0);
    auto* outer = new BView(BRect(10, 20, 109, 119), "outer", B_FOLLOW_NONE, 0);
    auto* inner = new BView(BRect(5, 6, 54, 55), "inner", B_FOLLOW_NONE, 0);
    window->AddChild(outer);
    outer->AddChild(inner);

    // Rectangles include their last pixel: 5 to 54 is 50 pixels wide, hence bounds from 0 to 49.
    EXPECT_EQ(inner->Bounds(), BRect(0, 0, 49, 49));
    EXPECT_EQ(inner->ConvertToParent(BPoint(1, 2)), BPoint(6, 8));
    EXPECT_EQ(inner->ConvertFromParent(BPoint(6, 8)), BPoint(1, 2));
    // The offsets of window, outer and inner add up: 100 + 10 + 5 = 115 and 200 + 20 + 6 = 226.
    EXPECT_EQ(inner->ConvertToScreen(BPoint(0, 0)), BPoint(115, 226));
    EXPECT_EQ(inner->ConvertFromScreen(BPoint(115, 226)), BPoint(0, 0));
    EXPECT_EQ(inner->ConvertToScreen(BRect(0, 0, 9, 9)), BRect(115, 226, 124, 235));

    // Scrolling moves the bounds, and the children with them.
    outer->ScrollBy(3, 4);
    EXPECT_EQ(outer->Bounds(), BRect(3, 4, 102, 103));
    EXPECT_EQ(inner->ConvertToScreen(BPoint(0, 0)), BPoint(112, 222));
    // These points are in window coordinates. After the scroll inner starts at (12, 22), so (10,
    // 20) hits only outer and (5, 5) lies outside both.
    EXPECT_EQ(window->FindView(BPoint(10 + 5 - 3, 20 + 6 - 4)), inner);
    EXPECT_EQ(window->FindView(BPoint(10, 20)), outer);
    EXPECT_EQ(window->FindView(BPoint(5, 5)), nullptr);
    delete window;
}

TEST(ViewTree, ResizingModesFollowTheWindow)
{
    struct Case
    {
        uint32 mode;
        BRect expected;
    };
    // The window grows by 100 x 50; every view starts at (20, 30, 69, 59).
    const Case cases[] = {
        {B_FOLLOW_LEFT | B_FOLLOW_TOP, BRect(20, 30, 69, 59)},
        {B_FOLLOW_NONE, BRect(20, 30, 69, 59)},
        {B_FOLLOW_RIGHT | B_FOLLOW_TOP, BRect(120, 30, 169, 59)},
        {B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, BRect(20, 30, 169, 59)},
        {B_FOLLOW_LEFT | B_FOLLOW_BOTTOM, BRect(20, 80, 69, 109)},
        {B_FOLLOW_LEFT | B_FOLLOW_TOP_BOTTOM, BRect(20, 30, 69, 109)},
        {B_FOLLOW_ALL_SIDES, BRect(20, 30, 169, 109)},
        {B_FOLLOW_H_CENTER | B_FOLLOW_V_CENTER, BRect(70, 55, 119, 84)},
    };
    BWindow* window = new BWindow(BRect(0, 0, 199, 149), "Resize", B_DOCUMENT_WINDOW, 0);
    std::vector<BView*> views;
    for (const Case& c : cases) {
        views.push_back(new BView(BRect(20, 30, 69, 59), "v", c.mode, 0));
        window->AddChild(views.back());
    }
    // A child of a stretching view follows its own parent.
    auto* nested = new BView(BRect(0, 0, 9, 9), "nested", B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, 0);
    // Index 6 is the B_FOLLOW_ALL_SIDES row, so a row inserted above it would change the parent.
    views[6]->AddChild(nested);

    window->ResizeBy(100, 50);
    EXPECT_EQ(window->Bounds(), BRect(0, 0, 299, 199));
    EXPECT_EQ(window->Frame(), BRect(0, 0, 299, 199));
    // Centred views move by half the growth: 20 + 100 / 2 = 70 and 30 + 50 / 2 = 55.
    for (size_t i = 0; i < views.size(); i++)
        EXPECT_EQ(views[i]->Frame(), cases[i].expected) << "case " << i;
    // The parent grew by the same 100 x 50, so nested moves by that much and keeps its size.
    EXPECT_EQ(nested->Frame(), BRect(100, 50, 109, 59));
    delete window;
}

} // namespace
