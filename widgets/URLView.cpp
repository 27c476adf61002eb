// The link view: link kinds, geometry, drawing and the pointer, and what a
// link does: launching, its menu, the clipboard, and drags that leave
// bookmark and person files.
#include <URLView.h>

#include <cstring>
#include <mutex>

#include <Alert.h>
#include <AppDefs.h>
#include <Application.h>
#include <Bitmap.h>
#include <Clipboard.h>
#include <Cursor.h>
#include <Describers.h>
#include <Entry.h>
#include <File.h>
#include <Font.h>
#include <MenuItem.h>
#include <Message.h>
#include <MimeType.h>
#include <NodeInfo.h>
#include <Path.h>
#include <PopUpMenu.h>
#include <Roster.h>
#include <TypeConstants.h>
#include <Window.h>
#include <fs_attr.h>

const uint8 url_cursor[68] = {
    // 16 by 16 pixels, 1 bit per pixel, hot spot at row 1, column 2.
    16, 1, 1, 2,
    // Image.
    0x00, 0x00, 0x38, 0x00, 0x24, 0x00, 0x24, 0x00, 0x13, 0xE0, 0x12, 0x5C, 0x09, 0x2A, 0x08, 0x01,
    0x3C, 0x21, 0x4C, 0x71, 0x42, 0x71, 0x30, 0xF9, 0x0C, 0xF9, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00,
    // Mask.
    0x00, 0x00, 0x38, 0x00, 0x3C, 0x00, 0x3C, 0x00, 0x1F, 0xE0, 0x1F, 0xFC, 0x0F, 0xFE, 0x0F, 0xFF,
    0x3F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x3F, 0xFF, 0x0F, 0xFF, 0x03, 0xFE, 0x01, 0xF8, 0x00, 0x00};

namespace {

constexpr rgb_color kBlue = {0, 0, 255, 0};
constexpr rgb_color kRed = {255, 0, 0, 0};
constexpr rgb_color kDarkBlue = {0, 0, 120, 0};
constexpr rgb_color kGray = {100, 100, 100, 0};

constexpr const char* kEmailType = "text/x-email";
constexpr const char* kWebType = "text/html";
constexpr const char* kFTPType = "application/x-vnd.Be.URL.ftp";
constexpr const char* kBookmarkType = "application/x-vnd.Be-bookmark";
constexpr const char* kPersonType = "application/x-person";

// Moves farther than this from the press point start a drag.
constexpr float kDragThreshold = 10;

// The match is case-sensitive, and an empty or shorter text does not match.
bool BeginsWith(const BString& text, const char* prefix)
{
    return text.FindFirst(prefix) == 0;
}

} // namespace

URLView::URLView(BRect frame, const char* name, const char* label, const char* newURL,
                 uint32 resizingMode, uint32 flags)
    : BStringView(frame, name, label, resizingMode, flags), color(kBlue), clickColor(kRed),
      hoverColor(kDarkBlue), disabledColor(kGray), enabled(true), hoverEnabled(true),
      draggable(true), underlineThickness(1), iconSize(16), selected(false), hovering(false),
      dragging(false), popupRequested(false), attributes(14)
{
    SetURL(newURL);
    linkCursor = std::make_unique<BCursor>(url_cursor);
    selected = false;
    hovering = false;
    dragging = false;
    popupRequested = false;
    // To those who read the views, a link is a link, not a label.
    static std::once_flag registered;
    std::call_once(registered, [] {
        vorn::RegisterDescriber<URLView, BStringView>(
            {[](const URLView& view, vorn::ViewRecord& record) {
                record.role = vorn::ViewRole::Link;
                // Only a press on the text follows the link. The measuring
                // calls change nothing but are not const.
                auto& link = const_cast<URLView&>(view);
                record.clickArea = link.GetTextRect().OffsetByCopy(link.LabelLeft(), 0);
            }});
    });
}

URLView::~URLView()
{
    // The list holds bare pointers and frees nothing itself. The cast matters: deleting through
    // void* would not run the destructors of the strings inside.
    for (int32 i = 0; i < attributes.CountItems(); i++)
        delete static_cast<URLAttribute*>(attributes.ItemAt(i));
}

const URLAttribute* URLView::AttributeAt(int32 index) const
{
    // The view keeps ownership of the attribute. An index outside the list gives null.
    return static_cast<const URLAttribute*>(attributes.ItemAt(index));
}

