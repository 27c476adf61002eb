// A one-line label that shows a web, FTP or e-mail link: drawn in a link
// colour and underlined, with a hand cursor and hover and press colours. A
// click opens the link with the preferred application, a secondary click
// offers a menu, and a drag leaves a bookmark or person file where it is
// dropped.
#pragma once

#include <memory>

#include <GraphicsDefs.h>
#include <List.h>
#include <MimeType.h>
#include <Point.h>
#include <Rect.h>
#include <String.h>
#include <StringView.h>

class BCursor;
class BMessage;
class BPopUpMenu;

// An extra attribute written into a dropped file.
struct URLAttribute
{
    BString attributeName;
    BString attributeValue;
};

class URLView : public BStringView
{
public:
    URLView(BRect frame, const char* name, const char* label, const char* url,
            uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
    ~URLView() override;

    void MessageReceived(BMessage* message) override;
    void AttachedToWindow() override;
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void WindowActivated(bool active) override;

    virtual void AddAttribute(const char* name, const char* value);
    virtual bool IsEnabled();
    virtual void SetColor(rgb_color color);
    virtual void SetColor(uint8 red, uint8 green, uint8 blue, uint8 alpha);
    virtual void SetClickColor(rgb_color color);
    virtual void SetClickColor(uint8 red, uint8 green, uint8 blue, uint8 alpha);
    virtual void SetDisabledColor(rgb_color color);
    virtual void SetDisabledColor(uint8 red, uint8 green, uint8 blue, uint8 alpha);
    virtual void SetDraggable(bool draggable);
    virtual void SetEnabled(bool enabled);
    virtual void SetHoverColor(rgb_color color);
    virtual void SetHoverColor(uint8 red, uint8 green, uint8 blue, uint8 alpha);
    virtual void SetHoverEnabled(bool hover);
    virtual void SetIconSize(icon_size iconSize);
    virtual void SetUnderlineThickness(int thickness);
    virtual void SetURL(const char* url);

    bool IsEmailLink();
    bool IsFTPLink();
    bool IsHTMLLink();
    // The target as it is meant: an e-mail link's bare address, else the
    // whole target.
    BString GetImportantURL();
    // The hit area of the link, starting at the view's left edge.
    BRect GetTextRect();
    // The area of the target's text, for the bookmark drag image.
    BRect GetURLRect();
    // Paints at once with the current high colour; needs the window lock.
    void Redraw();

    void LaunchURL();
    BPopUpMenu* CreatePopupMenu();
    void CopyToClipboard();
    void DoBookmarkDrag();
    void DoPersonDrag();
    void CreateBookmark(const BString* fullName, const BString* title);
    void CreatePerson(const BString* fullName, const BString* title);
    void WriteAttributes(int fd);

    // The link's state, for those who draw or test it.
    const char* URL() const { return url.String(); }
    bool IsSelected() const { return selected; }
    bool IsHovering() const { return hovering; }
    bool IsDragging() const { return dragging; }
    bool IsPopupRequested() const { return popupRequested; }
    bool IsDraggable() const { return draggable; }
    bool IsHoverEnabled() const { return hoverEnabled; }
    int32 IconSize() const { return iconSize; }
    int32 UnderlineThickness() const { return underlineThickness; }
    rgb_color Color() const { return color; }
    rgb_color ClickColor() const { return clickColor; }
    rgb_color HoverColor() const { return hoverColor; }
    rgb_color DisabledColor() const { return disabledColor; }
    BPoint DragOffset() const { return dragOffset; }
    int32 CountAttributes() const { return attributes.CountItems(); }
    const URLAttribute* AttributeAt(int32 index) const;

private:
    // The x where the label starts for the view's alignment.
    float LabelLeft();
    // The pressed buttons of the message being handled.
    int32 Buttons();
    // Sets the high colour and paints.
    void ShowColor(rgb_color shown);
    void StartDrag();
    void ShowLinkCursor();
    void ShowStandardCursor();
    // Writes a dropped file: its type and the two fixed attributes, then the
    // extra ones.
    void CreateFile(const BString* fullName, const char* fileType, const char* firstName,
                    const char* firstValue, const char* secondName, const char* secondValue);
    // The drag message common to both kinds of file.
    BMessage* DragMessageFor(const char* fileType, const char* description, const char* clipName,
                             bool withURL);
    void DoDrag(bool person);

    BString url;
    rgb_color color;
    rgb_color clickColor;
    rgb_color hoverColor;
    rgb_color disabledColor;
    bool enabled;
    bool hoverEnabled;
    bool draggable;
    int32 underlineThickness;
    int32 iconSize;
    bool selected;
    bool hovering;
    bool dragging;
    bool popupRequested;
    std::unique_ptr<BCursor> linkCursor;
    // The link cursor is up because the pointer is over this link.
    bool showsLinkCursor = false;
    BPoint dragOffset;
    BList attributes;
};

// The link cursor: a pointing hand with the fingertip at the top left.
extern const uint8 url_cursor[68];
