// The package window in process: built from a version row on a boot volume
// whose Terminal records its arguments and plays the script's part, so that
// each outcome of a component action can be set up and watched.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <Automation.h>
#include <Button.h>
#include <CheckBox.h>
#include <Display.h>
#include <Messenger.h>
#include <OS.h>
#include <StringView.h>
#include <TextView.h>

#include "ManagerApp.h"
#include "ManagerWindow.h"
#include "Package.h"
#include "PackageList.h"
#include "PackageListItem.h"
#include "PackageWindow.h"
#include "Prefs.h"
#include "TestVolume.h"
#include "UiSupport.h"

using vorn::test::CaptureStdout;
using vorn::test::TestVolume;

namespace {

using Args = std::vector<std::string>;

const std::string kRegistry = "/boot/vorn/registry/cat/sub/app/1.0";

// The main window, counting the rebuild requests it gets.
class CountingManagerWindow : public ManagerWindow
{
public:
    explicit CountingManagerWindow(const Prefs& prefs)
        : ManagerWindow(BRect(25, 50, 645, 568), "Vorn Package Manager", prefs, {})
    {
    }
    void MessageReceived(BMessage* message) override
    {
        if (message->what == 'arpl') {
            rebuilds++;
            return;
        }
        ManagerWindow::MessageReceived(message);
    }
    std::atomic<int> rebuilds{0};
};

class PackageWindowActions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        quiet = std::make_unique<CaptureStdout>();
        app = new ManagerApp();
        ASSERT_EQ(app->InitPrefs(), B_OK);
        appThread = std::thread([this] { app->Run(); });
        main = new CountingManagerWindow(*app->prefs);
        app->managerWindow = main;
        app->managerWindowMessenger = BMessenger(main);
        main->Show();

        // The Terminal: records its arguments (a line each, then "--"),
        // creates the /boot paths listed in "touch", removes those listed in
        // "rm", waits for "release" (ten seconds at most) while "hold"
        // exists, and exits with the number in "status".
        const std::string root = volume.Root();
        volume.WriteFile(
            "/boot/beos/apps/Terminal",
            "#!/bin/sh\nR='" + root +
                "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$R/args\"\n"
                "echo -- >> \"$R/args\"\n"
                "if [ -f \"$R/touch\" ]; then while read -r f; do\n"
                "  mkdir -p \"$(dirname \"$R${f#/boot}\")\"; : > \"$R${f#/boot}\"\n"
                "done < \"$R/touch\"; fi\n"
                "if [ -f \"$R/rm\" ]; then while read -r f; do rm -f \"$R${f#/boot}\"; "
                "done < \"$R/rm\"; fi\n"
                "if [ -f \"$R/hold\" ]; then : > \"$R/started\"; i=0\n"
                "  while [ ! -f \"$R/release\" ] && [ $i -lt 200 ]; do sleep 0.05; "
                "i=$((i+1)); done; fi\n"
                "[ -f \"$R/status\" ] && exit \"$(cat \"$R/status\")\"\nexit 0\n");
        chmod(volume.Host("/boot/beos/apps/Terminal").c_str(), 0755);
    }

    void TearDown() override
    {
        if (window)
            vorn::test::CloseWindow(window);
        if (main)
            vorn::test::CloseWindow(main);
        vorn::test::WaitIdle();
        app->Quit();
        appThread.join();
        delete app;
    }

    // Writes the version's description file and opens its window as the
    // main window does, from a version row of the list.
    void Open(const std::string& info, const char* category = "cat")
    {
        std::string directory = std::string("/boot/vorn/packages/") + category + "/sub/app/1.0";
        volume.WriteFile(directory + "/info", "PARSER_VERSION = 1.0\nPACKAGE_DISPLAY_NAME = "
                                              "App\nPACKAGE_VERSION = 1.0\n" +
                                                  info);
        row = std::make_unique<PackageListItem>(3, false, false, nullptr, "1.0", category, "sub",
                                                "app", "1.0", "", "", "", "", 1, 0, 0, 0);
        window = new PackageWindow(BRect(75, 100, 700, 575), "Vorn Package: App 1.0", row.get(),
                                   *app->prefs);
        window->SetListWindow(BMessenger(main));
        ASSERT_EQ(window->Init(), B_OK);
        window->Show();
        vorn::test::WaitIdle();
    }

    // Posts a component or location code and waits for its handling.
    void Post(uint32 what)
    {
        ASSERT_EQ(window->PostMessage(what), B_OK);
        vorn::test::WaitIdle();
    }

    // The argument vectors the Terminal was started with, in order.
    std::vector<Args> Launches()
    {
        std::vector<Args> launches(1);
        std::ifstream in(volume.Host("/boot/args"));
        std::string line;
        while (std::getline(in, line)) {
            if (line == "--")
                launches.emplace_back();
            else
                launches.back().push_back(line);
        }
        launches.pop_back();
        return launches;
    }

    // "label on|off" of a button, or the text of a string view.
    std::string Button(const char* name)
    {
        auto button = static_cast<BButton*>(window->FindView(name));
        return std::string(button->Label()) + (button->IsEnabled() ? " on" : " off");
    }
    std::string Text(const char* name)
    {
        return static_cast<BStringView*>(window->FindView(name))->Text();
    }

    bool Shown()
    {
        for (const display::WindowInfo& info : display::Automate().Windows()) {
            if (info.id == window->ScreenId())
                return info.shown;
        }
        return false;
    }

    TestVolume volume;
    std::unique_ptr<CaptureStdout> quiet;
    ManagerApp* app = nullptr;
    std::thread appThread;
    CountingManagerWindow* main = nullptr;
    std::unique_ptr<PackageListItem> row;
    PackageWindow* window = nullptr;
};