// Setters and queries.

void URLView::AddAttribute(const char* name, const char* value)
{
    // The view owns the attribute until its destructor. Names are not checked for duplicates, and
    // WriteAttributes writes the attributes in the order they were added.
    auto* attribute = new URLAttribute;
    attribute->attributeName = name;
    attribute->attributeValue = value;
    attributes.AddItem(attribute);
}

bool URLView::IsEnabled()
{
    return enabled;
}

void URLView::SetColor(rgb_color newColor)
{
    // The colour is kept even when nothing can be drawn: a disabled view takes it up in
    // SetEnabled(true), a view without a window in AttachedToWindow.
    color = newColor;
    // Callers may be on another thread, so the window is locked around the drawing. Lock() fails
    // if the window is going away, and then the drawing is skipped.
    if (enabled && Window() && Window()->Lock()) {
        SetHighColor(newColor);
        Redraw();
        Window()->Unlock();
    }
}

void URLView::SetColor(uint8 red, uint8 green, uint8 blue, uint8 alpha)
{
    SetColor(rgb_color{red, green, blue, alpha});
}

void URLView::SetClickColor(rgb_color newColor)
{
    clickColor = newColor;
}

void URLView::SetClickColor(uint8 red, uint8 green, uint8 blue, uint8 alpha)
{
    SetClickColor(rgb_color{red, green, blue, alpha});
}

void URLView::SetDisabledColor(rgb_color newColor)
{
    disabledColor = newColor;
    // The high colour stays: a disabled view shows the new colour after the
    // next SetEnabled or AttachedToWindow.
    if (Window() && Window()->Lock()) {
        Redraw();
        Window()->Unlock();
    }
}

void URLView::SetDisabledColor(uint8 red, uint8 green, uint8 blue, uint8 alpha)
{
    SetDisabledColor(rgb_color{red, green, blue, alpha});
}

void URLView::SetDraggable(bool newDraggable)
{
    draggable = newDraggable;
}

void URLView::SetEnabled(bool newEnabled)
{
    bool changed = newEnabled != enabled;
    enabled = newEnabled;
    // The high colour is set even if the state stays the same, which is how a new disabled colour
    // takes effect; the redraw is asked for on a real change alone.
    if (Window() && Window()->Lock()) {
        SetHighColor(newEnabled ? color : disabledColor);
        if (changed)
            Invalidate();
        Window()->Unlock();
    }
}

void URLView::SetHoverColor(rgb_color newColor)
{
    hoverColor = newColor;
}

void URLView::SetHoverColor(uint8 red, uint8 green, uint8 blue, uint8 alpha)
{
    SetHoverColor(rgb_color{red, green, blue, alpha});
}

void URLView::SetHoverEnabled(bool hover)
{
    hoverEnabled = hover;
}

void URLView::SetIconSize(icon_size newSize)
{
    iconSize = newSize == B_MINI_ICON ? 16 : 32;
}

void URLView::SetUnderlineThickness(int thickness)
{
    underlineThickness = thickness;
}

// Stores the URL in the form the other methods expect: a@b becomes mailto:a@b. A URL of no known
// kind disables the link, but a known kind does not enable it.
void URLView::SetURL(const char* newURL)
{
    url = newURL;
    if (IsEmailLink() && !BeginsWith(url, "mailto:"))
        url.Prepend("mailto:");
    if (!IsEmailLink() && !IsFTPLink() && !IsHTMLLink())
        SetEnabled(false);
}

// Link kinds.

bool URLView::IsEmailLink()
{
    if (BeginsWith(url, "mailto:"))
        return true;
    if (IsHTMLLink() || IsFTPLink())
        return false;
    return url.FindFirst("@") >= 0;
}

bool URLView::IsFTPLink()
{
    return BeginsWith(url, "ftp://");
}

bool URLView::IsHTMLLink()
{
    return BeginsWith(url, "http://") || BeginsWith(url, "file://");
}

// Gives what a person would want to copy: the bare address for mail, the whole URL otherwise. The
// 7 is the length of "mailto:", which SetURL makes sure is there for mail links.
BString URLView::GetImportantURL()
{
    if (IsEmailLink())
        return BString(url.String() + 7);
    return url;
}

// Geometry and drawing.

