// Terminal sessions: the command line of every type, the log, the launch
// and the statuses that come back.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <Beep.h>

#include "DoTerminal.h"
#include "Package.h"
#include "Prefs.h"
#include "VornDefs.h"

#include "TestVolume.h"

using namespace std::string_literals;
using vorn::test::CaptureStdout;
using vorn::test::TestVolume;

namespace {

using Args = std::vector<std::string>;

// The preferences every session of the test program is given.
Prefs& Preferences()
{
    // Built on the first call and never deleted, so every test works on this one object and a
    // change to it lasts until something puts the old values back. PrefsScope does that for the
    // tests here.
    static Prefs* prefs = new Prefs();
    return *prefs;
}

// Overrides three preferences for one block and puts the whole object back at its end. Because the
// destructor does the restoring, it also happens when a failed ASSERT returns early from the test.
struct PrefsScope
{
    PrefsScope(char close, char server, const char* user)
    {
        Prefs& prefs = Preferences();
        // The copy has to come before the assignments below, or the destructor would write the
        // overridden values back.
        saved = prefs;
        prefs.closeTerminal = close;
        prefs.serverNumber = server;
        strcpy(prefs.cvsUser, user);
    }
    ~PrefsScope() { Preferences() = saved; }
    Prefs saved;
};

// Copies a session's argv into a vector so that whole command lines can be compared with ==,
// checking on the way that argc and argv agree.
Args Arguments(const TerminalSession& session)
{
    Args args;
    // A session without a command line must have argc 0 as well. It gives an empty list, which is
    // what the {} rows of the upgrade types compare against.
    if (!session.argv) {
        EXPECT_EQ(session.argc, 0);
        return args;
    }
    for (int32 i = 0; i < session.argc; i++)
        args.push_back(session.argv[i]);
    // The array holds argc + 1 slots and the extra one must be null, so a package line of 14 words
    // ends with a null at index 14.
    EXPECT_EQ(session.argv[session.argc], nullptr);
    return args;
}

// The fixed constructor texts come back as separate words of the package command lines, in slots 8
// to 10, while displayName and version show up in the title. With version "1.2" the title ends in
// 1.2 but slot 10 is still "1.0b2", so a mix-up of the two would show. The caller deletes the
// package.
Package* MakePackage(const char* category, const char* displayName, const char* version)
{
    Package* package = new Package(category, "Sub Cat", "-app", "1.0b2");
    strcpy(package->packageDisplayName, displayName);
    strcpy(package->packageVersion, version);
    return package;
}

const char kTerminal[] = "/boot/beos/apps/Terminal";
const char kPages[] = "/boot/beos/Errata/system/Vorn/Manager/";

} // namespace

