// The line and string helpers: reading lines, splitting 'KEY = value',
// digits and the file name of a URL.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <File.h>

#include "TestVolume.h"
#include "utilfuncs.h"

using vorn::test::TestVolume;

namespace {

// One ReadLine call: the text left in the buffer up to its terminator, and the value returned.
struct Line
{
    std::string text;
    // Bytes consumed, plus one if the line ended in a newline: "abc\n" gives 5, "abc" gives 3 and
    // a blank line gives 2. It is not the length of the text.
    int count;
};

// Reads every line of the contents with the given buffer size, plus the
// final call that returns 0; checks that nothing past the buffer is touched.
std::vector<Line> ReadAll(const std::string& contents, size_t size = UTIL_LINE_LENGTH,
                          off_t end = -1)
{
    TestVolume volume;
    volume.WriteFile("/boot/file", contents);
    BFile file("/boot/file", B_READ_ONLY);
    EXPECT_EQ(file.InitCheck(), B_OK);
    // The 64 extra bytes are a guard area. ReadLine is told only about size, so they must still
    // hold the fill value after every call.
    std::vector<char> buffer(size + 64, '\x55');
    std::vector<Line> lines;
    // The limit turns a ReadLine that never returns 0 into a failed comparison instead of an
    // endless loop.
    for (int guard = 0; guard < 100; guard++) {
        int count = ReadLine(&file, buffer.data(), size, end);
        for (size_t i = size; i < buffer.size(); i++)
            EXPECT_EQ(buffer[i], '\x55') << "written past the buffer at " << i;
        // Stored before the check for 0, so every expected list ends with the {"", 0} of the final
        // call.
        lines.push_back({std::string(buffer.data()), count});
        if (count == 0)
            break;
    }
    return lines;
}

} // namespace

// Zero bytes are dropped from the text but counted: "a", zero, "b", newline gives "ab\n" and 5. A
// lone zero byte gives empty text with count 1, so only the count tells the end of the file.
// Carriage returns are kept.
TEST(ReadLine, ReturnsLinesAndCounts)
{
    struct Case
    {
        // Contents with zero bytes are built with an explicit length, since a plain literal would
        // be cut at the first one.
        std::string contents;
        std::vector<Line> lines;
    } cases[] = {
        {"", {{"", 0}}},
        {"abc\n", {{"abc\n", 5}, {"", 0}}},
        {"\n", {{"\n", 2}, {"", 0}}},
        {"abc", {{"abc", 3}, {"", 0}}},
        {"a\nbc\n\nd", {{"a\n", 3}, {"bc\n", 4}, {"\n", 2}, {"d", 1}, {"", 0}}},
        {std::string("a\0b\n", 4), {{"ab\n", 5}, {"", 0}}},
        {std::string("\0\0\n", 3), {{"\n", 4}, {"", 0}}},
        {std::string("\0", 1), {{"", 1}, {"", 0}}},
        {"a\r\nb\r\n", {{"a\r\n", 4}, {"b\r\n", 4}, {"", 0}}},
        {"\xff\x80#\n", {{"\xff\x80#\n", 5}, {"", 0}}},
    };
    for (const Case& c : cases) {
        std::vector<Line> lines = ReadAll(c.contents);
        // Must stop the test on a mismatch, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(lines.size(), c.lines.size()) << c.contents;
        for (size_t i = 0; i < lines.size(); i++) {
            EXPECT_EQ(lines[i].text, c.lines[i].text) << c.contents << " line " << i;
            EXPECT_EQ(lines[i].count, c.lines[i].count) << c.contents << " line " << i;
        }
    }
}

// The rest of a cut line is consumed and counted, so the next call starts on the next line. With
// size 8, "abcdefghij\n" leaves six letters, the newline and the terminator, and returns 11 + 1 =
// 12.
TEST(ReadLine, CutsAnOverlongLineAndGoesOnWithTheNext)
{
    const std::string longLine(3000, 'x');
    const std::string megabyte(1 << 20, 'y');
    struct Case
    {
        std::string contents;
        // Two bytes are reserved even if the line has no newline, hence 2046 characters of 2048.
        // Size 2 has room for just the newline and size 1 for just the terminator.
        size_t size;
        std::vector<Line> lines;
    } cases[] = {
        // The text keeps room for its newline and terminator.
        {longLine + "\nnext\n",
         UTIL_LINE_LENGTH,
         {{std::string(2046, 'x') + "\n", 3002}, {"next\n", 6}, {"", 0}}},
        {std::string(2046, 'z') + "\n",
         UTIL_LINE_LENGTH,
         {{std::string(2046, 'z') + "\n", 2048}, {"", 0}}},
        {longLine, UTIL_LINE_LENGTH, {{std::string(2046, 'x'), 3000}, {"", 0}}},
        {megabyte + "\nend",
         UTIL_LINE_LENGTH,
         {{std::string(2046, 'y') + "\n", (1 << 20) + 2}, {"end", 3}, {"", 0}}},
        {"abcdefghij\nk\n", 8, {{"abcdef\n", 12}, {"k\n", 3}, {"", 0}}},
        {"ab\n", 2, {{"\n", 4}, {"", 0}}},
        {"ab\n", 1, {{"", 4}, {"", 0}}},
    };
    for (const Case& c : cases) {
        std::vector<Line> lines = ReadAll(c.contents, c.size);
        ASSERT_EQ(lines.size(), c.lines.size()) << c.size;
        for (size_t i = 0; i < lines.size(); i++) {
            EXPECT_EQ(lines[i].text, c.lines[i].text) << c.size << " line " << i;
            EXPECT_EQ(lines[i].count, c.lines[i].count) << c.size << " line " << i;
        }
    }
}

