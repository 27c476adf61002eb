// The package list in a window of the main window's size over a fixture
// tree: the frame arithmetic, the rows through the remote control's "list"
// command, the expander, and the selection and invocation messages.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <CLVContainerView.h>
#include <Json.h>
#include <RemoteControl.h>

#include "ManagerWindow.h"
#include "PackageList.h"
#include "PackageListItem.h"
#include "TestVolume.h"
#include "UiSupport.h"

namespace {

using display::JsonValue;
using vorn::test::CaptureStdout;

// Takes the place of the program's main window as the target of the list's messages. The two codes
// it knows are recorded in order of arrival and go no further; anything else reaches BWindow, so
// the window behaves normally otherwise.
class MainLikeWindow : public BWindow
{
public:
    MainLikeWindow()
        : BWindow(BRect(25, 50, 645, 568), "Vorn Package Manager", B_DOCUMENT_WINDOW, 0)
    {
    }
    void MessageReceived(BMessage* message) override
    {
        if (message->what == 'apls' || message->what == 'apli') {
            got.push_back(message->what);
            return;
        }
        BWindow::MessageReceived(message);
    }
    // Written by the window's own thread, so a test reads it with the window locked.
    std::vector<uint32> got;
};

TEST(PackageListWindow, ShowsTheTreeAndSendsItsMessages)
{
    vorn::test::TestVolume volume;
    const std::string root = "/boot/vorn/packages/";
    volume.WriteFile(root + "net/web/browser/1.0/info",
                     "PARSER_VERSION = 1.0\nPACKAGE_DISPLAY_NAME = Web Browser\n"
                     "PACKAGE_LICENSE = OPEN\nX86_BIN_URL = ftp://h/b.zip\n");
    volume.MakeDirectory(root + "net/web/browser/1.0/manifest");
    volume.WriteFile("/boot/vorn/registry/net/web/browser/1.0/BIN/install", "");

    auto* window = new MainLikeWindow();
    PackageList* list = nullptr;
    {
        CaptureStdout capture;
        ASSERT_EQ(vorn::InitPackageListInto(window, &list), B_OK);
    }
    window->Show();
    vorn::test::WaitIdle();
    int32 id = window->ScreenId();

    window->Lock();
    BView* background = window->ChildAt(window->CountChildren() - 1);
    EXPECT_EQ(background->Frame(), BRect(0, 25, 620, 518));
    EXPECT_EQ(list->Container()->ConvertToParent(list->Frame()), BRect(0, 25, 606, 484));
    EXPECT_EQ(list->CountColumns(), 7);
    BPoint triangle = window->ConvertFromScreen(list->ConvertToScreen(BPoint(10, 10)));
    window->Unlock();

    // Open the category, the sub-category and the application.
    for (int level = 0; level < 3; level++) {
        BPoint at(triangle.x + 20 * level, triangle.y + 20 * level);
        display::Automate().PressPointer(id, at, B_PRIMARY_MOUSE_BUTTON, 1, 0);
        display::Automate().ReleasePointer(id, at, 0);
        vorn::test::WaitIdle();
    }
    JsonValue answer;
    ASSERT_TRUE(JsonValue::Parse(
        display::HandleRequest(display::Get(), {"list", std::to_string(id)}), answer));
    EXPECT_EQ(answer["name"].AsString(), "Package List");
    ASSERT_EQ(answer["rows"].Size(), 4u);
    const char* names[] = {"net", "web", "Web Browser", "1.0"};
    for (size_t i = 0; i < 4; i++) {
        const JsonValue& row = answer["rows"][i];
        EXPECT_EQ(row["level"].AsInt(), int64(i));
        EXPECT_TRUE(row["shown"].AsBool());
        EXPECT_EQ(row["expanded"].AsBool(), i < 3);
        EXPECT_EQ(row["cells"].Size(), 7u);
        EXPECT_EQ(row["cells"][2].AsString(), names[i]);
    }
    EXPECT_EQ(answer["rows"][3]["cells"][3].AsString(), "installed");
    EXPECT_EQ(answer["rows"][3]["cells"][6].AsString(), "Open Source");
    EXPECT_EQ(answer["columns"][5]["label"].AsString(), "Documentation");

    // A double click on the version row: selection, then invocation.
    BPoint row(triangle.x + 150, triangle.y + 60);
    {
        CaptureStdout capture;
        display::Automate().PressPointer(id, row, B_PRIMARY_MOUSE_BUTTON, 1, 0);
        display::Automate().ReleasePointer(id, row, 0);
        display::Automate().PressPointer(id, row, B_PRIMARY_MOUSE_BUTTON, 2, 0);
        display::Automate().ReleasePointer(id, row, 0);
        vorn::test::WaitIdle();
    }
    window->Lock();
    EXPECT_EQ(window->got, (std::vector<uint32>{'apls', 'apli'}));
    EXPECT_EQ(list->FullListCurrentSelection(), 3);
    window->Unlock();

    std::string path = vorn::test::Shoot(window, "packagelist");
    vorn::test::Image image(path);
    EXPECT_TRUE(image.Valid());
    CaptureStdout capture;
    vorn::test::CloseWindow(window);
}

} // namespace
