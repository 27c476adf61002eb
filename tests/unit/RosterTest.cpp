// Preferred applications found the freedesktop way: which types are asked,
// how an Exec line becomes a command, and launching a recording script as
// the desktop's default application.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Entry.h>
#include <Roster.h>

#include "TestDesktop.h"

namespace {

using Words = std::vector<std::string>;

// The order of the result is the order of asking: for text/html the http handler comes first and
// the page type is the fallback. A type with no mapping, such as application/pdf, stands for
// itself, and an empty one asks for nothing.
TEST(RosterTest, DesktopTypesOfOurTypes)
{
    struct Case
    {
        const char* type;
        Words expected;
    } cases[] = {
        {"text/html", {"x-scheme-handler/http", "text/html"}},
        {"text/x-email", {"x-scheme-handler/mailto"}},
        {"application/x-vnd.Be.URL.ftp", {"x-scheme-handler/ftp"}},
        {"application/pdf", {"application/pdf"}},
        {"", {}},
    };
    for (auto& c : cases)
        EXPECT_EQ(vorn::DesktopTypesFor(c.type), c.expected) << c.type;
}

// ExpandExec first has to split the line into words and then fill in the field codes, so that a
// blank inside an argument never makes a new word.
TEST(RosterTest, ExecLinesBecomeArgumentVectors)
{
    const Words url = {"http://host/a b?x=1&y=$HOME"};
    // In the %c row the name and the entry's path are filled in, %% gives a single percent sign,
    // and %i with no icon and %d vanish, which leaves four words. %f and %F turn file URLs into
    // paths, but only local ones: a URL with another host, or with %00, which no path can hold,
    // stays a URL.
    struct Case
    {
        const char* exec;
        Words arguments;
        bool ok;
        Words expected;
    } cases[] = {
        {"browser %u", url, true, {"browser", url[0]}},
        {"browser %U", {"a", "b"}, true, {"browser", "a", "b"}},
        {"browser --new-window=%u", url, true, {"browser", "--new-window=" + url[0]}},
        // Without a field code the arguments are appended.
        {"browser", url, true, {"browser", url[0]}},
        {"browser %u", {}, true, {"browser"}},
        {"\"/opt/My Browser/run\" \"--title=a \\\"b\\\"\" %u",
         url,
         true,
         {"/opt/My Browser/run", "--title=a \"b\"", url[0]}},
        {"viewer %f", {"file:///tmp/a%20b.html"}, true, {"viewer", "/tmp/a b.html"}},
        {"viewer %F", {"http://x/"}, true, {"viewer", "http://x/"}},
        {"viewer %F",
         {"file://localhost/tmp/x", "file://elsewhere/tmp/x", "file:///tmp/a%00b"},
         true,
         {"viewer", "/tmp/x", "file://elsewhere/tmp/x", "file:///tmp/a%00b"}},
        {"app %c %k 100%% %i %d", {}, true, {"app", "Name", "/e.desktop", "100%"}},
        // Words are split by the shell's quoting rules, as GIO splits them.
        {"viewer 'a b' c\\ d %u", url, true, {"viewer", "a b", "c d", url[0]}},
        {"browser \"unterminated", url, false, {}},
        {"", url, false, {}},
    };
    for (auto& c : cases) {
        Words command;
        EXPECT_EQ(vorn::ExpandExec(c.exec, c.arguments, "Name", "", "/e.desktop", command), c.ok)
            << c.exec;
        // After a failure the content of the command is left open, so it is compared only where
        // the expansion succeeds.
        if (c.ok) {
            EXPECT_EQ(command, c.expected) << c.exec;
        }
    }
    Words command;
    // With an icon given, %i becomes two words, the option and the icon's name.
    ASSERT_TRUE(vorn::ExpandExec("app %i", {}, "", "web-browser", "", command));
    EXPECT_EQ(command, (Words{"app", "--icon", "web-browser"}));
}

// The framework builds a new fixture for each test, so each one starts with its own TestDesktop.
class RosterLaunchTest : public ::testing::Test
{
protected:
    vorn::test::TestDesktop desktop;
};

TEST_F(RosterLaunchTest, LaunchStartsTheDefaultWithTheURLAsOneArgument)
{
    desktop.SetDefault("x-scheme-handler/http", "recorder-web.desktop");
    // Run through a shell, this would fall apart at the blanks and start a second command at the
    // semicolon; it has to arrive as one word.
    const char* url = "http://example.org/a page;rm -rf ~";
    const char* argv[] = {url};
    team_id team = -1;
    ASSERT_EQ(be_roster->Launch("text/html", 1, argv, &team), B_OK);
    EXPECT_GT(team, 0);
    // The recorder is a separate process that may still be running when Launch returns, so its
    // record is awaited before it is read.
    ASSERT_TRUE(desktop.WaitForLaunches(1));
    EXPECT_EQ(desktop.Launches()[0], (Words{url}));
}

TEST_F(RosterLaunchTest, EachKindAsksItsOwnHandler)
{
    // Each default passes a different first word to the same recorder, which shows which handler
    // was chosen.
    desktop.SetDefault("x-scheme-handler/mailto", "mailer.desktop",
                       desktop.Recorder() + " mail %u");
    desktop.SetDefault("x-scheme-handler/ftp", "ftp.desktop", desktop.Recorder() + " ftp %u");
    desktop.SetDefault("text/html", "pages.desktop", desktop.Recorder() + " html %u");

    std::vector<std::pair<std::string, Words>> seen;
    // The observer holds a reference to the local vector, so it must be removed before the test
    // returns.
    vorn::SetLaunchObserver([&](const char* type, const Words& command, status_t result) {
        EXPECT_EQ(result, B_OK);
        seen.emplace_back(type, command);
    });
    const char* mail[] = {"mailto:a@b.org"};
    const char* ftp[] = {"ftp://ftp.b.org/"};
    const char* page[] = {"file:///tmp/x.html"};
    EXPECT_EQ(be_roster->Launch("text/x-email", 1, mail), B_OK);
    EXPECT_EQ(be_roster->Launch("application/x-vnd.Be.URL.ftp", 1, ftp), B_OK);
    // No http handler: web pages fall back to the text/html default.
    EXPECT_EQ(be_roster->Launch("text/html", 1, page), B_OK);
    vorn::SetLaunchObserver(nullptr);

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].second, (Words{desktop.Recorder(), "mail", "mailto:a@b.org"}));
    EXPECT_EQ(seen[1].second, (Words{desktop.Recorder(), "ftp", "ftp://ftp.b.org/"}));
    EXPECT_EQ(seen[2].second, (Words{desktop.Recorder(), "html", "file:///tmp/x.html"}));
    EXPECT_TRUE(desktop.WaitForLaunches(3));
}