// The byte at position end is no longer read. With end 6, "abc\n" takes positions 0 to 3 and the
// next call gets "de" with count 2; with end 3 the newline is left out, so the count is 3 and not
// 5.
TEST(ReadLine, StopsAtTheEndPositionAsAtTheEndOfTheFile)
{
    struct Case
    {
        std::string contents;
        // May lie beyond the end of the file, as the 100 does; the file's own end then applies.
        // ReadAll's default of -1 sets no end position.
        off_t end;
        std::vector<Line> lines;
    } cases[] = {
        {"abc\ndef\n", 6, {{"abc\n", 5}, {"de", 2}, {"", 0}}},
        {"abc\ndef\n", 4, {{"abc\n", 5}, {"", 0}}},
        {"abc\ndef\n", 3, {{"abc", 3}, {"", 0}}},
        {"abc\ndef\n", 0, {{"", 0}}},
        {"abc\n", 100, {{"abc\n", 5}, {"", 0}}},
        {std::string(3000, 'x') + "\nnext\n", 2500, {{std::string(2046, 'x'), 2500}, {"", 0}}},
        {std::string("a\0\0b\n", 5), 3, {{"a", 3}, {"", 0}}},
    };
    for (const Case& c : cases) {
        std::vector<Line> lines = ReadAll(c.contents, UTIL_LINE_LENGTH, c.end);
        ASSERT_EQ(lines.size(), c.lines.size()) << c.end;
        for (size_t i = 0; i < lines.size(); i++) {
            EXPECT_EQ(lines[i].text, c.lines[i].text) << c.end << " line " << i;
            EXPECT_EQ(lines[i].count, c.lines[i].count) << c.end << " line " << i;
        }
    }
}

TEST(ReadLine, AnUnopenedFileReadsAsEmpty)
{
    BFile file;
    char line[UTIL_LINE_LENGTH];
    // Old text in the buffer shows that ReadLine empties it even when there is nothing to read.
    strcpy(line, "stale");
    EXPECT_EQ(ReadLine(&file, line), 0);
    EXPECT_STREQ(line, "");
}

// A group is a space, the separator and a space, so "A=b" and " =" are not split. The first group
// switches to the value and later ones are dropped, so "A = b = c" gives "bc". Further spaces
// stay, and a newline ends the parse.
TEST(SplitLine, SplitsAtEverySeparatorGroup)
{
    struct Case
    {
        const char* line;
        const char* key;
        const char* value;
    } cases[] = {
        {"PACKAGE_TYPE = SINGLE\n", "PACKAGE_TYPE", "SINGLE"},
        {"PACKAGE_TYPE = SINGLE", "PACKAGE_TYPE", "SINGLE"},
        {"A = b = c", "A", "bc"},
        {"A=b", "A=b", ""},
        {" A = b", " A", "b"},
        {"A =  b \n", "A", " b "},
        {"no separator here\n", "no separator here", ""},
        {" = x", "", "x"},
        {"KEY = \n", "KEY", ""},
        {"KEY = value\r\n", "KEY", "value\r"},
        {"K = a\nB = c", "K", "a"},
        {"", "", ""},
        {"\n", "", ""},
        {" =", " =", ""},
        {"A = ", "A", ""},
        {"A  = b", "A ", "b"},
    };
    for (const Case& c : cases) {
        char key[UTIL_TOKEN_LENGTH];
        char value[UTIL_TOKEN_LENGTH];
        // Filled beforehand so that the rows expecting an empty key or value prove that SplitLine
        // writes both.
        strcpy(key, "stale");
        strcpy(value, "stale");
        // The result is 0 even without a separator. An empty value does not tell the cases apart
        // either, since "KEY = " gives one too.
        EXPECT_EQ(SplitLine(c.line, key, value, '='), 0);
        EXPECT_STREQ(key, c.key) << c.line;
        EXPECT_STREQ(value, c.value) << c.line;
    }
}

