// BView: the view tree, geometry, drawing state and drawing calls.
#include <View.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <cairo.h>

#include <AccessEvents.h>
#include <Bitmap.h>
#include <FontFace.h>
#include <Message.h>
#include <Renderer.h>
#include <Window.h>

// Keeps a tree of rectangles that paint on the cairo surface of a window or a bitmap. AddChild and
// RemoveChild link views and, when the parent is in a window, pass that window through the subtree
// and run the attach or detach hooks. Drawing and invalidation both use SurfaceOffset and
// VisibleSurfaceRect to get from view coordinates to a clipped area of the surface. Drawing calls
// hand a lambda to Paint, which picks the surface, applies the drawing state and runs it. Moving,
// resizing, scrolling, showing and hiding draw nothing themselves; they mark areas dirty in the
// window.
BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BHandler(name), frame(frame), resizingMode(resizingMode), flags(flags), font(*be_plain_font)
{
}

BView::~BView()
{
    // Unlinking first keeps the parent from holding a dangling pointer. Derived parts are already
    // destroyed here, so this view's own detach hooks run as BView's empty ones.
    if (parent)
        RemoveSelf();
    for (BView* child : children) {
        // With its parent cleared, the child's destructor skips RemoveSelf, which would otherwise
        // erase from the vector this loop is walking.
        child->parent = nullptr;
        delete child;
    }
    children.clear();
}

void BView::AttachedToWindow() {}
void BView::AllAttached() {}
void BView::DetachedFromWindow() {}
void BView::AllDetached() {}
void BView::Draw(BRect) {}
void BView::MouseDown(BPoint) {}
void BView::MouseUp(BPoint) {}
void BView::MouseMoved(BPoint, uint32, const BMessage*) {}
void BView::KeyUp(const char*, int32) {}
void BView::WindowActivated(bool) {}
void BView::FrameMoved(BPoint) {}
void BView::FrameResized(float, float) {}

void BView::KeyDown(const char* bytes, int32 numBytes)
{
    if (!window || numBytes < 1 || bytes[0] != B_TAB)
        return;
    // Stays 0 when there is no current message or it has no modifiers field, so a plain Tab is
    // assumed and the focus moves forward.
    int32 modifiers = 0;
    if (BMessage* message = window->CurrentMessage())
        message->FindInt32("modifiers", &modifiers);
    window->Navigate(this, !(uint32(modifiers) & B_SHIFT_KEY));
}

void BView::MakeFocus(bool focus)
{
    if (!window)
        return;
    // Giving up the focus only counts for the view that holds it; another view's focus is left
    // alone.
    if (focus)
        window->SetFocus(this);
    else if (window->focus == this)
        window->SetFocus(nullptr);
}

bool BView::IsFocus() const
{
    return window && window->focus == this;
}

void BView::GetPreferredSize(float* width, float* height)
{
    if (width)
        *width = frame.Width();
    if (height)
        *height = frame.Height();
}

void BView::ResizeToPreferred()
{
    float width, height;
    GetPreferredSize(&width, &height);
    ResizeTo(width, height);
}

void BView::Show()
{
    if (!hidden)
        return;
    hidden = false;
    if (parent)
        parent->Invalidate(frame);
    if (window)
        vorn::access::Tell(vorn::access::Change::State, window, this);
}

void BView::Hide()
{
    if (hidden)
        return;
    if (parent)
        parent->Invalidate(frame);
    hidden = true;
    if (window && (window->focus == this))
        window->SetFocus(nullptr);
    if (window)
        vorn::access::Tell(vorn::access::Change::State, window, this);
}

// Walks up from this view and stops before lookingFrom, whose own hidden flag is not tested. If
// lookingFrom is null or not an ancestor, the walk goes on to the top of the tree.
bool BView::IsHidden(const BView* lookingFrom) const
{
    for (const BView* view = this; view && view != lookingFrom; view = view->parent) {
        if (view->hidden)
            return true;
    }
    return false;
}