BRect URLView::GetTextRect()
{
    // The result starts at x = 0 whatever the alignment. The pointer methods therefore subtract
    // LabelLeft() from a point before they test it against this rectangle.
    float height = Bounds().Height();
    font_height metrics;
    GetFontHeight(&metrics);
    float descent = metrics.descent;

    BFont font;
    GetFont(&font);
    const char* strings[1] = {Text()};
    escapement_delta deltas[1] = {{0, 0}};
    BRect boxes[1];
    font.GetBoundingBoxesForStrings(strings, 1, B_SCREEN_METRIC, deltas, boxes);
    // An invalid box, as an empty label may give, counts as zero in size instead of making the
    // rectangle negative.
    float boxWidth = boxes[0].IsValid() ? boxes[0].Width() : 0;
    float boxHeight = boxes[0].IsValid() ? boxes[0].Height() : 0;

    // One more row when the descent's fraction reaches a half.
    float odd = int32(2 * descent) != 2 * int32(descent) ? 1 : 0;
    // With height 20, descent 3.6, a box 10 high and thickness 1, odd is 1 (7 against 6), so the
    // rectangle runs from 3.4 to 16.4. With descent 3.4 odd is 0 (6 against 6).
    return BRect(0, height - descent - boxHeight - 2 - odd, boxWidth,
                 height - descent + underlineThickness - odd);
}

// Measures the URL itself, not the label, because a bookmark drag shows the URL. Height 20, ascent
// 9 and thickness 1 give rows 11 to 19.
BRect URLView::GetURLRect()
{
    float height = Bounds().Height();
    font_height metrics;
    GetFontHeight(&metrics);
    return BRect(0, height - (underlineThickness + metrics.ascent - 1), StringWidth(url.String()),
                 height - 1);
}

// Where the drawn label begins. For a width of 99 and a label of 40 it is 60 when right-aligned
// and 29.5 when centred; the 1 is added because a width in Bounds() is one less than the number of
// pixels. A label wider than the view can begin left of 0.
float URLView::LabelLeft()
{
    float width = Bounds().Width();
    float labelWidth = StringWidth(Text());
    switch (Alignment()) {
    case B_ALIGN_RIGHT:
        return width - labelWidth + 1;
    case B_ALIGN_CENTER:
        return (width - labelWidth) / 2;
    default:
        return 0;
    }
}

// Uses whatever high colour is set, so the states of the link (normal, hover, pressed, disabled)
// are shown by setting that colour first. A disabled link is drawn without its underline.
void URLView::Draw(BRect /*updateRect*/)
{
    float height = Bounds().Height();
    font_height metrics;
    GetFontHeight(&metrics);
    float descent = metrics.descent;
    float x0 = LabelLeft();
    float labelWidth = StringWidth(Text());

    if (IsEnabled()) {
        // Rectangles include their last row, hence the - 1: height 20, descent 3 and thickness 1
        // fill row 17 alone, just below the baseline at 16.
        FillRect(BRect(x0, height - descent, x0 + labelWidth - 2,
                       height - descent + underlineThickness - 1),
                 B_SOLID_HIGH);
    }
    MovePenTo(x0, height - descent - 1);
    DrawString(Text());
}

// Draws at once instead of waiting for an update, so the window must be locked: its own thread
// holds the lock in the pointer methods, and the setters take it themselves.
void URLView::Redraw()
{
    Draw(Bounds());
}

void URLView::AttachedToWindow()
{
    SetHighColor(IsEnabled() ? color : disabledColor);
    if (BView* parent = Parent()) {
        // Text edges are blended with the low colour, so both colours follow the parent to keep
        // the label from standing out as a box.
        SetLowColor(parent->ViewColor());
        SetViewColor(parent->ViewColor());
    }
}

// The pointer.

int32 URLView::Buttons()
{
    // Reads the buttons from the message being handled, so it is meant for calls from the pointer
    // hooks. Without a window, a message or the field the answer is 0, which callers take as no
    // button down.
    BMessage* message = Window() ? Window()->CurrentMessage() : nullptr;
    int32 buttons = 0;
    if (message)
        message->FindInt32("buttons", &buttons);
    return buttons;
}

void URLView::ShowColor(rgb_color shown)
{
    // The colour stays set after the drawing, so a later update of the window draws the link in
    // the same state.
    SetHighColor(shown);
    Redraw();
}

