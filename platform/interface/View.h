// A view: a rectangle of a window that draws itself and takes input. Views
// form a tree; a view's frame is in its parent's coordinates and its bounds
// in its own. Rectangle edges are inclusive pixel positions, and the pen's
// y is the baseline of the text drawn there.
#pragma once

#include <functional>
#include <vector>

#include <Font.h>
#include <GraphicsDefs.h>
#include <Handler.h>
#include <InterfaceDefs.h>
#include <Point.h>
#include <Rect.h>

class BBitmap;
class BMessage;
class BWindow;

namespace display {
class Painter;
}

class BView : public BHandler
{
public:
    BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
    // Deletes the view's children.
    ~BView() override;

    // Hooks.
    virtual void AttachedToWindow();
    virtual void AllAttached();
    virtual void DetachedFromWindow();
    virtual void AllDetached();
    virtual void Draw(BRect updateRect);
    virtual void MouseDown(BPoint where);
    virtual void MouseUp(BPoint where);
    virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
    // The default moves the focus on Tab (Shift-Tab backwards).
    virtual void KeyDown(const char* bytes, int32 numBytes);
    virtual void KeyUp(const char* bytes, int32 numBytes);
    virtual void MakeFocus(bool focus = true);
    virtual void WindowActivated(bool active);
    virtual void FrameMoved(BPoint newPosition);
    virtual void FrameResized(float newWidth, float newHeight);
    virtual void Show();
    virtual void Hide();
    virtual void GetPreferredSize(float* width, float* height);
    virtual void ResizeToPreferred();

    // The tree.
    void AddChild(BView* child, BView* before = nullptr);
    bool RemoveChild(BView* child);
    bool RemoveSelf();
    int32 CountChildren() const { return int32(children.size()); }
    BView* ChildAt(int32 index) const;
    BView* NextSibling() const;
    BView* PreviousSibling() const;
    // Null for a view added to a window or a bitmap itself.
    BView* Parent() const { return parent && !parent->isRoot ? parent : nullptr; }
    BWindow* Window() const { return window; }
    // This view or the first one below it with that name, depth first.
    BView* FindView(const char* name) const;

    // Geometry.
    BRect Frame() const { return frame; }
    BRect Bounds() const;
    void MoveBy(float dx, float dy);
    void MoveTo(BPoint where);
    void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
    void ResizeBy(float dx, float dy);
    void ResizeTo(float width, float height);
    void ScrollBy(float dx, float dy);
    void ScrollTo(BPoint where);
    void ScrollTo(float x, float y) { ScrollTo(BPoint(x, y)); }
    BPoint LeftTop() const { return Bounds().LeftTop(); }

    BPoint ConvertToParent(BPoint point) const;
    BRect ConvertToParent(BRect rect) const;
    BPoint ConvertFromParent(BPoint point) const;
    BRect ConvertFromParent(BRect rect) const;
    BPoint ConvertToScreen(BPoint point) const;
    BRect ConvertToScreen(BRect rect) const;
    BPoint ConvertFromScreen(BPoint point) const;
    BRect ConvertFromScreen(BRect rect) const;
    void ConvertToScreen(BPoint* point) const { *point = ConvertToScreen(*point); }
    void ConvertToScreen(BRect* rect) const { *rect = ConvertToScreen(*rect); }
    void ConvertFromScreen(BPoint* point) const { *point = ConvertFromScreen(*point); }
    void ConvertFromScreen(BRect* rect) const { *rect = ConvertFromScreen(*rect); }
    void ConvertToParent(BPoint* point) const { *point = ConvertToParent(*point); }
    void ConvertToParent(BRect* rect) const { *rect = ConvertToParent(*rect); }

    uint32 ResizingMode() const { return resizingMode; }
    void SetResizingMode(uint32 mode) { resizingMode = mode; }
    uint32 Flags() const { return flags; }
    void SetFlags(uint32 newFlags) { flags = newFlags; }
    // Hidden itself or through an ancestor (or not in a shown window).
    bool IsHidden() const;
    bool IsHidden(const BView* lookingFrom) const;
    bool IsFocus() const;

    // Drawing state.
    void SetHighColor(rgb_color color) { highColor = color; }
    void SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { SetHighColor({r, g, b, a}); }
    rgb_color HighColor() const { return highColor; }
    void SetLowColor(rgb_color color) { lowColor = color; }
    void SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { SetLowColor({r, g, b, a}); }
    rgb_color LowColor() const { return lowColor; }
    // The colour the view's background is filled with before Draw;
    // B_TRANSPARENT_COLOR leaves it alone.
    void SetViewColor(rgb_color color);
    void SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { SetViewColor({r, g, b, a}); }
    rgb_color ViewColor() const { return viewColor; }
    void SetDrawingMode(drawing_mode mode) { drawingMode = mode; }
    drawing_mode DrawingMode() const { return drawingMode; }
    void SetBlendingMode(source_alpha sourceAlpha, alpha_function alphaFunction);
    void GetBlendingMode(source_alpha* sourceAlpha, alpha_function* alphaFunction) const;
    void SetPenSize(float size) { penSize = size; }
    float PenSize() const { return penSize; }
    void MovePenTo(BPoint where) { pen = where; }
    void MovePenTo(float x, float y) { pen = BPoint(x, y); }
    void MovePenBy(float dx, float dy) { pen += BPoint(dx, dy); }
    BPoint PenLocation() const { return pen; }