bool BView::IsHidden() const
{
    // Adds the window's state to that of the tree. Paint asks only about the tree, so a view in a
    // hidden window still draws on the surface.
    return IsHidden(nullptr) || (window && window->IsHidden());
}

void BView::AddChild(BView* child, BView* before)
{
    if (!child || child->parent || child == this)
        return;
    auto position = std::find(children.begin(), children.end(), before);
    children.insert(position, child);
    child->parent = this;
    if (ownerBitmap)
        child->SetOwnerBitmap(ownerBitmap);
    if (window) {
        child->AttachTo(window);
        child->CallAttached();
        child->Invalidate();
        vorn::access::Tell(vorn::access::Change::Children, window, isRoot ? nullptr : this);
    }
}

bool BView::RemoveChild(BView* child)
{
    auto found = std::find(children.begin(), children.end(), child);
    if (!child || found == children.end())
        return false;
    if (window) {
        Invalidate(child->frame);
        child->CallDetached();
        child->DetachFrom();
    }
    if (ownerBitmap)
        child->SetOwnerBitmap(nullptr);
    children.erase(std::find(children.begin(), children.end(), child));
    child->parent = nullptr;
    if (window)
        vorn::access::Tell(vorn::access::Change::Children, window, isRoot ? nullptr : this);
    return true;
}

bool BView::RemoveSelf()
{
    return parent && parent->RemoveChild(this);
}

BView* BView::ChildAt(int32 index) const
{
    if (index < 0 || index >= int32(children.size()))
        return nullptr;
    return children[size_t(index)];
}

BView* BView::NextSibling() const
{
    if (!parent)
        return nullptr;
    auto& siblings = parent->children;
    auto found = std::find(siblings.begin(), siblings.end(), this);
    // The end() test has to come first, as found + 1 is not valid on end().
    return found == siblings.end() || found + 1 == siblings.end() ? nullptr : *(found + 1);
}

BView* BView::PreviousSibling() const
{
    if (!parent)
        return nullptr;
    auto& siblings = parent->children;
    auto found = std::find(siblings.begin(), siblings.end(), this);
    return found == siblings.begin() || found == siblings.end() ? nullptr : *(found - 1);
}

BView* BView::FindView(const char* name) const
{
    if (!name)
        return nullptr;
    // The root is skipped, so its name is never matched, but its children are still searched.
    if (!isRoot && strcmp(Name(), name) == 0)
        return const_cast<BView*>(this);
    for (BView* child : children) {
        if (BView* found = child->FindView(name))
            return found;
    }
    return nullptr;
}

void BView::AttachTo(BWindow* newWindow)
{
    window = newWindow;
    newWindow->AddHandler(this);
    // A view directly below the root passes unhandled messages to the window; deeper ones pass
    // them to their parent view.
    SetNextHandler(parent && !parent->isRoot ? static_cast<BHandler*>(parent) : newWindow);
    // Catches up on a mask that SetEventMask stored while the view had no window.
    if (eventMask & B_POINTER_EVENTS)
        newWindow->pointerListeners.push_back(this);
    for (BView* child : children)
        child->AttachTo(newWindow);
}

// Goes through the children first, so the views below are out of the window before this one.
// ViewDetached is called while the window pointer is still set.
void BView::DetachFrom()
{
    for (BView* child : children)
        child->DetachFrom();
    if (window) {
        window->ViewDetached(this);
        window->RemoveHandler(this);
    }
    SetNextHandler(nullptr);
    window = nullptr;
}

void BView::CallAttached()
{
    AttachedToWindow();
    // A hook may add or remove children; walk a copy.
    std::vector<BView*> copy = children;
    for (BView* child : copy)
        child->CallAttached();
    AllAttached();
}