Args Command(const char* script, const char* component, const char* area)
{
    return {"-t",
            std::string(script[0] == 'i' ? "Vorn Manager Install: " : "Vorn Manager Remove: ") +
                "App 1.0",
            "/boot/beos/bin/perl",
            std::string("/boot/vorn/scripts/") + script,
            "X86",
            component,
            "cat",
            "sub",
            "app",
            "1.0",
            area,
            "STAYOPEN",
            "NO"};
}

TEST_F(PackageWindowActions, AComponentCodeRunsItsSessionWhateverTheButtonShows)
{
    // The binary is installed without a revert archive, the source has
    // nothing to install from: both buttons are disabled.
    volume.WriteFile(kRegistry + "/BIN/install", "");
    Open("");
    ASSERT_EQ(Button("InstallBin"), "Remove Binary off");
    ASSERT_EQ(Button("InstallSrc"), "Source off");

    // The scripts do their work: the binary's marker goes, the source's
    // comes.
    volume.WriteFile("/boot/rm", kRegistry + "/BIN/install\n");
    Post('bib_');
    volume.Remove("/boot/rm");
    volume.WriteFile("/boot/touch", kRegistry + "/SRC/install\n");
    Post('bis_');

    EXPECT_EQ(Launches(), (std::vector<Args>{Command("remove.pl", "BIN", "USER"),
                                             Command("install.pl", "SRC", "USER")}));
    EXPECT_EQ(Button("InstallBin"), "Binary off");
    EXPECT_EQ(Text("BinInstalled"), "");
    EXPECT_EQ(Button("InstallSrc"), "Remove Source off");
    EXPECT_EQ(Text("SrcInstalled"), "installed");
    EXPECT_EQ(main->rebuilds.load(), 2);
}

