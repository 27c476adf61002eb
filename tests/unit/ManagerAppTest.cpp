// The application object in process: its initial state, the preferences
// defaults and the four application-level commands.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <Message.h>
#include <Window.h>

#include "ManagerApp.h"
#include "ManagerWindow.h"
#include "PackageList.h"
#include "Prefs.h"
#include "TestVolume.h"

namespace fs = std::filesystem;
using vorn::test::CaptureStdout;
using vorn::test::TestVolume;

namespace {

TEST(ManagerAppTest, StartsWithNothingAndLogsItsLife)
{
    // Declared before the application is created, so that the constructor's line is caught too.
    CaptureStdout capture;
    auto* app = new ManagerApp();
    // Text returns everything captured so far, so later comparisons begin with this line again.
    EXPECT_EQ(capture.Text(), "Creating Object: ManagerApp\n");
    EXPECT_STREQ(app->Signature(), "application/x-vnd.Tolvik-VornManager");
    EXPECT_EQ(app->prefs, nullptr);
    EXPECT_EQ(app->managerWindow, nullptr);
    EXPECT_EQ(app->packageList, nullptr);
    const bool flags[] = {app->hasRootDirectory, app->hasCVSDirectories,
                          app->isFirstInstall,   app->hasTerminal,
                          app->hasCVS,           app->hasSSH,
                          app->hasWget,          app->hasZip,
                          app->hasUnzip,         app->hasPerl};
    for (bool flag : flags)
        EXPECT_FALSE(flag);

    // Succeeds even though the log below has an ERROR line from Prefs::Init; that line is part of
    // the expected output.
    ASSERT_EQ(app->InitPrefs(), B_OK);
    ASSERT_NE(app->prefs, nullptr);
    EXPECT_EQ(app->prefs->closeTerminal, 0);
    EXPECT_EQ(app->prefs->serverNumber, 0);
    EXPECT_STREQ(app->prefs->cvsUser, "anoncvs");
    delete app;
    // The order matters: the application logs its own end before its preferences are deleted.
    EXPECT_EQ(capture.Text(), "Creating Object: ManagerApp\n"
                              "Creating Object: Prefs\n"
                              "ERROR: Prefs::Init() not implemented\n"
                              "Destroying Object: ManagerApp\n"
                              "Destroying Object: Prefs\n");
}

TEST(ManagerAppTest, ThePreferencesWindowIsATitledShell)
{
    CaptureStdout capture;
    auto* app = new ManagerApp();
    // Called directly, without Run, so the window has to be there as soon as the call returns.
    app->DoPrefsWindow();
    EXPECT_EQ(capture.Text(), "Creating Object: ManagerApp\n"
                              "Creating Object: PrefsWindow\n"
                              "ERROR: PrefsWindow::Init() not implemented\n");
    ASSERT_EQ(app->CountWindows(), 1);
    BWindow* window = app->WindowAt(0);
    EXPECT_STREQ(window->Title(), "Vorn Package Preferences");
    EXPECT_EQ(window->Frame(), BRect(25, 25, 275, 125));
    EXPECT_EQ(window->Type(), B_TITLED_WINDOW);
    EXPECT_EQ(window->Flags(), uint32(B_NOT_RESIZABLE | B_NOT_ZOOMABLE));
    EXPECT_FALSE(window->IsHidden());
    // Quit deletes the window and needs the lock here. The window's destruction line therefore
    // appears in the log while the application still exists.
    if (window->Lock())
        window->Quit();
    EXPECT_NE(capture.Text().find("Destroying Object: PrefsWindow\n"), std::string::npos);
    delete app;
}

// The title (second argument) of every Terminal started, in order.
std::vector<std::string> TerminalTitles(const TestVolume& volume)
{
    std::vector<std::string> titles;
    std::ifstream in(volume.Host("/boot/terminal-calls"));
    std::string line;
    while (std::getline(in, line)) {
        // The inner getline consumes the line after "-t", so the title itself is never examined as
        // an option. "-t" followed by "Vorn Manager: CVS Get" adds one title.
        if (line == "-t" && std::getline(in, line))
            titles.push_back(line);
    }
    return titles;
}

TEST(ManagerAppTest, EachCommandRunsItsSessionInTheOrderPosted)
{
    TestVolume volume;
    // A Terminal that fails, so that failure changes nothing.
    volume.WriteFile("/boot/beos/apps/Terminal",
                     "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$VORN_BOOT_VOLUME/terminal-calls\"\n"
                     "exit 3\n");
    // The script must be executable for a session to start it.
    fs::permissions(volume.Host("/boot/beos/apps/Terminal"), fs::perms(0755));

    CaptureStdout capture;
    auto* app = new ManagerApp();
    ASSERT_EQ(app->InitPrefs(), B_OK);
    // Six codes but five sessions: 'xxxx' is unknown and starts none. 'mfn_' appears twice to show
    // that a command can be repeated.
    const uint32 commands[] = {
        FourCC('m', 's', 'b', 'b'), FourCC('m', 'f', 'n', '_'), FourCC('m', 's', 'u', '_'),
        FourCC('x', 'x', 'x', 'x'), FourCC('m', 's', 'g', '_'), FourCC('m', 'f', 'n', '_'),
    };
    for (uint32 command : commands)
        ASSERT_EQ(app->PostMessage(command), B_OK);
    // Queued last, so all six commands are handled before the loop ends.
    app->PostMessage(B_QUIT_REQUESTED);

    // Run on this thread; a watchdog quits a loop that does not end.
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    std::atomic<bool> timedOut{false};
    std::thread watchdog([&] {
        std::unique_lock guard(mutex);
        // The predicate also covers a loop that ended before the watchdog began to wait.
        if (!changed.wait_for(guard, std::chrono::seconds(60), [&] { return ended; })) {
            timedOut = true;
            app->Quit();
        }
    });
    app->Run();
    {
        // The guard's block closes before the join. Were the mutex still held there, the watchdog
        // could not wake from its wait and the join would never return.
        std::lock_guard guard(mutex);
        ended = true;
        changed.notify_all();
    }
    watchdog.join();
    ASSERT_FALSE(timedOut.load());

    EXPECT_EQ(TerminalTitles(volume),
              (std::vector<std::string>{"Vorn Manager: Building Be Menu", "Vorn Manager: Sub-Shell",
                                        "Vorn Manager: CVS Update", "Vorn Manager: CVS Get",
                                        "Vorn Manager: Sub-Shell"}));
    std::string log = capture.Text();
    size_t sessions = 0;
    // Each search starts one character past the last match, so every occurrence is counted once.
    for (size_t at = log.find("Creating Object: TerminalSession\n"); at != std::string::npos;
         at = log.find("Creating Object: TerminalSession\n", at + 1))
        sessions++;
    EXPECT_EQ(sessions, 5u) << log;
    delete app;
}

// The main window, counting the rebuild requests it gets; 'sync' marks
// that everything posted to it before has been handled.
class CountingManagerWindow : public ManagerWindow
{
public:
    explicit CountingManagerWindow(const Prefs& prefs)
        : ManagerWindow(BRect(25, 50, 645, 568), "Vorn Package Manager", prefs, {})
    {
    }
    // 'arpl' is counted and not passed on, so no real rebuild runs; everything but the two codes
    // handled here goes to the real window.
    void MessageReceived(BMessage* message) override
    {
        if (message->what == 'arpl')
            rebuilds++;
        else if (message->what == 'sync')
            synced = true;
        else
            ManagerWindow::MessageReceived(message);
    }
    // Both are written on the window's thread and read on the application's, hence atomic.
    std::atomic<int> rebuilds{0};
    std::atomic<bool> synced{false};
};

// The application; at the code 'done' it waits until the main window has
// handled what was posted to it, notes the rebuilds and ends its loop
// (which also ends the window).
class StoppableApp : public ManagerApp
{
public:
    void MessageReceived(BMessage* message) override
    {
        // Posted after the commands, 'done' is reached only when they have been handled and any
        // rebuild requests already sent to the window.
        if (message->what != 'done') {
            ManagerApp::MessageReceived(message);
            return;
        }
        // Valid only because the test stores a CountingManagerWindow in managerWindow.
        auto window = static_cast<CountingManagerWindow*>(managerWindow);
        // The window handles messages in the order posted, so once 'sync' arrives, every earlier
        // 'arpl' has been counted.
        window->PostMessage('sync');
        // Polls for at most 1000 times 10 ms, or ten seconds.
        for (int i = 0; i < 1000 && !window->synced; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // -1 tells a window that never answered from one that got no requests.
        rebuilds = window->synced ? window->rebuilds.load() : -1;
        Quit();
    }
    int rebuilds = -1;
};

TEST(ManagerAppTest, CVSGetAndUpdateAskForOneRebuildEachWhateverTheirStatus)
{
    TestVolume volume;
    // Exit status 3 makes every session fail, so the rebuilds counted cannot depend on success.
    volume.WriteFile("/boot/beos/apps/Terminal", "#!/bin/sh\nexit 3\n");
    fs::permissions(volume.Host("/boot/beos/apps/Terminal"), fs::perms(0755));

    CaptureStdout capture;
    auto* app = new StoppableApp();
    ASSERT_EQ(app->InitPrefs(), B_OK);
    auto* window = new CountingManagerWindow(*app->prefs);
    // The test fills in the window and its messenger by hand, so that the application posts its
    // requests to the counting window.
    app->managerWindow = window;
    app->managerWindowMessenger = BMessenger(window);
    window->Show();
    // All four commands start a session, but only 'msu_' and 'msg_' ask for a rebuild: 4 failures
    // in the log and 2 rebuilds.
    for (uint32 command : {'msu_', 'msg_', 'mfn_', 'msbb', 'done'})
        ASSERT_EQ(app->PostMessage(command), B_OK);

    std::atomic<bool> ended{false};
    std::thread watchdog([&] {
        // Checks every 100 ms, 600 times, so a hanging loop is quit after about 60 seconds.
        for (int i = 0; i < 600 && !ended; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!ended)
            app->Quit();
    });
    app->Run();
    // Set before the join, so the watchdog leaves at its next check and does not call Quit.
    ended = true;
    watchdog.join();

    EXPECT_EQ(app->rebuilds, 2);
    std::string log = capture.Text();
    size_t failures = 0;
    for (size_t at = log.find("ERROR: terminalSession::Exec() failed\n"); at != std::string::npos;
         at = log.find("ERROR: terminalSession::Exec() failed\n", at + 1))
        failures++;
    EXPECT_EQ(failures, 4u) << log;
    delete app;
}

// Deleted while its main window is still there, the application wipes that
// window's list: every row is deleted, those beneath another row too.
TEST(ManagerAppTest, DeletedBeforeItsMainWindowItDeletesEveryRowOfTheList)
{
    TestVolume volume;
    // The info file lies four folders below packages, and the list built from it holds four rows.
    volume.WriteFile("/boot/vorn/packages/net/web/browser/1.0/info", "PARSER_VERSION = 1.0\n");

    CaptureStdout capture;
    auto* app = new ManagerApp();
    ASSERT_EQ(app->InitPrefs(), B_OK);
    auto* window =
        new ManagerWindow(BRect(25, 50, 645, 568), "Vorn Package Manager", *app->prefs, {});
    app->managerWindow = window;
    app->managerWindowMessenger = BMessenger(window);
    // Fills the window's list, and the application keeps a pointer to that same list.
    ASSERT_EQ(app->InitPackageList(window), B_OK);
    ASSERT_EQ(app->packageList, window->packageList);
    ASSERT_EQ(window->packageList->FullListCountItems(), 4);

    delete app;
    // Read before the window quits, so only rows deleted through the application are counted.
    std::string log = capture.Text();
    size_t deleted = 0;
    for (size_t at = log.find("Destroying Object: PackageListItem\n"); at != std::string::npos;
         at = log.find("Destroying Object: PackageListItem\n", at + 1))
        deleted++;
    EXPECT_EQ(deleted, 4u) << log;
    if (window->Lock()) {
        // The list object itself is still there and belongs to the window; only its rows have
        // gone.
        EXPECT_EQ(window->packageList->FullListCountItems(), 0);
        window->Quit();
    }
}

} // namespace