void BView::CallDetached()
{
    // Runs from the top down, while AllDetached runs once the views below are done, the same
    // nesting as in CallAttached.
    DetachedFromWindow();
    std::vector<BView*> copy = children;
    for (BView* child : copy)
        child->CallDetached();
    AllDetached();
}

void BView::SetOwnerBitmap(BBitmap* bitmap)
{
    ownerBitmap = bitmap;
    for (BView* child : children)
        child->SetOwnerBitmap(bitmap);
}

BRect BView::Bounds() const
{
    // Scrolling moves the origin and leaves the size alone: a frame from (10, 20) to (109, 69)
    // with scroll (0, 30) gives bounds from (0, 30) to (99, 79).
    return BRect(scroll.x, scroll.y, scroll.x + frame.Width(), scroll.y + frame.Height());
}

void BView::NoteFrameChange(BRect oldFrame)
{
    if (parent && window) {
        // The old area needs repainting where the view has left it, the new one where it now lies.
        parent->Invalidate(oldFrame);
        parent->Invalidate(frame);
    }
}

void BView::MoveBy(float dx, float dy)
{
    // Without a real change neither the repaint nor the FrameMoved hook happens. ResizeBy keeps
    // the same rule.
    if (dx == 0 && dy == 0)
        return;
    BRect oldFrame = frame;
    frame.OffsetBy(dx, dy);
    NoteFrameChange(oldFrame);
    if (flags & B_FRAME_EVENTS)
        FrameMoved(frame.LeftTop());
}

void BView::MoveTo(BPoint where)
{
    MoveBy(where.x - frame.left, where.y - frame.top);
}

void BView::ResizeBy(float dx, float dy)
{
    if (dx == 0 && dy == 0)
        return;
    BRect oldFrame = frame;
    frame.right += dx;
    frame.bottom += dy;
    // Works on a copy because a child's FrameMoved or FrameResized hook may change the list. The
    // children are laid out before this view's own FrameResized runs.
    for (BView* child : std::vector<BView*>(children))
        ChildResized(child, dx, dy);
    NoteFrameChange(oldFrame);
    if (flags & B_FRAME_EVENTS)
        FrameResized(frame.Width(), frame.Height());
}

void BView::ResizeTo(float width, float height)
{
    ResizeBy(width - frame.Width(), height - frame.Height());
}

// Applies a child's resizing mode after this view grew by dx, dy.
void BView::ChildResized(BView* child, float dx, float dy)
{
    // With dx = 10, a child following left and right grows by 10, one following only right moves
    // by 10, a centred one moves by 5, and one following only left stays as it is. The vertical
    // axis works alike.
    uint32 mode = child->resizingMode;
    float moveX = 0, moveY = 0, growX = 0, growY = 0;
    uint32 horizontal = mode & (B_FOLLOW_LEFT | B_FOLLOW_RIGHT | B_FOLLOW_H_CENTER);
    if (horizontal == (B_FOLLOW_LEFT | B_FOLLOW_RIGHT))
        growX = dx;
    else if (horizontal == B_FOLLOW_RIGHT)
        moveX = dx;
    else if (horizontal & B_FOLLOW_H_CENTER)
        moveX = dx / 2;
    uint32 vertical = mode & (B_FOLLOW_TOP | B_FOLLOW_BOTTOM | B_FOLLOW_V_CENTER);
    if (vertical == (B_FOLLOW_TOP | B_FOLLOW_BOTTOM))
        growY = dy;
    else if (vertical == B_FOLLOW_BOTTOM)
        moveY = dy;
    else if (vertical & B_FOLLOW_V_CENTER)
        moveY = dy / 2;
    child->MoveBy(moveX, moveY);
    // Resizing the child applies the modes of its own children in turn, so the change travels down
    // the tree.
    child->ResizeBy(growX, growY);
}

void BView::ScrollBy(float dx, float dy)
{
    // Child frames are in scrolled coordinates, so the children shift on the surface too, without
    // a FrameMoved call.
    scroll += BPoint(dx, dy);
    Invalidate();
}