// Each row gives a type and its full expected argv. The rows count on the default preferences
// (server 0, user anoncvs, terminal left open), so a test that changes them must restore them.
TEST(TerminalSession, EveryTypeBuildsItsCommandLine)
{
    // Creates the shared object before the capture starts, so whatever its construction may write
    // stays out of the captured text.
    Preferences();
    CaptureStdout quiet;
    // The quotes in the display name must turn up unescaped in the title, which stays a single
    // argument despite its spaces.
    Package* package = MakePackage("devel", "My \"Tool\"", "1.2");
    struct Case
    {
        char type;
        Args args;
    } cases[] = {
        {TERMINALSESSION_SUBSHELL, {kTerminal, "-t", "Vorn Manager: Sub-Shell"}},
        {TERMINALSESSION_FIRSTINSTALL,
         {kTerminal, "-t", "Vorn Manager: Vorn Manager firstinstall.pl script",
          "/boot/beos/bin/perl", "/boot/vorn/scripts/firstinstall.pl", "STAYOPEN"}},
        {TERMINALSESSION_CVS_GET,
         {kTerminal, "-t", "Vorn Manager: CVS Get", "/boot/beos/bin/sh",
          "/boot/vorn/servers/0/get.sh", "anoncvs", "STAYOPEN"}},
        {TERMINALSESSION_CVS_UPDATE,
         {kTerminal, "-t", "Vorn Manager: CVS Update", "/boot/beos/bin/sh",
          "/boot/vorn/servers/0/update.sh", "anoncvs", "STAYOPEN"}},
        {TERMINALSESSION_INSTALL_BIN,
         {kTerminal, "-t", "Vorn Manager Install: My \"Tool\" 1.2", "/boot/beos/bin/perl",
          "/boot/vorn/scripts/install.pl", "X86", "BIN", "devel", "Sub Cat", "-app", "1.0b2",
          "USER", "STAYOPEN", "NO"}},
        {TERMINALSESSION_REMOVE_BIN,
         {kTerminal, "-t", "Vorn Manager Remove: My \"Tool\" 1.2", "/boot/beos/bin/perl",
          "/boot/vorn/scripts/remove.pl", "X86", "BIN", "devel", "Sub Cat", "-app", "1.0b2", "USER",
          "STAYOPEN", "NO"}},
        {TERMINALSESSION_UPGRADE_BIN, {}},
        {TERMINALSESSION_INSTALL_SRC,
         {kTerminal, "-t", "Vorn Manager Install: My \"Tool\" 1.2", "/boot/beos/bin/perl",
          "/boot/vorn/scripts/install.pl", "X86", "SRC", "devel", "Sub Cat", "-app", "1.0b2",
          "USER", "STAYOPEN", "NO"}},
        {TERMINALSESSION_REMOVE_SRC,
         {kTerminal, "-t", "Vorn Manager Remove: My \"Tool\" 1.2", "/boot/beos/bin/perl",
          "/boot/vorn/scripts/remove.pl", "X86", "SRC", "devel", "Sub Cat", "-app", "1.0b2", "USER",
          "STAYOPEN", "NO"}},
        {TERMINALSESSION_UPGRADE_SRC, {}},
        {TERMINALSESSION_INSTALL_DOC,
         {kTerminal, "-t", "Vorn Manager Install: My \"Tool\" 1.2", "/boot/beos/bin/perl",
          "/boot/vorn/scripts/install.pl", "X86", "DOC", "devel", "Sub Cat", "-app", "1.0b2",
          "USER", "STAYOPEN", "NO"}},
        {TERMINALSESSION_REMOVE_DOC,
         {kTerminal, "-t", "Vorn Manager Remove: My \"Tool\" 1.2", "/boot/beos/bin/perl",
          "/boot/vorn/scripts/remove.pl", "X86", "DOC", "devel", "Sub Cat", "-app", "1.0b2", "USER",
          "STAYOPEN", "NO"}},
        {TERMINALSESSION_UPGRADE_DOC, {}},
        {TERMINALSESSION_BUILD_BEMENU,
         {kTerminal, "-t", "Vorn Manager: Building Be Menu", "/boot/beos/bin/perl",
          "/boot/vorn/scripts/make_bemenu.pl", "STAYOPEN"}},
        {TERMINALSESSION_ABOUT_SYSTEM,
         {"/boot/beos/apps/NetPositive", std::string(kPages) + "vorn.html"}},
        {TERMINALSESSION_ABOUT_MANAGER,
         {"/boot/beos/apps/NetPositive", std::string(kPages) + "manager.html"}},
        {TERMINALSESSION_ABOUT_DEVELOPERS,
         {"/boot/beos/apps/NetPositive", std::string(kPages) + "index.html"}},
        {TERMINALSESSION_HELP, {"/boot/beos/apps/NetPositive", std::string(kPages) + "help.html"}},
    };
    for (const Case& c : cases) {
        TerminalSession session;
        // Init returns B_OK for the upgrade types too, although they get no command line; their
        // failure comes later, from Exec.
        ASSERT_EQ(session.Init(c.type, package, Preferences()), B_OK) << int(c.type);
        EXPECT_EQ(session.sessionType, c.type);
        EXPECT_EQ(Arguments(session), c.args) << int(c.type);
        // This range check relies on the install, remove and upgrade types having consecutive
        // values. All rows are given the same package, but a session may keep the pointer only for
        // types in this range.
        bool packageType =
            c.type >= TERMINALSESSION_INSTALL_BIN && c.type <= TERMINALSESSION_UPGRADE_DOC;
        EXPECT_EQ(session.package, packageType ? package : nullptr) << int(c.type);
    }
    // Each session ended with its turn of the loop, and the package was used again by the next, so
    // a session must not delete the package it points to.
    delete package;
}