// A package window opened from the list runs on its own once shown: the
// main window reaches it through the messenger it was opened with, which
// delivers while the window is open and goes nowhere once it has closed.
TEST_F(PackageWindowActions, TheOpenedWindowIsReachedThroughItsMessenger)
{
    volume.WriteFile("/boot/vorn/packages/cat/sub/app/1.0/info",
                     "PARSER_VERSION = 1.0\nPACKAGE_DISPLAY_NAME = App\nPACKAGE_VERSION = 1.0\n"
                     "X86_BIN_URL = http://example.com/b.zip\n");
    BMessenger opened;
    ASSERT_TRUE(main->Lock());
    ASSERT_EQ(main->InitPackageList(), B_OK);
    PackageList* list = main->packageList;
    for (int32 i = 0; i < 3; i++)
        list->Expand(list->FullListItemAt(i));
    list->Select(3);
    window = main->DoPackageWindow(&opened);
    main->Unlock();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->Title(), "Vorn Package: App 1.0");

    volume.WriteFile("/boot/touch", kRegistry + "/BIN/install\n");
    EXPECT_EQ(opened.SendMessage('bib_'), B_OK);
    vorn::test::WaitIdle();
    EXPECT_EQ(Launches(), (std::vector<Args>{Command("install.pl", "BIN", "USER")}));
    EXPECT_EQ(Button("InstallBin"), "Remove Binary off");
    EXPECT_EQ(main->rebuilds.load(), 1);

    vorn::test::CloseWindow(window);
    window = nullptr;
    EXPECT_NE(opened.SendMessage('bib_'), B_OK);
    vorn::test::WaitIdle();
    EXPECT_EQ(Launches().size(), 1u);
}