void BView::ScrollTo(BPoint where)
{
    ScrollBy(where.x - scroll.x, where.y - scroll.y);
}

BPoint BView::ConvertToParent(BPoint point) const
{
    // With frame.left = 10 and scroll.x = 30, the point x = 35 lands at 35 - 30 + 10 = 15 in the
    // parent. ConvertFromParent undoes this: 15 - 10 + 30 = 35.
    return BPoint(point.x - scroll.x + frame.left, point.y - scroll.y + frame.top);
}

BRect BView::ConvertToParent(BRect rect) const
{
    // The conversion is a pure shift, so where the origin lands gives the offset for the whole
    // rectangle.
    BPoint delta = ConvertToParent(BPoint(0, 0));
    return rect.OffsetByCopy(delta.x, delta.y);
}

BPoint BView::ConvertFromParent(BPoint point) const
{
    return BPoint(point.x - frame.left + scroll.x, point.y - frame.top + scroll.y);
}

BRect BView::ConvertFromParent(BRect rect) const
{
    BPoint delta = ConvertFromParent(BPoint(0, 0));
    return rect.OffsetByCopy(delta.x, delta.y);
}

BPoint BView::SurfaceOffset() const
{
    BPoint offset(0, 0);
    // Carries the origin up through each ancestor, the root included. Adding the result to a point
    // in view coordinates gives its place on the surface.
    for (const BView* view = this; view; view = view->parent)
        offset = view->ConvertToParent(offset);
    return offset;
}

BPoint BView::ConvertToScreen(BPoint point) const
{
    BPoint offset = SurfaceOffset();
    BPoint result(point.x + offset.x, point.y + offset.y);
    // Without a window the result stays in surface coordinates.
    if (window)
        result = window->ConvertToScreen(result);
    return result;
}

BRect BView::ConvertToScreen(BRect rect) const
{
    BPoint delta = ConvertToScreen(BPoint(0, 0));
    return rect.OffsetByCopy(delta.x, delta.y);
}

BPoint BView::ConvertFromScreen(BPoint point) const
{
    if (window)
        point = window->ConvertFromScreen(point);
    BPoint offset = SurfaceOffset();
    return BPoint(point.x - offset.x, point.y - offset.y);
}

BRect BView::ConvertFromScreen(BRect rect) const
{
    BPoint delta = ConvertFromScreen(BPoint(0, 0));
    return rect.OffsetByCopy(delta.x, delta.y);
}

BRect BView::VisibleSurfaceRect() const
{
    BRect rect = Bounds();
    const BView* view = this;
    // Cuts the rectangle to each ancestor's bounds on the way up. The result is not valid when
    // nothing is left, so callers test IsValid. Overlapping siblings are not taken out.
    for (; view->parent; view = view->parent)
        rect = view->ConvertToParent(rect) & view->parent->Bounds();
    return view->ConvertToParent(rect);
}

void BView::SetViewColor(rgb_color color)
{
    viewColor = color;
}

void BView::SetBlendingMode(source_alpha newSourceAlpha, alpha_function newFunction)
{
    sourceAlpha = newSourceAlpha;
    alphaFunction = newFunction;
}

void BView::GetBlendingMode(source_alpha* resultSource, alpha_function* resultFunction) const
{
    if (resultSource)
        *resultSource = sourceAlpha;
    if (resultFunction)
        *resultFunction = alphaFunction;
}

void BView::SetFont(const BFont* newFont, uint32 mask)
{
    if (!newFont)
        return;
    // Family and style take precedence: when the mask has them, the face bit is not looked at.
    if (mask & B_FONT_FAMILY_AND_STYLE)
        font.SetFamilyAndStyle(newFont->FamilyName(), newFont->StyleName());
    else if (mask & B_FONT_FACE)
        font.SetFace(newFont->Face());
    if (mask & B_FONT_SIZE)
        font.SetSize(newFont->Size());
}

