// Package::ReadNotes fills a text view with the start of the notes file.
#include <gtest/gtest.h>

#include <string>

#include <TextView.h>

#include "Package.h"
#include "TestVolume.h"

using vorn::test::CaptureStdout;
using vorn::test::TestVolume;
using namespace std::string_literals;

namespace {

// Each test writes to a fresh TestVolume, calls ReadNotes on a view that already holds "previous",
// and compares the status, the printed text and the view afterwards. The old text shows whether a
// call replaced the view's contents or left them alone. The path is made of the four strings given
// to each Package, so the two must change together.
const std::string kNotes = "/boot/vorn/packages/c/s/a/v/notes";
const std::string kReading = "Package::ReadNotes(): reading notes file\n";

} // namespace

TEST(ReadNotes, ShowsTheStartOfTheNotesFile)
{
    struct Case
    {
        std::string contents;
        // A zero byte ends the shown text, and 20000 bytes are cut to 10240, while exactly 10240
        // are shown whole.
        std::string shown;
    } cases[] = {
        {"Some notes.\nSecond line\n", "Some notes.\nSecond line\n"},
        {"", "previous"},
        {"before\0after"s, "before"},
        {std::string(20000, 'n'), std::string(10240, 'n')},
        {std::string(10240, 'e'), std::string(10240, 'e')},
    };
    for (const Case& c : cases) {
        TestVolume volume;
        volume.WriteFile(kNotes, c.contents);
        Package package("c", "s", "a", "v");
        BTextView view(BRect(0, 0, 100, 100), "notes", BRect(0, 0, 100, 100), B_FOLLOW_ALL,
                       B_WILL_DRAW);
        view.SetText("previous");
        CaptureStdout capture;
        EXPECT_EQ(package.ReadNotes(&view), B_OK);
        EXPECT_EQ(capture.Text(), kReading);
        EXPECT_EQ(std::string(view.Text()), c.shown);
    }
}

TEST(ReadNotes, AMissingNotesFileLeavesTheView)
{
    // If an open or read hangs, SIGALRM ends the process after 20 seconds; alarm(0) below cancels
    // this for later tests.
    alarm(20);
    for (bool directory : {false, true}) {
        TestVolume volume;
        if (directory)
            volume.MakeDirectory(kNotes);
        Package package("c", "s", "a", "v");
        BTextView view(BRect(0, 0, 100, 100), "notes", BRect(0, 0, 100, 100), B_FOLLOW_ALL,
                       B_WILL_DRAW);
        view.SetText("previous");
        CaptureStdout capture;
        EXPECT_EQ(package.ReadNotes(&view), directory ? B_IS_A_DIRECTORY : B_ENTRY_NOT_FOUND);
        EXPECT_EQ(capture.Text(), kReading + "ERROR: Package::ReadNotes() cannot open file\n");
        EXPECT_STREQ(view.Text(), "previous");
    }
    alarm(0);
}