// The cursor belongs to the whole program, so the flag records that this view changed it. MouseUp,
// WindowActivated and LaunchURL read the flag to know whether to put the standard one back.
void URLView::ShowLinkCursor()
{
    if (be_app)
        be_app->SetCursor(linkCursor.get(), true);
    showsLinkCursor = true;
}

void URLView::ShowStandardCursor()
{
    if (be_app)
        be_app->SetCursor(B_HAND_CURSOR);
    showsLinkCursor = false;
}

void URLView::StartDrag()
{
    // Set before the drag is built, because dragging keeps MouseMoved from starting a second one
    // and MouseUp from launching the link.
    dragging = true;
    if (IsEmailLink())
        DoPersonDrag();
    else
        DoBookmarkDrag();
}

void URLView::MouseDown(BPoint where)
{
    if (!IsEnabled())
        return;
    int32 buttons = Buttons();
    // A label that is not left-aligned is hit and dragged where it is drawn.
    where.x -= LabelLeft();
    if (!GetTextRect().Contains(where))
        return;
    ShowColor(clickColor);
    selected = true;
    // Keeps pointer events coming until the button is released, even outside the view. Without it
    // the release could go elsewhere and selected would stay set.
    SetMouseEventMask(B_POINTER_EVENTS, 0);
    // Kept relative to the label's left edge, like where in MouseMoved, so the two can be compared
    // directly. DoDrag uses it to place the hot spot.
    dragOffset = where;
    if (buttons == B_SECONDARY_MOUSE_BUTTON)
        popupRequested = true;
}

void URLView::MouseMoved(BPoint where, uint32 transit, const BMessage* /*dragMessage*/)
{
    if (!IsEnabled() || !Window() || !Window()->IsActive())
        return;
    bool down = Buttons() != 0;
    where.x -= LabelLeft();
    // During a drag the pointer never counts as over the text, so neither the link cursor nor the
    // hover colour comes up.
    bool over = GetTextRect().Contains(where) && !dragging;

    switch (transit) {
    case B_ENTERED_VIEW:
        // The view may be larger than its text; entering beside the text changes nothing.
        if (!over)
            break;
        if (!down)
            ShowLinkCursor();
        if (selected) {
            ShowColor(clickColor);
        } else if (hoverEnabled && !down) {
            ShowColor(hoverColor);
            hovering = true;
        }
        break;

    case B_INSIDE_VIEW:
        if (over) {
            if (!down)
                ShowLinkCursor();
            if (selected && draggable) {
                // Each axis is compared alone and the limit itself is not enough: a move by (9, 9)
                // or (10, 0) is still a click, (11, 0) starts a drag.
                if (where.x - dragOffset.x > kDragThreshold ||
                    dragOffset.x - where.x > kDragThreshold ||
                    where.y - dragOffset.y > kDragThreshold ||
                    dragOffset.y - where.y > kDragThreshold) {
                    StartDrag();
                    ShowColor(color);
                }
            } else if (selected) {
                ShowColor(clickColor);
            } else if (hoverEnabled && !down) {
                ShowColor(hoverColor);
                hovering = true;
            }
        } else if (!dragging) {
            // The pointer has left the text but not the view. A pressed draggable link is dragged
            // at once here, however short the move.
            ShowStandardCursor();
            if (selected) {
                ShowColor(color);
                if (draggable)
                    StartDrag();
            } else if (hovering) {
                ShowColor(color);
                hovering = false;
            }
        }
        break;

    case B_EXITED_VIEW:
        // Leaving the view with the link pressed also starts a drag without regard to the
        // distance, so a quick move that skips the positions in between still works.
        if (selected && !dragging) {
            ShowStandardCursor();
            ShowColor(color);
            if (draggable)
                StartDrag();
        } else if (hovering && !down) {
            ShowStandardCursor();
            ShowColor(color);
            hovering = false;
        } else {
            ShowStandardCursor();
        }
        break;

    default:
        break;
    }
}