void BView::GetFont(BFont* result) const
{
    if (result)
        *result = font;
}

void BView::SetFontSize(float size)
{
    font.SetSize(size);
}

void BView::GetFontHeight(font_height* height) const
{
    font.GetHeight(height);
}

float BView::StringWidth(const char* text) const
{
    return font.StringWidth(text);
}

float BView::StringWidth(const char* text, int32 length) const
{
    return font.StringWidth(text, length);
}

void BView::ApplyState(display::Painter& painter) const
{
    // Set again on each Paint, so a colour or mode changed between two drawing calls takes effect
    // on the second.
    painter.SetColors(highColor, lowColor);
    painter.SetDrawingMode(drawingMode, sourceAlpha, alphaFunction);
    painter.SetPenSize(penSize);
}

// The callback may not run at all, when there is no surface, the view is hidden or it is clipped
// away. Callers that need a result from it must allow for that, as DrawString does.
void BView::Paint(const std::function<void(display::Painter&)>& draw)
{
    cairo_surface_t* target = nullptr;
    if (ownerBitmap)
        target = ownerBitmap->surface;
    else if (window)
        target = window->surface;
    if (!target || IsHidden(nullptr))
        return;
    // While the window is painting this view, its painter is reused and NoteDrawn is not called.
    // Drawing at other times gets a painter of its own below.
    if (window && window->paintingView == this && window->painter) {
        ApplyState(*window->painter);
        draw(*window->painter);
        return;
    }
    BRect clip = VisibleSurfaceRect();
    if (!clip.IsValid())
        return;
    {
        // The inner scope ends the painter's life before the window is told about the drawn area.
        display::Painter painter(target, SurfaceOffset(), clip);
        ApplyState(painter);
        draw(painter);
    }
    if (window && !ownerBitmap)
        window->NoteDrawn(clip);
}

void BView::FillRect(BRect rect, pattern fill)
{
    Paint([&](display::Painter& p) { p.FillRect(rect, fill); });
}

void BView::StrokeRect(BRect rect, pattern fill)
{
    Paint([&](display::Painter& p) { p.StrokeRect(rect, fill); });
}

void BView::StrokeLine(BPoint to, pattern fill)
{
    StrokeLine(pen, to, fill);
}

void BView::StrokeLine(BPoint from, BPoint to, pattern fill)
{
    Paint([&](display::Painter& p) { p.StrokeLine(from, to, fill); });
    // The pen moves even if Paint drew nothing, so a chain of lines keeps its positions.
    pen = to;
}

void BView::FillTriangle(BPoint a, BPoint b, BPoint c, pattern fill)
{
    Paint([&](display::Painter& p) { p.FillTriangle(a, b, c, fill); });
}

void BView::DrawString(const char* text, const escapement_delta* delta)
{
    DrawString(text, text ? int32(strlen(text)) : 0, pen, delta);
}

void BView::DrawString(const char* text, BPoint where, const escapement_delta* delta)
{
    DrawString(text, text ? int32(strlen(text)) : 0, where, delta);
}

void BView::DrawString(const char* text, int32 length, BPoint where,
                       const escapement_delta* /*delta*/)
{
    if (!text)
        return;
    display::FontDescription face = vorn::FaceOf(font);
    float advance = 0;
    bool drawn = false;
    Paint([&](display::Painter& p) {
        advance = p.DrawString(face, text, length, where);
        drawn = true;
    });
    // Nothing was drawn, so the width is measured instead; the pen ends up past the text even for
    // a hidden view.
    if (!drawn)
        advance = font.StringWidth(text, length);
    // Text at (10, 20) with an advance of 42 leaves the pen at (52, 20), ready for the next string
    // on the same baseline.
    pen = BPoint(where.x + advance, where.y);
}