TEST_F(RosterLaunchTest, NoHandlerIsAFailure)
{
    const char* argv[] = {"http://example.org/"};
    EXPECT_EQ(be_roster->Launch("text/html", 1, argv), B_LAUNCH_FAILED);
    // Looking up the application fails with the same code as launching it.
    entry_ref ref;
    EXPECT_EQ(be_roster->FindApp("text/x-email", &ref), B_LAUNCH_FAILED);

    // A default whose desktop entry is missing is no handler either.
    desktop.Write("/config/mimeapps.list",
                  "[Default Applications]\nx-scheme-handler/http=gone.desktop\n");
    EXPECT_EQ(be_roster->Launch("text/html", 1, argv), B_LAUNCH_FAILED);
}

TEST_F(RosterLaunchTest, FindAppNamesTheDesktopEntry)
{
    desktop.SetDefault("x-scheme-handler/mailto", "org.example.Mailer.desktop");
    entry_ref ref;
    ASSERT_EQ(be_roster->FindApp("text/x-email", &ref), B_OK);
    char name[B_FILE_NAME_LENGTH];
    ASSERT_EQ(BEntry(&ref).GetName(name), B_OK);
    EXPECT_STREQ(name, "org.example.Mailer.desktop");
    // The reference holds the full path of the desktop entry itself, not of the program its Exec
    // line starts.
    EXPECT_EQ(ref.path, desktop.Root() + "/data/applications/org.example.Mailer.desktop");
}

TEST_F(RosterLaunchTest, AnApplicationIsCalledByItsEntrysName)
{
    // The first name has two blanks, one written plainly and one decoded from \s, and the German
    // name is passed over. Where the main group has no name or an empty one, the file name without
    // .desktop is used; the name in an action group does not count.
    struct Case
    {
        const char* entry;
        const char* name;
    } cases[] = {
        {"[Desktop Entry]\nName[de]=Post\nName=Mail \\sWriter\nType=Application\n", "Mail  Writer"},
        {"[Desktop Entry]\nType=Application\n", "org.example.Mailer"},
        {"[Desktop Entry]\nName=\n[Desktop Action New]\nName=New Message\n", "org.example.Mailer"},
    };
    for (const Case& c : cases) {
        // The same file is rewritten for each case, so a name remembered from the case before
        // would fail here.
        desktop.Write("/data/applications/org.example.Mailer.desktop", c.entry);
        EXPECT_EQ(vorn::ApplicationName(entry_ref(
                      (desktop.Root() + "/data/applications/org.example.Mailer.desktop").c_str())),
                  c.name)
            << c.entry;
    }
}