// Covers the words that vary: the close word, the server directory, the CVS user and the USER or
// SYS area.
TEST(TerminalSession, PreferencesAndInstallAreaChangeTheirWords)
{
    Preferences();
    CaptureStdout quiet;
    {
        // Server number 12 has two digits and leaves the directory name empty, hence the double
        // slash in the expected path. num2str likewise writes an empty string for numbers outside
        // 0 to 9.
        PrefsScope prefs(1, 12, "someone");
        TerminalSession get;
        ASSERT_EQ(get.Init(TERMINALSESSION_CVS_GET, nullptr, Preferences()), B_OK);
        EXPECT_EQ(Arguments(get),
                  (Args{kTerminal, "-t", "Vorn Manager: CVS Get", "/boot/beos/bin/sh",
                        "/boot/vorn/servers//get.sh", "someone", "CLOSE"}));
        // Every Terminal script gets the close word: slot 12 of the package
        // command lines, the last slot of the others.
        Package* package = MakePackage("devel", "Tool", "1");
        // The sub-shell is left out because its line has no close word, and the upgrade types
        // because they have no line at all.
        for (char type :
             {TERMINALSESSION_FIRSTINSTALL, TERMINALSESSION_CVS_GET, TERMINALSESSION_CVS_UPDATE,
              TERMINALSESSION_INSTALL_BIN, TERMINALSESSION_REMOVE_BIN, TERMINALSESSION_INSTALL_SRC,
              TERMINALSESSION_REMOVE_SRC, TERMINALSESSION_INSTALL_DOC, TERMINALSESSION_REMOVE_DOC,
              TERMINALSESSION_BUILD_BEMENU}) {
            TerminalSession session;
            ASSERT_EQ(session.Init(type, package, Preferences()), B_OK) << int(type);
            Args args = Arguments(session);
            // Package lines have 14 words with "NO" after the close word, so it sits at index 12.
            // The other types in this loop have 6 or 7 words and end with it.
            bool packageType = args.size() == 14;
            // Stops before args.back() could be called on an empty list; the shortest line in this
            // loop has 6 words.
            ASSERT_GE(args.size(), 6u) << int(type);
            EXPECT_EQ(packageType ? args[12] : args.back(), "CLOSE") << int(type);
        }
        delete package;
    }
    {
        // A one-digit server number becomes the directory name, here /7/ in slot 4, the script
        // path.
        PrefsScope prefs(0, 7, "anoncvs");
        TerminalSession update;
        ASSERT_EQ(update.Init(TERMINALSESSION_CVS_UPDATE, nullptr, Preferences()), B_OK);
        EXPECT_EQ(Arguments(update)[4], "/boot/vorn/servers/7/update.sh");
    }

    // The category comparison is case-sensitive: "system" gives SYS in slot 11, while "System"
    // gives USER.
    Package* system = MakePackage("system", "Kernel", "5");
    Package* other = MakePackage("System", "Other", "1");
    TerminalSession systemSession, otherSession, toggledSession;
    ASSERT_EQ(systemSession.Init(TERMINALSESSION_INSTALL_BIN, system, Preferences()), B_OK);
    EXPECT_EQ(Arguments(systemSession)[11], "SYS");
    ASSERT_EQ(otherSession.Init(TERMINALSESSION_INSTALL_BIN, other, Preferences()), B_OK);
    EXPECT_EQ(Arguments(otherSession)[11], "USER");
    // The category is still "System", so this flag alone turns the area word from USER to SYS. It
    // is set after construction and must be picked up by the next Init.
    other->systemPackage = 1;
    ASSERT_EQ(toggledSession.Init(TERMINALSESSION_INSTALL_BIN, other, Preferences()), B_OK);
    EXPECT_EQ(Arguments(toggledSession)[11], "SYS");
    // The three sessions are still alive here and are destroyed after their packages, so the
    // session's destructor must not use its package pointer.
    delete system;
    delete other;
}