void BView::DrawBitmap(const BBitmap* bitmap)
{
    DrawBitmap(bitmap, pen);
}

void BView::DrawBitmap(const BBitmap* bitmap, BPoint where)
{
    if (!bitmap)
        return;
    BRect bounds = bitmap->Bounds();
    DrawBitmap(bitmap, bounds, bounds.OffsetToCopy(where.x, where.y));
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect destination)
{
    if (!bitmap)
        return;
    DrawBitmap(bitmap, bitmap->Bounds(), destination);
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination)
{
    if (!bitmap || !bitmap->IsValid())
        return;
    // With a constant alpha the bitmap's own alpha does not count.
    drawing_mode imageMode = drawingMode;
    if (drawingMode == B_OP_ALPHA && sourceAlpha == B_CONSTANT_ALPHA)
        imageMode = B_OP_COPY;
    BRect origin = bitmap->Bounds();
    // Source is given in the bitmap's coordinates, while the image starts at 0: with bounds
    // starting at x = 5, a source left of 8 becomes 3.
    source.OffsetBy(-origin.left, -origin.top);
    Paint([&](display::Painter& p) {
        // Made inside the callback, so no image is built when Paint returns early, and released
        // after each draw.
        cairo_surface_t* image =
            display::MakeImage(bitmap->Bits(), bitmap->BytesPerRow(), bitmap->ColorSpace(),
                               bitmap->Width(), bitmap->Height(), imageMode);
        p.DrawImage(image, source, destination);
        cairo_surface_destroy(image);
    });
}

void BView::Invalidate()
{
    Invalidate(Bounds());
}

void BView::Invalidate(BRect rect)
{
    // Only windows keep dirty areas; a view in a bitmap has to be drawn explicitly.
    if (!window || ownerBitmap)
        return;
    BPoint offset = SurfaceOffset();
    // Cut to the visible part, so an area scrolled or clipped out of sight adds nothing.
    BRect area = rect.OffsetByCopy(offset.x, offset.y) & VisibleSurfaceRect();
    if (area.IsValid())
        window->AddDirty(area);
}

void BView::Flush() const
{
    Sync();
}

void BView::Sync() const
{
    // Bitmap first, the same choice of target as in Paint.
    if (ownerBitmap)
        ownerBitmap->SurfaceToBits();
    else if (window)
        window->Present();
}

status_t BView::SetMouseEventMask(uint32 mask, uint32 /*options*/)
{
    if (!window)
        return B_ERROR;
    // A window has one capturing view, and the latest request wins. Clearing the mask releases the
    // capture only if this view holds it.
    if (mask & B_POINTER_EVENTS)
        window->mouseCapture = this;
    else if (window->mouseCapture == this)
        window->mouseCapture = nullptr;
    return B_OK;
}

status_t BView::SetEventMask(uint32 mask, uint32 /*options*/)
{
    eventMask = mask;
    if (!window)
        return B_OK;
    auto& listeners = window->pointerListeners;
    // Taking out the old entry first keeps the view in the list at most once, however often the
    // mask is set.
    listeners.erase(std::remove(listeners.begin(), listeners.end(), this), listeners.end());
    if (mask & B_POINTER_EVENTS)
        listeners.push_back(this);
    return B_OK;
}

void BView::GetMouse(BPoint* location, uint32* buttons, bool /*checkMessageQueue*/)
{
    BPoint where;
    uint32 held = 0;
    if (window) {
        // Position and buttons are copied under one lock so that they belong together; the
        // conversion below works on the copies.
        std::lock_guard guard(window->pointerLock);
        where = window->pointerWhere;
        held = window->pointerButtons;
    }
    BPoint offset = SurfaceOffset();
    if (location)
        *location = BPoint(where.x - offset.x, where.y - offset.y);
    if (buttons)
        *buttons = held;
}

void BView::MessageReceived(BMessage* message)
{
    BHandler::MessageReceived(message);
}