// Desktop entries are read as the desktop's own library reads them: the
// main group only, string escapes decoded, and a file that is not a key
// file is no entry at all. Without xdg-mime, whose own reading of the
// entry would come first.
TEST_F(RosterLaunchTest, EntriesAreReadAsTheDesktopReadsThem)
{
    desktop.SetVariable("PATH", desktop.Root() + "/none");
    const std::string recorder = desktop.Recorder();
    // The second entry is decoded twice. The key file's escapes come first: \s becomes a blank and
    // the double backslash a single one, giving a b "c\"d". Then the shell's quoting splits that
    // into a, b and c"d. Decoding in the other order would keep a and b in one word.
    struct Case
    {
        std::string entry;
        bool usable;
        Words command;
    } cases[] = {
        {"[Desktop Entry]\r\nType=Application\r\nExec=" + recorder + " %u\r\n",
         true,
         {recorder, "http://h/"}},
        {"# a comment\n[Desktop Entry]\nType = Application\nExec = \"" + recorder +
             "\" a\\sb \"c\\\\\"d\" %u  \n",
         true,
         {recorder, "a", "b", "c\"d", "http://h/"}},
        {"[Desktop Entry]\nType=Application\nExec=" + recorder + " %u\nHidden=true\n", false, {}},
        {"[Desktop Entry]\nType=Link\nExec=" + recorder + " %u\n", false, {}},
        {"[Desktop Entry]\nType=Application\n[Desktop Action New]\nExec=" + recorder + "\n",
         false,
         {}},
        {"[Desktop Entry]\nType=Application\nExec=" + recorder + " %u\nnot a key\n", false, {}},
    };
    std::vector<Words> seen;
    vorn::SetLaunchObserver(
        [&](const char*, const Words& command, status_t) { seen.push_back(command); });
    const char* argv[] = {"http://h/"};
    for (const Case& c : cases) {
        desktop.SetDefault("x-scheme-handler/http", "web.desktop");
        // This comes after SetDefault, which puts a working entry of that name in place; the
        // case's own text has to replace it.
        desktop.Write("/data/applications/web.desktop", c.entry);
        // Emptied for each case, so the size checked below counts this launch alone.
        seen.clear();
        EXPECT_EQ(be_roster->Launch("text/html", 1, argv), c.usable ? B_OK : B_LAUNCH_FAILED)
            << c.entry;
        if (c.usable) {
            ASSERT_EQ(seen.size(), 1u) << c.entry;
            EXPECT_EQ(seen[0], c.command) << c.entry;
        }
    }
    vorn::SetLaunchObserver(nullptr);
}

TEST_F(RosterLaunchTest, WithoutXdgMimeTheListsAreReadDirectly)
{
    desktop.SetDefault("x-scheme-handler/http", "web.desktop");
    const char* path = getenv("PATH");
    // A copy is kept because the setenv below may invalidate the pointer that getenv returned.
    std::string saved = path ? path : "";
    // A PATH without xdg-mime; the recorder is named by its full path.
    setenv("PATH", (desktop.Root() + "/none").c_str(), 1);
    entry_ref ref;
    status_t found = be_roster->FindApp("text/html", &ref);
    // PATH is put back before the result is asserted: a failing ASSERT leaves the test at once and
    // would leave the changed PATH to the tests after it.
    setenv("PATH", saved.c_str(), 1);
    ASSERT_EQ(found, B_OK);
    EXPECT_STREQ(ref.Name(), "web.desktop");

    // The first listed entry that exists, blanks around the names aside;
    // a list that is not a key file names none.
    struct Case
    {
        const char* list;
        const char* found;
    } cases[] = {
        {"[Default Applications]\nx-scheme-handler/http= gone.desktop ; web.desktop;\n",
         "web.desktop"},
        {"[Added Associations]\nx-scheme-handler/http=web.desktop\n", nullptr},
        {"[Default Applications]\nx-scheme-handler/http=web.desktop\nnot a key\n", nullptr},
    };
    for (const Case& c : cases) {
        // Only the list changes between cases. The entry web.desktop stays in place, so a failure
        // comes from how the list is read.
        desktop.Write("/config/mimeapps.list", c.list);
        setenv("PATH", (desktop.Root() + "/none").c_str(), 1);
        found = be_roster->FindApp("text/html", &ref);
        setenv("PATH", saved.c_str(), 1);
        if (c.found) {
            ASSERT_EQ(found, B_OK) << c.list;
            EXPECT_STREQ(ref.Name(), c.found) << c.list;
        } else {
            EXPECT_EQ(found, B_LAUNCH_FAILED) << c.list;
        }
    }
}

} // namespace