// The full title would be 21 bytes of prefix, 255 of name, a space and "9.9", 280 in all. Cut to
// 255 it keeps 234 of the d's and loses the version.
TEST(TerminalSession, OverlongTitleIsCutToItsArea)
{
    Preferences();
    CaptureStdout quiet;
    Package* package = MakePackage("devel", std::string(255, 'd').c_str(), "9.9");
    TerminalSession session;
    ASSERT_EQ(session.Init(TERMINALSESSION_REMOVE_DOC, package, Preferences()), B_OK);
    std::string title = Arguments(session)[2];
    EXPECT_EQ(title.size(), 255u);
    EXPECT_EQ(title.rfind("Vorn Manager Remove: ddd", 0), 0u);
    delete package;
}

TEST(TerminalSession, BadTypesAreRefusedWithTheirLines)
{
    Preferences();
    struct Case
    {
        char type;
        // A std::string, because the message holds the type as a raw character: type 0 puts a zero
        // byte in the middle of the log, where a C string would end.
        std::string log;
    } cases[] = {
        {0, std::string("ERROR: TerminalSession::Init() called with bad initType: ") + '\0' +
                "\nERROR: terminalSession::Init() failed\n"},
        {19, "ERROR: TerminalSession::Init() called with bad initType: \x13\n"
             "ERROR: terminalSession::Init() failed\n"},
    };
    for (const Case& c : cases) {
        // The count runs on from test to test, so only the difference is meaningful.
        int32 beeps = vorn::BeepCount();
        CaptureStdout capture;
        // The expected log has no line from Exec: after a failed Init, DoTerminal goes straight to
        // destroying the session and returns the error.
        EXPECT_EQ(DoTerminal(c.type, nullptr, Preferences()), VORN_ERROR);
        EXPECT_EQ(capture.Text(), "Creating Object: TerminalSession\n" + c.log +
                                      "Destroying Object: TerminalSession\n");
        // A refused type beeps twice, whereas the failing launches in the tests below beep once.
        EXPECT_EQ(vorn::BeepCount() - beeps, 2);
    }

    // Declared before the session, so it is destroyed after it and also takes in the session's
    // closing line.
    CaptureStdout capture;
    TerminalSession unset;
    // Exec without a preceding Init must give an error instead of launching anything.
    EXPECT_EQ(unset.Exec(), VORN_ERROR);
    EXPECT_NE(capture.Text().find(
                  "ERROR: TerminalSession::Exec() called with unintialized sessionType\n"),
              std::string::npos);
}

// Init only logs that the type is not implemented and lets DoTerminal go on; Exec then logs the
// same and fails, which gives the error value.
TEST(TerminalSession, UpgradeTypesAreNotImplemented)
{
    Preferences();
    Package* package = MakePackage("devel", "Tool", "1");
    // Runs in step with types below: names[i] is the ending of the constant in types[i].
    const char* names[] = {"BIN", "SRC", "DOC"};
    char types[] = {TERMINALSESSION_UPGRADE_BIN, TERMINALSESSION_UPGRADE_SRC,
                    TERMINALSESSION_UPGRADE_DOC};
    for (int i = 0; i < 3; i++) {
        int32 beeps = vorn::BeepCount();
        CaptureStdout capture;
        EXPECT_EQ(DoTerminal(types[i], package, Preferences()), VORN_ERROR);
        std::string name = std::string("TERMINALSESSION_UPGRADE_") + names[i];
        EXPECT_EQ(capture.Text(), "Creating Object: TerminalSession\n"
                                  "ERROR: TerminalSession::Init(" +
                                      name +
                                      ") not implemented\n"
                                      "ERROR: TerminalSession::Exec(" +
                                      name +
                                      ") not implemented\n"
                                      "ERROR: terminalSession::Exec() failed\n"
                                      "Destroying Object: TerminalSession\n");
        EXPECT_EQ(vorn::BeepCount() - beeps, 1);
    }
    delete package;
}

