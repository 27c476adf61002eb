// The remote control's request handling on any request line: SplitRequest
// and then HandleRequest against a display that holds two windows and does
// nothing. Quoting the words again must give the same words back, and every
// answer must be one JSON object, as the clients read it.
#include <memory>
#include <string>
#include <vector>

#include <Automation.h>
#include <Display.h>
#include <Json.h>
#include <RemoteControl.h>
#include <WindowModel.h>

#include "FuzzSupport.h"

using fuzz::Check;

namespace {

class QuietClient : public display::WindowClient, public display::AutomatedWindow
{
public:
    void DisplayPointer(const display::PointerEvent&) override {}
    void DisplayKey(const display::KeyEvent&) override {}
    void DisplayActivated(bool) override {}
    void DisplayCloseRequested() override {}
    bool DisplayBusy() override { return false; }
    std::optional<std::string> DisplayDescribeViews(bigtime_t) override
    {
        return std::string("[{\"class\": \"BView\", \"name\": \"top\"}]");
    }
    std::optional<std::string> DisplayDescribeMenus(bigtime_t) override
    {
        return std::string("[]");
    }
    status_t DisplayInvokeMenu(const std::string& menu, const std::string&, bigtime_t) override
    {
        // One menu name succeeds and every other fails, so a request can reach both the success
        // and the error outcome.
        return menu == "File" ? B_OK : B_NAME_NOT_FOUND;
    }
};

// Window 1 is shown, window 2 hidden, kept by a window model as every
// screen keeps them; nothing is shown, and the whole screen is never
// photographed.
class QuietDisplay : public display::Display
{
public:
    QuietDisplay()
    {
        model.AddWindow(&client, BRect(10, 10, 200, 100), "Main \xff window");
        model.Show(1);
        model.Activate(1, true);
        model.AddWindow(&client, BRect(0, 0, 50, 50), "Hidden");
    }
    const char* Name() const override { return "quiet"; }
    BRect ScreenFrame() const override { return model.ScreenFrame(); }
    int32 AddWindow(display::WindowClient*, BRect, const std::string&) override { return 0; }
    void RemoveWindow(int32) override {}
    void SetFrame(int32, BRect) override {}
    void SetTitle(int32, const std::string&) override {}
    void Show(int32) override {}
    void Hide(int32) override {}
    void Activate(int32, bool) override {}
    void Present(int32, cairo_surface_t*, BRect) override {}
    void SetCursor(std::shared_ptr<const display::CursorImage>) override {}
    void Beep() override {}
    status_t SetClipboard(const std::string&) override { return B_OK; }
    std::string Clipboard() const override { return {}; }
    status_t ScreenshotScreen(const std::string&) override { return B_ERROR; }
    display::WindowModel& Model() override { return model; }

private:
    QuietClient client;
    display::WindowModel model{640, 480};
};

// Puts a word in double quotes with a backslash before each quote and backslash; other bytes, zero
// bytes included, pass unchanged. The word a"b becomes "a\"b", and an empty word becomes "", which
// keeps it from vanishing between its neighbours.
std::string Quote(const std::string& word)
{
    std::string quoted = "\"";
    for (char c : word) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A screen of its own for each input, so that no input's pointer or
    // activation reaches the next one.
    QuietDisplay screen;
    std::string line(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> words;
    if (!display::SplitRequest(line, words))
        return 0;

    std::string again;
    for (const std::string& word : words)
        again += (again.empty() ? "" : " ") + Quote(word);
    std::vector<std::string> reread;
    Check(display::SplitRequest(again, reread), "quoted words do not split");
    Check(reread == words, "quoted words split differently");

    // A window's picture is written nowhere.
    if (words.size() == 3 && words[0] == "screenshot")
        words[2] = "/dev/null";
    std::string answer = display::HandleRequest(screen, words);
    display::JsonValue value;
    Check(display::JsonValue::Parse(answer, value), "the answer is not JSON");
    Check(value.GetType() == display::JsonValue::Type::Object, "the answer is not an object");
    return 0;
}