void URLView::MouseUp(BPoint where)
{
    if (!IsEnabled())
        return;
    where.x -= LabelLeft();
    bool inText = GetTextRect().Contains(where);

    // The menu opens on the release, and only if both press and release were on the text.
    if (popupRequested && inText) {
        BPopUpMenu* popup = CreatePopupMenu();
        // where was shifted to the label's left edge, so the shift is undone before the conversion
        // to screen coordinates.
        BPoint point = ConvertToScreen(BPoint(where.x + LabelLeft(), where.y - 6));
        // The menu takes the activation while this window waits for it.
        if (showsLinkCursor)
            ShowStandardCursor();
        // The third true-or-false argument makes Go wait, so the chosen item is returned here, or
        // null if the menu was dismissed. The items carry no message, so the choice is recognized
        // by its label.
        BMenuItem* chosen = popup->Go(point, false, true, false);
        if (chosen) {
            const char* label = chosen->Label();
            // These words come from the labels built in CreatePopupMenu, so a change there must be
            // made here too. They are tested before "Copy", so an application whose name contains
            // that word is still launched.
            if (strstr(label, "Open") || strstr(label, "Send") || strstr(label, "Connect"))
                LaunchURL();
            else if (strstr(label, "Copy"))
                CopyToClipboard();
        } else {
            ShowColor(color);
        }
        // chosen and its label belong to the menu, so they are used before this point.
        delete popup;
    }

    // A click launches if it began and ended on the text, without becoming a drag or opening the
    // menu.
    if (selected && inText && !dragging && !popupRequested)
        LaunchURL();

    selected = false;
    dragging = false;
    popupRequested = false;

    if (inText && hoverEnabled)
        SetHighColor(hoverColor);
    else if (!hovering)
        SetHighColor(color);
    Redraw();
}

void URLView::WindowActivated(bool active)
{
    // An inactive window does not follow the pointer: the link cursor, which
    // is the whole program's, goes back to the standard one.
    if (!active && showsLinkCursor)
        ShowStandardCursor();
    if (!active && IsEnabled()) {
        SetHighColor(color);
        Redraw();
    }
}

// What a link does.

void URLView::LaunchURL()
{
    const char* type;
    const char* title;
    const char* text;
    if (IsEmailLink()) {
        type = kEmailType;
        title = "E-mail Warning";
        text = "There is no e-mail program on your machine that is configured as the default "
               "program to send e-mail.";
    } else if (IsHTMLLink()) {
        type = kWebType;
        title = "Web Browser Warning";
        text = "There is no web browser on your machine that is configured as the default "
               "program to view web pages.";
    } else if (IsFTPLink()) {
        type = kFTPType;
        title = "FTP Warning";
        text = "There is no FTP client on your machine that is configured as the default "
               "program to connect to an FTP server.";
    } else {
        return;
    }

    // The argument array needs a writable pointer, which LockBuffer gives. The string must not be
    // used otherwise until UnlockBuffer.
    char* argv[1] = {url.LockBuffer(0)};
    status_t result = be_roster->Launch(type, 1, argv, nullptr);
    url.UnlockBuffer();
    // An application that is already running counts as a success, not as a missing one.
    if (result != B_OK && result != B_ALREADY_RUNNING) {
        // The alert takes the activation while this window waits for it and
        // cannot hear that: the link goes idle now, on the screen too.
        if (showsLinkCursor)
            ShowStandardCursor();
        if (Window()) {
            ShowColor(color);
            Flush();
        }
        // Go() without an invoker waits for the answer, and the alert then deletes itself.
        BAlert* alert =
            new BAlert(title, text, "Ok", nullptr, nullptr, B_WIDTH_AS_USUAL, B_WARNING_ALERT);
        alert->Go();
    }
}

BPopUpMenu* URLView::CreatePopupMenu()
{
    BPopUpMenu* popup = new BPopUpMenu("URLView Popup", false, false, B_ITEMS_IN_COLUMN);
    popup->SetAsyncAutoDestruct(true);

    const char* type;
    const char* itemText;
    if (IsEmailLink()) {
        type = kEmailType;
        itemText = "Send e-mail to this address using ";
    } else if (IsFTPLink()) {
        type = kFTPType;
        itemText = "Connect to this server using ";
    } else {
        type = kWebType;
        itemText = "Open this link using ";
    }

    entry_ref app;
    // With no application for the type the launching item is left out, and the menu offers copying
    // alone.
    if (be_roster->FindApp(type, &app) == B_OK) {
        // A desktop entry's file name is an id; the menu shows the name
        // the entry gives its application.
        BString label(itemText);
        label += vorn::ApplicationName(app).c_str();
        popup->AddItem(new BMenuItem(label.String(), nullptr));
    }
    popup->AddItem(new BMenuItem("Copy this link to the clipboard", nullptr));
    return popup;
}