TEST_F(PackageWindowActions, EachOutcomeHidesTheWindowWhileTheScriptRuns)
{
    struct Case
    {
        const char* name;
        const char* touch; // what the script creates
        const char* status;
        const char* line;
        int rebuilds;
        const char* binary; // the binary's button and state text afterwards
        const char* binaryState;
    } cases[] = {
        {"no marker", "", "0", "ERROR: TERMINALSESSION_INSTALL_BIN failed\n", 0,
         "Install Binary on", "available"},
        {"exit 3", "/BIN/install\n", "3",
         "ERROR: terminalSession::Exec() failed\n"
         "Destroying Object: TerminalSession\n"
         "ERROR: PackageWindow::MessageReceived() cannot Install files\n",
         0, "Install Binary on", "available"},
        // Only the acted-on component is refreshed, though the script
        // installed the documentation too.
        {"success", "/BIN/install\n/BIN/revert.zip\n/DOC/install\n", "0",
         "Package::Init(): reading registry directory\n", 1, "Remove Binary on", "installed"},
        // The installed binary's remove fails the same way, and says so.
        {"exit 3 on a remove", "", "3",
         "ERROR: terminalSession::Exec() failed\n"
         "Destroying Object: TerminalSession\n"
         "ERROR: PackageWindow::MessageReceived() cannot Remove files\n",
         0, "Remove Binary on", "installed"},
    };
    Open("X86_BIN_URL = http://example.com/b.zip\nX86_DOC_URL = http://example.com/d.zip\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string touch;
        std::istringstream lines(c.touch);
        for (std::string line; std::getline(lines, line);)
            touch += kRegistry + line + "\n";
        volume.WriteFile("/boot/touch", touch);
        volume.WriteFile("/boot/status", c.status);
        volume.WriteFile("/boot/hold", "");
        int rebuildsBefore = main->rebuilds.load();
        CaptureStdout capture;

        ASSERT_EQ(window->PostMessage('bib_'), B_OK);
        bool started = false;
        for (bigtime_t end = system_time() + 10'000'000; !started && system_time() < end;
             snooze(10'000))
            started = access(volume.Host("/boot/started").c_str(), F_OK) == 0;
        ASSERT_TRUE(started);
        EXPECT_FALSE(Shown());
        volume.WriteFile("/boot/release", "");
        vorn::test::WaitIdle();
        EXPECT_TRUE(Shown());

        std::string log = capture.Text();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_EQ(main->rebuilds.load() - rebuildsBefore, c.rebuilds);
        EXPECT_EQ(Button("InstallBin"), c.binary);
        EXPECT_EQ(Text("BinInstalled"), c.binaryState);
        EXPECT_EQ(Button("InstallDoc"), "Install Docs on");
        EXPECT_EQ(Text("DocInstalled"), "available");

        for (const char* file : {"/boot/started", "/boot/release", "/boot/hold"})
            volume.Remove(file);
        volume.Remove(kRegistry);
    }
}

// The main window closes while a CVS Get and an install run. When they end,
// the application and the package window ask a window that is gone for a
// rebuild: the request goes nowhere, and nothing is read that the closing
// window's thread wrote meanwhile.
TEST_F(PackageWindowActions, RebuildRequestsAfterTheMainWindowClosedGoNowhere)
{
    Open("X86_BIN_URL = http://example.com/b.zip\n");
    volume.WriteFile("/boot/touch", kRegistry + "/BIN/install\n");
    volume.WriteFile("/boot/hold", "");
    CaptureStdout capture;
    ASSERT_EQ(window->PostMessage('bib_'), B_OK);
    ASSERT_EQ(app->PostMessage('msg_'), B_OK);
    bool started = false;
    for (bigtime_t end = system_time() + 10'000'000; !started && system_time() < end;
         snooze(10'000))
        started = Launches().size() == 2;
    ASSERT_TRUE(started);

    vorn::test::CloseWindow(main);
    main = nullptr;
    volume.WriteFile("/boot/release", "");
    vorn::test::WaitIdle();

    // Both sessions ended and the install was seen; no list was rebuilt.
    EXPECT_EQ(Button("InstallBin"), "Remove Binary off");
    std::string log = capture.Text();
    EXPECT_NE(log.find("Destroying Object: ManagerWindow\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("wiping packageList"), std::string::npos) << log;
    // The application still serves its commands.
    ASSERT_EQ(app->PostMessage('msbb'), B_OK);
    vorn::test::WaitIdle();
    EXPECT_EQ(Launches().size(), 3u);
}

TEST_F(PackageWindowActions, TheLocationBoxTogglesTheAreaOfLaterSessions)
{
    // No script leaves a marker, so every press is an install again.
    Open("X86_BIN_URL = http://example.com/b.zip\n");
    auto box = static_cast<BCheckBox*>(window->FindView("InstallLoc"));
    ASSERT_EQ(box->Value(), 0);
    ASSERT_TRUE(box->IsEnabled());
    ASSERT_EQ(window->package->systemPackage, 2);

    Post('bib_');
    Post('cil_');
    EXPECT_EQ(window->package->systemPackage, 1);
    Post('bib_');
    Post('cil_');
    EXPECT_EQ(window->package->systemPackage, 2);
    Post('bib_');
    std::vector<Args> launches = Launches();
    ASSERT_EQ(launches.size(), 3u);
    EXPECT_EQ(launches[0][10], "USER");
    EXPECT_EQ(launches[1][10], "SYS");
    EXPECT_EQ(launches[2][10], "USER");
}

TEST_F(PackageWindowActions, TheLayoutKeepsItsFrames)
{
    // No type, revert flag, licence or restart mode, and no people.
    Open("", "system");
    window->Lock();
    BView* top = window->FindView("PackageView");
    auto frameOf = [&](const char* name) {
        BView* view = window->FindView(name);
        return view ? top->ConvertFromScreen(view->ConvertToScreen(view->Bounds())) : BRect();
    };
    EXPECT_EQ(frameOf("PackageView"), BRect(0, 0, 625, 475));
    EXPECT_EQ(frameOf("docURL"), BRect(105, 325, 620, 340));
    EXPECT_EQ(frameOf("InstallLoc"), BRect(5, 345, 620, 360));
    EXPECT_EQ(frameOf("NotesView"), BRect(5, 370, 606, 425));
    EXPECT_EQ(frameOf("Close"), BRect(515, 440, 615, 465));
    EXPECT_EQ(frameOf("InstallDoc"), BRect(230, 440, 330, 465));

    // Values by frame, as several share their label's name.
    std::vector<std::string> values;
    for (float y : {105.0f, 125.0f, 145.0f, 165.0f}) {
        for (int32 i = 0; i < top->CountChildren(); i++) {
            BView* child = top->ChildAt(i);
            if (child->Frame() == BRect(105, y, 205, y + 15))
                values.push_back(static_cast<BStringView*>(child)->Text());
        }
    }
    EXPECT_EQ(values, (std::vector<std::string>{"", "", "None", ""}));
    // A system package: the box is checked and cannot be changed.
    auto box = static_cast<BCheckBox*>(window->FindView("InstallLoc"));
    EXPECT_EQ(box->Value(), 1);
    EXPECT_FALSE(box->IsEnabled());
    window->Unlock();
}

} // namespace