TEST(SplitLine, CutsKeyAndValueToTheirBuffers)
{
    const std::string longKey(2000, 'k');
    const std::string longValue(2000, 'v');
    // Sixteen bytes more than SplitLine may use; the loop below checks that they keep their fill
    // value.
    char key[UTIL_TOKEN_LENGTH + 16];
    char value[UTIL_TOKEN_LENGTH + 16];
    memset(key, 0x55, sizeof key);
    memset(value, 0x55, sizeof value);
    SplitLine((longKey + " = " + longValue + "\n").c_str(), key, value, '=');
    // 1023 characters and the terminator fill the buffer. The sizes are not passed here, so the
    // defaults set this limit.
    EXPECT_EQ(std::string(key), std::string(1023, 'k'));
    EXPECT_EQ(std::string(value), std::string(1023, 'v'));
    for (size_t i = UTIL_TOKEN_LENGTH; i < sizeof key; i++) {
        EXPECT_EQ(key[i], '\x55');
        EXPECT_EQ(value[i], '\x55');
    }

    // A separator group after the cut still switches to the value.
    char small[4];
    char rest[4];
    SplitLine("abcdef = uvwxyz", small, rest, '=', sizeof small, sizeof rest);
    EXPECT_STREQ(small, "abc");
    EXPECT_STREQ(rest, "uvw");
}

TEST(Digits, Num2strAndStr2num)
{
    for (int n = 0; n <= 9; n++) {
        // Both bytes start as x, so the checks show that the digit and its terminator were really
        // written.
        char text[2] = {'x', 'x'};
        num2str(n, text);
        EXPECT_EQ(text[0], '0' + n);
        EXPECT_EQ(text[1], '\0');
        EXPECT_EQ(str2num(text), n);
    }
    // Numbers that are not a single digit give an empty string, the negative ones and both int
    // limits included.
    for (int n : {10, -1, 42, INT_MIN, INT_MAX}) {
        char text[2] = {'x', 'x'};
        num2str(n, text);
        EXPECT_EQ(text[0], '\0') << n;
    }
    // Only the first character counts, so "12" gives 1 and " 1" gives -1. '/' and ':' are the
    // neighbours of '0' and '9' in ASCII, and 0xb0 is '0' with the high bit set, which must not
    // pass for a digit.
    struct Case
    {
        const char* text;
        int number;
    } cases[] = {{"", -1},  {"7x", 7}, {"12", 1},    {"x7", -1}, {" 1", -1},
                 {"/", -1}, {":", -1}, {"\xb0", -1}, {"9", 9}};
    for (const Case& c : cases)
        EXPECT_EQ(str2num(c.text), c.number) << c.text;
}

// Without a slash the whole text is the name, and a trailing slash gives an empty one. The size
// includes the terminator: size 4 turns "abcdef" into "abc", and size 1 leaves an empty string.
TEST(Url2file, TakesWhatFollowsTheLastSlash)
{
    struct Case
    {
        std::string url;
        size_t size;
        std::string file;
    } cases[] = {
        {"ftp://host/pub/app-1.0.zip", UTIL_NAME_LENGTH, "app-1.0.zip"},
        {"http://host/dir/", UTIL_NAME_LENGTH, ""},
        {"", UTIL_NAME_LENGTH, ""},
        {"bare-file.zip", UTIL_NAME_LENGTH, "bare-file.zip"},
        {"/", UTIL_NAME_LENGTH, ""},
        {"a/b/c", UTIL_NAME_LENGTH, "c"},
        {"http://h/" + std::string(300, 'n'), UTIL_NAME_LENGTH, std::string(255, 'n')},
        {"http://h/abcdef", 4, "abc"},
        {"abcdef", 1, ""},
    };
    for (const Case& c : cases) {
        std::vector<char> url(c.url.begin(), c.url.end());
        url.push_back('\0');
        // Sixteen guard bytes follow the size passed on and must stay untouched.
        std::vector<char> file(c.size + 16, '\x55');
        url2file(url.data(), file.data(), c.size);
        EXPECT_EQ(std::string(file.data()), c.file) << c.url;
        // The URL is handed over as a writable buffer but must come back unchanged.
        EXPECT_EQ(std::string(url.data()), c.url);
        for (size_t i = c.size; i < file.size(); i++)
            EXPECT_EQ(file[i], '\x55') << c.url;
    }
}

TEST(Revstring, ReversesInPlace)
{
    std::string longText;
    // 3000 characters are more than UTIL_LINE_LENGTH, so a reversal through a line-sized buffer
    // would fail here.
    for (int i = 0; i < 3000; i++)
        longText += char('a' + i % 26);
    std::string longReversed(longText.rbegin(), longText.rend());
    struct Case
    {
        std::string text;
        std::string reversed;
    } cases[] = {{"", ""}, {"a", "a"}, {"ab", "ba"}, {"abc", "cba"}, {longText, longReversed}};
    for (const Case& c : cases) {
        // The reversal happens in place, so it needs a writable copy with its own terminator,
        // which has to stay at the end.
        std::vector<char> text(c.text.begin(), c.text.end());
        text.push_back('\0');
        revstring(text.data());
        EXPECT_EQ(std::string(text.data()), c.reversed);
    }
}