namespace {

// A Terminal that records its arguments, one per line with a zero byte
// after each, and exits with the status in the file "status" if any.
void InstallRecordingTerminal(const TestVolume& volume)
{
    // The script is run by the host's shell, so the paths written into it must be host paths. They
    // stand in single quotes and therefore must not contain one.
    std::string out = volume.Host("/boot/args");
    std::string status = volume.Host("/boot/status");
    // "$@" leaves out the program's own path, so a record starts with "-t". The redirection
    // empties the file first, so each run replaces the record of the one before.
    volume.WriteFile("/boot/beos/apps/Terminal",
                     "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + out +
                         "'\n[ -f '" + status + "' ] && exit \"$(cat '" + status +
                         "')\"\nexit 0\n");
    // Without the execute permission the script could not be started as a program.
    chmod(volume.Host("/boot/beos/apps/Terminal").c_str(), 0755);
}

// Reads the raw bytes, zero bytes included. If no run has written a record, the result is an empty
// string.
std::string Recorded(const TestVolume& volume)
{
    std::ifstream in(volume.Host("/boot/args"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(TerminalSession, RunsTheProgramAndReturnsItsExitValue)
{
    Preferences();
    TestVolume volume;
    InstallRecordingTerminal(volume);

    {
        CaptureStdout capture;
        EXPECT_EQ(DoTerminal(TERMINALSESSION_CVS_UPDATE, nullptr, Preferences()), B_OK);
        EXPECT_EQ(capture.Text(),
                  "Creating Object: TerminalSession\n"
                  "TerminalSession command line is: \"/boot/beos/apps/Terminal -t Vorn Manager: "
                  "CVS Update /boot/beos/bin/sh /boot/vorn/servers/0/update.sh anoncvs "
                  "STAYOPEN\"\n"
                  "Destroying Object: TerminalSession\n");
    }
    // The log above joins the words with spaces and so hides where each one ends; the zero bytes
    // show it. The s suffix keeps them in the string, which would otherwise stop after "-t".
    EXPECT_EQ(Recorded(volume), "-t\0Vorn Manager: CVS Update\0/boot/beos/bin/sh\0"
                                "/boot/vorn/servers/0/update.sh\0anoncvs\0STAYOPEN\0"s);

    // Names reach the program one argument each, exactly as built.
    Package* package = MakePackage("de vel", "-n 'x' \"y\"", "1 .0");
    {
        CaptureStdout quiet;
        EXPECT_EQ(DoTerminal(TERMINALSESSION_INSTALL_SRC, package, Preferences()), B_OK);
    }
    // The literal is split before "1.0b2" on purpose: written in one piece, \0 followed by 1 would
    // be read as the octal escape \01 and the zero byte would be lost.
    std::string expected = "-t\0Vorn Manager Install: -n 'x' \"y\" 1 .0\0"
                           "/boot/beos/bin/perl\0/boot/vorn/scripts/install.pl\0X86\0"
                           "SRC\0de vel\0Sub Cat\0-app\0"
                           "1.0b2\0USER\0STAYOPEN\0NO\0"s;
    EXPECT_EQ(Recorded(volume), expected);
    delete package;

    // Written only now because the runs above need the exit value 0 that the script gives without
    // this file.
    volume.WriteFile("/boot/status", "3");
    int32 beeps = vorn::BeepCount();
    CaptureStdout capture;
    // The exit value 3 comes back unchanged, not as VORN_ERROR, but it still counts as a failed
    // Exec with its log line and beep.
    EXPECT_EQ(DoTerminal(TERMINALSESSION_BUILD_BEMENU, nullptr, Preferences()), 3);
    EXPECT_NE(capture.Text().find("ERROR: terminalSession::Exec() failed\n"), std::string::npos);
    EXPECT_EQ(vorn::BeepCount() - beeps, 1);
}

TEST(TerminalSession, AProgramThatCannotStartGivesAFailure)
{
    Preferences();
    // No Terminal is installed on this volume, so the launch itself has to fail.
    TestVolume volume;
    CaptureStdout capture;
    status_t status = DoTerminal(TERMINALSESSION_SUBSHELL, nullptr, Preferences());
    // Only the sign is checked. A negative status sets a failed start apart from a program's own
    // exit value, such as the 3 above.
    EXPECT_LT(status, 0);
    // The command line is logged before the launch is tried, so it appears even though nothing
    // starts.
    EXPECT_EQ(capture.Text(), "Creating Object: TerminalSession\n"
                              "TerminalSession command line is: \"/boot/beos/apps/Terminal -t "
                              "Vorn Manager: Sub-Shell\"\n"
                              "ERROR: terminalSession::Exec() failed\n"
                              "Destroying Object: TerminalSession\n");
}