void URLView::CopyToClipboard()
{
    BClipboard clipboard("system");
    BString address = GetImportantURL();
    // The clipboard is shared by all programs: Clear, the new data and Commit have to happen under
    // one lock. If it cannot be had, the old contents stay.
    if (!clipboard.Lock())
        return;
    clipboard.Clear();
    if (BMessage* data = clipboard.Data()) {
        // The length includes the terminating null.
        data->AddData("text/plain", B_MIME_TYPE, address.String(), address.Length() + 1);
        clipboard.Commit();
    }
    clipboard.Unlock();
}

// Dragging out.

BMessage* URLView::DragMessageFor(const char* fileType, const char* description,
                                  const char* clipName, bool withURL)
{
    // Offers a file of the given type instead of sending one: the target picks a place and answers
    // with B_COPY_TARGET, which MessageReceived handles. Plain text is added for targets that take
    // text. The caller deletes the message.
    BMessage* message = new BMessage(B_MIME_DATA);
    message->AddInt32("be:actions", B_COPY_TARGET);
    message->AddString("be:types", B_FILE_MIME_TYPE);
    message->AddString("be:filetypes", fileType);
    message->AddString("be:type_descriptions", description);
    message->AddString("be:clip_name", clipName);
    if (withURL)
        message->AddString("be:url", url.String());
    BString text = GetImportantURL();
    message->AddData("text/plain", B_MIME_TYPE, text.String(), text.Length() + 1);
    return message;
}

void URLView::DoBookmarkDrag()
{
    DoDrag(false);
}

void URLView::DoPersonDrag()
{
    DoDrag(true);
}

void URLView::DoDrag(bool person)
{
    // Builds the message, then a half-transparent picture of icon and text, and hands both to
    // DragMessage. A person drag shows the label, a bookmark drag the underlined URL.
    float size = float(iconSize);
    float thickness = float(underlineThickness);
    font_height metrics;
    GetFontHeight(&metrics);
    float descent = metrics.descent;

    BMessage* message =
        person ? DragMessageFor(kPersonType, "person", Text(), false)
               : DragMessageFor(kBookmarkType, "bookmark", "Vorn Download Bookmark", true);

    BBitmap* icon = new BBitmap(BRect(0, 0, size - 1, size - 1), B_CMAP8);
    BMimeType mime(person ? kPersonType : kBookmarkType);
    mime.GetIcon(icon, iconSize == 16 ? B_MINI_ICON : B_LARGE_ICON);

    BRect rect = person ? GetTextRect() : GetURLRect();
    rect.right += size + 4;
    // Makes room for an icon taller than the text. Size 16 and height 10 give a pad of 3 + 1 = 4
    // on both sides, so the height becomes 18.
    if (size > rect.Height()) {
        float pad = float(int32((size - rect.Height()) / 2)) + 1;
        rect.top -= pad;
        rect.bottom += pad;
    }
    rect.OffsetTo(0, 0);

    BBitmap* image = new BBitmap(rect, B_RGBA32, true);
    BView* view = new BView(rect, "Drag View", 0, 0);
    image->AddChild(view);
    // Views in a bitmap can be drawn to only while it is locked. If that fails, the drag goes on
    // with a picture that was not drawn.
    if (image->Lock()) {
        // The ground is made transparent first, so that only icon and text show under the pointer.
        view->SetHighColor(B_TRANSPARENT_COLOR);
        view->FillRect(view->Frame());

        // For a bottom of 18, thickness 1 and descent 3, middle is 9 and the baseline 13; a
        // 16-pixel icon starts at row 1.
        float middle = float(int32(rect.bottom / 2));
        float baseline = middle + float(int32(thickness + descent));

        view->SetDrawingMode(B_OP_ALPHA);
        if (person)
            view->SetHighColor(0, 0, 0, 128);
        else
            view->SetHighColor(color.red, color.green, color.blue, 128);
        view->SetBlendingMode(B_CONSTANT_ALPHA, B_ALPHA_COMPOSITE);

        view->DrawBitmap(icon, BPoint(0, middle - float(int32(size) / 2)));

        BFont font;
        GetFont(&font);
        view->SetFont(&font, B_FONT_ALL);
        view->DrawString(person ? Text() : url.String(), BPoint(size + 4, baseline));
        if (!person) {
            view->FillRect(BRect(size + 4, baseline + 1, size + 4 + StringWidth(url.String()),
                                 baseline + thickness));
        }
        // Waits until the drawing is done, so the icon can be deleted and the picture used.
        view->Sync();
        image->Unlock();
    }
    delete icon;

    // The press point's place along the label is the same place along the
    // whole image, icon included.
    float textWidth = GetTextRect().Width();
    BPoint hotSpot;
    // A press at 40 on a label 80 wide lands at 60 in a picture whose right edge is 120. A label
    // without width gives 0 instead of a division by zero.
    hotSpot.x = textWidth > 0 ? dragOffset.x / textWidth * rect.right : 0;
    dragOffset.x = hotSpot.x;
    hotSpot.y = person ? (rect.Height() + thickness) / 2 + 2 : rect.Height() / 2 + 2;

    // The picture passes to the system with this call, while the message stays the caller's and is
    // deleted here. Replies go to this view.
    DragMessage(message, image, B_OP_ALPHA, hotSpot, this);
    delete message;
    dragging = true;
}

