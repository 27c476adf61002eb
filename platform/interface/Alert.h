// A small window that tells the user something and waits for one of up to
// three buttons: an icon strip on the left, the text wrapped beside it and
// the buttons at the bottom right, the last one the default (Enter).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <Window.h>

class BButton;

enum alert_type : uint32
{
    B_EMPTY_ALERT = 0,
    B_INFO_ALERT = 1,
    B_IDEA_ALERT = 2,
    B_WARNING_ALERT = 3,
    B_STOP_ALERT = 4,
};

enum button_width : uint32
{
    // Every button at least as wide as usual, wider for a long label.
    B_WIDTH_AS_USUAL = 0,
    // Every button as wide as the widest label needs.
    B_WIDTH_FROM_WIDEST = 1,
    // Every button as wide as its own label needs.
    B_WIDTH_FROM_LABEL = 2,
};

class BAlert : public BWindow
{
public:
    BAlert(const char* title, const char* text, const char* button0, const char* button1 = nullptr,
           const char* button2 = nullptr, button_width width = B_WIDTH_AS_USUAL,
           alert_type type = B_WARNING_ALERT);
    ~BAlert() override;

    // Shows the alert and blocks the calling thread until a button is
    // chosen; returns the button's index, or -1 when the alert was closed
    // some other way. The alert runs on its own thread meanwhile and is
    // deleted before Go returns. Call it from another thread than the
    // alert's.
    int32 Go();

    // A key that chooses the button, besides a click and Enter for the
    // last one.
    void SetShortcut(int32 index, char key);
    char Shortcut(int32 index) const;
    int32 CountButtons() const { return int32(buttons.size()); }
    const char* Text() const { return text.c_str(); }
    alert_type Type() const { return type; }

    bool QuitRequested() override;
    void MessageReceived(BMessage* message) override;
    void DispatchMessage(BMessage* message, BHandler* target) override;

private:
    class AlertView;

    void Choose(int32 index);
    bool HandleKey(const char* bytes);
    // Lays out the text and the buttons and sizes the window to them.
    void Layout(button_width width);

    std::string text;
    alert_type type;
    AlertView* view = nullptr;
    std::vector<BButton*> buttons;
    std::vector<char> shortcuts;
    std::shared_ptr<struct AlertState> state;
};