    virtual void SetFont(const BFont* newFont, uint32 mask = B_FONT_ALL);
    void GetFont(BFont* result) const;
    void SetFontSize(float size);
    void GetFontHeight(font_height* height) const;
    float StringWidth(const char* text) const;
    float StringWidth(const char* text, int32 length) const;

    // Drawing, in the view's coordinates.
    void FillRect(BRect rect, pattern fill = B_SOLID_HIGH);
    void StrokeRect(BRect rect, pattern fill = B_SOLID_HIGH);
    void StrokeLine(BPoint to, pattern fill = B_SOLID_HIGH);
    void StrokeLine(BPoint from, BPoint to, pattern fill = B_SOLID_HIGH);
    void FillTriangle(BPoint a, BPoint b, BPoint c, pattern fill = B_SOLID_HIGH);
    // Draws at the pen and moves the pen to the end of the text.
    void DrawString(const char* text, const escapement_delta* delta = nullptr);
    void DrawString(const char* text, BPoint where, const escapement_delta* delta = nullptr);
    void DrawString(const char* text, int32 length, BPoint where,
                    const escapement_delta* delta = nullptr);
    void DrawBitmap(const BBitmap* bitmap);
    void DrawBitmap(const BBitmap* bitmap, BPoint where);
    void DrawBitmap(const BBitmap* bitmap, BRect destination);
    void DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination);
    void DrawBitmapAsync(const BBitmap* bitmap, BPoint where) { DrawBitmap(bitmap, where); }

    void Invalidate();
    void Invalidate(BRect rect);
    // Puts what was drawn on the screen (for a view in a bitmap: into its bits).
    void Flush() const;
    void Sync() const;

    // Input.
    // While a button is held, sends the pointer's moves and the release to
    // this view wherever the pointer goes (moves outside come as
    // B_OUTSIDE_VIEW). Lasts until the buttons are released.
    status_t SetMouseEventMask(uint32 mask, uint32 options = 0);
    // The same for as long as it is set.
    status_t SetEventMask(uint32 mask, uint32 options = 0);
    uint32 EventMask() const { return eventMask; }
    // The pointer's last position in view coordinates and the buttons held.
    void GetMouse(BPoint* location, uint32* buttons, bool checkMessageQueue = true);

    // Drag and drop: offers a copy of the message to drop targets on the
    // screen, showing the bitmap (which passes to the system) under the
    // pointer at offset, or the outline of dragRect. A target's reply goes
    // to replyTo (null: this view).
    void DragMessage(BMessage* message, BBitmap* bitmap, drawing_mode dragMode, BPoint offset,
                     BHandler* replyTo = nullptr);
    void DragMessage(BMessage* message, BBitmap* bitmap, BPoint offset,
                     BHandler* replyTo = nullptr);
    void DragMessage(BMessage* message, BRect dragRect, BHandler* replyTo = nullptr);

    void MessageReceived(BMessage* message) override;

private:
    friend class BWindow;
    friend class BBitmap;

    void AttachTo(BWindow* newWindow);
    void DetachFrom();
    void CallAttached();
    void CallDetached();
    void SetOwnerBitmap(BBitmap* bitmap);
    // Where the view's (0, 0) lies on its drawing surface.
    BPoint SurfaceOffset() const;
    // The part of the surface the view may draw on, in surface coordinates.
    BRect VisibleSurfaceRect() const;
    void Paint(const std::function<void(display::Painter&)>& draw);
    void ApplyState(display::Painter& painter) const;
    void ChildResized(BView* child, float dx, float dy);
    void NoteFrameChange(BRect oldFrame);

    BRect frame;
    BPoint scroll;
    uint32 resizingMode;
    uint32 flags;
    bool hidden = false;
    // The hidden top view of a window or a bitmap.
    bool isRoot = false;
    BView* parent = nullptr;
    BWindow* window = nullptr;
    BBitmap* ownerBitmap = nullptr;
    std::vector<BView*> children;

    rgb_color highColor{0, 0, 0, 255};
    rgb_color lowColor{255, 255, 255, 255};
    rgb_color viewColor{255, 255, 255, 255};
    drawing_mode drawingMode = B_OP_COPY;
    source_alpha sourceAlpha = B_PIXEL_ALPHA;
    alpha_function alphaFunction = B_ALPHA_OVERLAY;
    float penSize = 1;
    BPoint pen;
    BFont font;
    uint32 eventMask = 0;
};