void URLView::MessageReceived(BMessage* message)
{
    if (message->what == VORN_DROP_FAILED) {
        // The desktop could not take the dropped link: the person sees why.
        const char* why = nullptr;
        message->FindString("error", &why);
        BString text("The link could not be saved there: ");
        text += why ? why : "the folder did not take it";
        BAlert* alert = new BAlert("Link not saved", text.String(), "Ok", nullptr, nullptr,
                                   B_WIDTH_AS_USUAL, B_WARNING_ALERT);
        alert->Go();
        return;
    }
    if (message->what != B_COPY_TARGET)
        return;
    entry_ref directory;
    const char* name = nullptr;
    // A reply that does not say where the file is cannot be completed.
    if (message->FindRef("directory", &directory) != B_OK ||
        message->FindString("name", &name) != B_OK || !name || !name[0])
        return;
    BPath path(&directory);
    if (path.InitCheck() != B_OK)
        return;
    BString fullName(path.Path());
    fullName += "/";
    fullName += name;
    BString title(Text());
    if (IsEmailLink())
        CreatePerson(&fullName, &title);
    else
        CreateBookmark(&fullName, &title);
}

void URLView::CreateBookmark(const BString* fullName, const BString* title)
{
    CreateFile(fullName, kBookmarkType, "META:title", title->String(), "META:url", url.String());
}

void URLView::CreatePerson(const BString* fullName, const BString* title)
{
    // A person file gets the address without "mailto:", a bookmark the whole URL.
    BString address = GetImportantURL();
    CreateFile(fullName, kPersonType, "META:name", title->String(), "META:email", address.String());
}

void URLView::CreateFile(const BString* fullName, const char* fileType, const char* firstName,
                         const char* firstValue, const char* secondName, const char* secondValue)
{
    // The drop target has created the file; it is only opened here.
    {
        // The inner block closes this file before it is opened again for the attributes.
        BFile file(fullName->String(), B_WRITE_ONLY);
        BNodeInfo info(&file);
        info.SetType(fileType);
    }

    // Nothing is read from the directory: opening it shows that the file's attributes can be
    // reached, and without that no attribute is written.
    attr_dir* attributeDir = fs_open_attr_dir(fullName->String());
    if (!attributeDir)
        return;
    BFile file(fullName->String(), B_WRITE_ONLY);
    int fd = file.Descriptor();
    if (fd >= 0) {
        // The lengths count the terminating null, so readers get complete C strings.
        fs_write_attr(fd, firstName, B_STRING_TYPE, 0, firstValue, strlen(firstValue) + 1);
        fs_write_attr(fd, secondName, B_STRING_TYPE, 0, secondValue, strlen(secondValue) + 1);
        WriteAttributes(fd);
    }
    file.Unset();
    fs_close_attr_dir(attributeDir);
}

// Adds the attributes given to AddAttribute, after the title and the address. The descriptor stays
// the caller's, and one failed write does not stop the rest.
void URLView::WriteAttributes(int fd)
{
    for (int32 i = 0; i < attributes.CountItems(); i++) {
        auto* attribute = static_cast<URLAttribute*>(attributes.ItemAt(i));
        fs_write_attr(fd, attribute->attributeName.String(), B_STRING_TYPE, 0,
                      attribute->attributeValue.String(), attribute->attributeValue.Length() + 1);
    }
}
