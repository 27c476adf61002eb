// The description file reader: the version line, the key lines, and files
// that are not what they should be.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <File.h>

#include "Package.h"
#include "TableText.h"
#include "TestVolume.h"
#include "utilfuncs.h"

using vorn::test::CaptureStdout;
using vorn::test::TestVolume;
using namespace std::string_literals;

namespace {

// The four folders must match the arguments "c", "s", "a", "v" of the records below, which stand
// for category, sub-category, application and version.
const char* const kInfo = "/boot/vorn/packages/c/s/a/v/info";

// The reader writes the line it found right after this text, with the newline the line had in the
// file. The expected logs are therefore built as kFound, the line itself, kChecking and then one
// of the other texts.
const std::string kFound = "Package::ReadInfo() found line:\n";
const std::string kChecking = "Package::ReadInfo() checking for PARSER_VERSION\n";
const std::string kReading = "Package::ReadInfo_1_0() reading infoFile\n";
const std::string kMinor = "ERROR: Package::ReadInfo() found unknown versionMinor\n";
const std::string kNoVersion = "ERROR: Package::ReadInfo() could not find version\n";
const std::string kMajor = "ERROR: Package::ReadInfo() found unknown versionMajor\n";

// The line of whichever reader stops at the read limit, counted. A line
// that the limit cut has no newline, so the next text follows it at once.
size_t LimitLines(const std::string& log)
{
    size_t count = 0;
    for (const char* line :
         {"ERROR: Package::ReadInfo() file longer than 1048576 bytes, the rest is not read\n",
          "ERROR: Package::ReadInfo_1_0() file longer than 1048576 bytes, the rest is not "
          "read\n"}) {
        // The search goes on one character after the last hit, so it comes to an end and can find
        // texts that follow each other directly.
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            count++;
    }
    return count;
}

// A record whose description file holds the given bytes, read by ReadInfo.
class InfoReader
{
public:
    // Writes the file first, then makes the record and opens its infoFile, since ReadInfo does not
    // open the file itself and reports an error for an unopened one. EXPECT is used because a
    // constructor cannot hold an ASSERT.
    explicit InfoReader(const std::string& contents)
    {
        volume.WriteFile(kInfo, contents);
        package = std::make_unique<Package>("c", "s", "a", "v");
        EXPECT_EQ(package->infoFile->SetTo(kInfo, B_READ_ONLY), B_OK);
    }

    status_t Read()
    {
        // The capture begins here and not in the constructor, so the line a record writes when it
        // is created stays out of the log, which then holds the output of ReadInfo alone.
        CaptureStdout capture;
        status_t status = package->ReadInfo();
        log = capture.Text();
        return status;
    }

    // Declared before the record, so it is destroyed after it, and the files outlive the object
    // that has one of them open. It is public because a test may have to reach the file on the
    // host.
    TestVolume volume;
    std::unique_ptr<Package> package;
    std::string log;
};

} // namespace

TEST(ReadInfo, ChecksTheVersionOnTheFirstDataLine)
{
    // The results fit a check of the first and third characters of the value. 1.05 and 1x0 pass,
    // with 1 and 0 in those places; in 10.0 the third character is a dot, and 1 and 1. have no
    // third one, so these fail on the minor part. 0.9 has its own message, and 2.0 or no value at
    // all fails on the major part. The key is not compared, since VERSION passes as well.
    struct Case
    {
        std::string contents;
        status_t status;
        std::string log;
    } cases[] = {
        {"PARSER_VERSION = 1.0\n", B_OK, kFound + "PARSER_VERSION = 1.0\n" + kChecking + kReading},
        {"# comment\n\nVERSION = 1.0\n", B_OK, kFound + "VERSION = 1.0\n" + kChecking + kReading},
        {"PARSER_VERSION = 1.05\n", B_OK,
         kFound + "PARSER_VERSION = 1.05\n" + kChecking + kReading},
        {"PARSER_VERSION = 1x0\n", B_OK, kFound + "PARSER_VERSION = 1x0\n" + kChecking + kReading},
        {"PARSER_VERSION = 1.0", B_OK, kFound + "PARSER_VERSION = 1.0" + kChecking + kReading},
        {"PARSER_VERSION = 1.0\r\n", B_OK,
         kFound + "PARSER_VERSION = 1.0\r\n" + kChecking + kReading},
        {"PARSER_VERSION = 10.0\n", VORN_ERROR,
         kFound + "PARSER_VERSION = 10.0\n" + kChecking + kMinor},
        {"PARSER_VERSION = 1.1\n", VORN_ERROR,
         kFound + "PARSER_VERSION = 1.1\n" + kChecking + kMinor},
        {"PARSER_VERSION = 1\n", VORN_ERROR, kFound + "PARSER_VERSION = 1\n" + kChecking + kMinor},
        {"PARSER_VERSION = 1.\n", VORN_ERROR,
         kFound + "PARSER_VERSION = 1.\n" + kChecking + kMinor},
        {"PARSER_VERSION = 0.9\n", VORN_ERROR,
         kFound + "PARSER_VERSION = 0.9\n" + kChecking + kNoVersion},
        {"PARSER_VERSION = 2.0\n", VORN_ERROR,
         kFound + "PARSER_VERSION = 2.0\n" + kChecking + kMajor},
        {"PARSER_VERSION = \n", VORN_ERROR, kFound + "PARSER_VERSION = \n" + kChecking + kMajor},
        {"PARSER_VERSION=1.0\n", VORN_ERROR, kFound + "PARSER_VERSION=1.0\n" + kChecking + kMajor},
        {"# only\n\n# comments\n", VORN_ERROR, kChecking + kMajor},
        {"", VORN_ERROR, kChecking + kMajor},
        // A comment that starts with a space is a data line.
        {" # note\nPARSER_VERSION = 1.0\n", VORN_ERROR, kFound + " # note\n" + kChecking + kMajor},
        // A line of spaces is a data line too.
        {"   \nPARSER_VERSION = 1.0\n", VORN_ERROR, kFound + "   \n" + kChecking + kMajor},
    };
    for (const Case& c : cases) {
        // A new volume and record for each case, so no fields or file position carry over from the
        // one before.
        InfoReader reader(c.contents);
        EXPECT_EQ(reader.Read(), c.status) << c.contents;
        // The whole log is compared, so an extra line fails a case even when its status is right.
        // The contents are printed because the cases have no names.
        EXPECT_EQ(reader.log, c.log) << c.contents;
    }
}

TEST(ReadInfo, AnUnopenedFileIsReported)
{
    TestVolume volume;
    Package package("c", "s", "a", "v");
    // Made after the record, whose own creation line would otherwise be part of the text compared
    // below.
    CaptureStdout capture;
    EXPECT_EQ(package.ReadInfo(), B_NO_INIT);
    // Called directly, since ReadInfo gives up before it gets to this reader. Both check the file
    // for themselves and name themselves in their messages.
    EXPECT_EQ(package.ReadInfo_1_0(), B_NO_INIT);
    EXPECT_EQ(capture.Text(), "ERROR: Package::ReadInfo() cannot open file\n"
                              "ERROR: Package::ReadInfo_1_0() cannot open file\n");
}

// The key lines after the refused version are valid, so a reader that went on would fill the name
// and the type. The restart value is 0 here, while a reading that succeeds without a restart line
// leaves 1.
TEST(ReadInfo, AFailedVersionCheckReadsNoKeyLines)
{
    InfoReader reader("PARSER_VERSION = 2.0\nAUTHOR_NAME = A\nPACKAGE_TYPE = SINGLE\n");
    EXPECT_EQ(reader.Read(), VORN_ERROR);
    EXPECT_STREQ(reader.package->authorName, "");
    EXPECT_EQ(reader.package->packageType, 0);
    EXPECT_EQ(reader.package->packageRestart, 0);
}

// A small file with the usual mix: comment, blank line, texts, enumerations and addresses.
// Comparing the complete log also shows that the PPC line is passed over without a message.
TEST(ReadInfo_1_0, FillsTheFieldsOfASmallFile)
{
    InfoReader reader("# description of tool 1.2\n"
                      "PARSER_VERSION = 1.0\n"
                      "\n"
                      "AUTHOR_NAME = A. Author\n"
                      "PORTER_NAME = none\n"
                      "PACKAGE_DISPLAY_NAME = Tool\n"
                      "PACKAGE_TYPE = SINGLE\n"
                      "PACKAGE_LICENSE = OPEN\n"
                      "X86_BIN_URL = ftp://host/pub/tool-1.2-x86.zip\n"
                      "X86_SRC_URL = NONE\n"
                      "PPC_BIN_URL = ftp://host/pub/tool-1.2-ppc.zip\n");
    EXPECT_EQ(reader.Read(), B_OK);
    EXPECT_EQ(reader.log, kFound + "PARSER_VERSION = 1.0\n" + kChecking + kReading);
    const Package& p = *reader.package;
    EXPECT_STREQ(p.authorName, "A. Author");
    // The value none means that there is nothing to store, so the field keeps the empty text it
    // started with.
    EXPECT_STREQ(p.porterName, "");
    EXPECT_STREQ(p.packageDisplayName, "Tool");
    EXPECT_EQ(p.packageType, 1);
    EXPECT_EQ(p.packageLicense, 3);
    // No line gives the revert value, so it stays 0. The restart value below is also not given but
    // becomes 1, the number for NONE.
    EXPECT_EQ(p.packageRevert, 0);
    EXPECT_EQ(p.packageRestart, 1);
    EXPECT_STREQ(p.x86BinURL, "ftp://host/pub/tool-1.2-x86.zip");
    EXPECT_EQ(p.hasX86BinURL, 1);
    // NONE in capitals is skipped like none in small letters. The flag stays 0, the same as for
    // the documentation address, which has no line at all.
    EXPECT_STREQ(p.x86SrcURL, "");
    EXPECT_EQ(p.hasX86SrcURL, 0);
    EXPECT_EQ(p.hasX86DocURL, 0);
}

TEST(ReadInfo_1_0, EveryTextKeyFillsItsField)
{
    // Each field has its own value, so a key wired to the wrong field shows.
    std::string contents = "PARSER_VERSION = 1.0\n";
    // The order must be that of the fields array further down, because the loop compares the two
    // by index. A new key needs an entry in the same place of both.
    const char* keys[] = {"AUTHOR_NAME",      "AUTHOR_EMAIL",         "AUTHOR_URL",
                          "PORTER_NAME",      "PORTER_EMAIL",         "PORTER_URL",
                          "MAINTAINER_NAME",  "MAINTAINER_EMAIL",     "MAINTAINER_URL",
                          "PACKAGE_CATEGORY", "PACKAGE_SUBCATEGORY",  "PACKAGE_NAME",
                          "PACKAGE_VERSION",  "PACKAGE_DISPLAY_NAME", "X86_BIN_URL",
                          "X86_SRC_URL",      "X86_DOC_URL"};
    // The key is part of its own value, as in "AUTHOR_NAME = value of AUTHOR_NAME", so a failure
    // names the key whose text landed in the wrong field.
    for (const char* key : keys)
        contents += std::string(key) + " = value of " + key + "\n";
    InfoReader reader(contents);
    EXPECT_EQ(reader.Read(), B_OK);
    EXPECT_EQ(reader.log, kFound + "PARSER_VERSION = 1.0\n" + kChecking + kReading);
    const Package& p = *reader.package;
    const char* fields[] = {p.authorName,      p.authorEmail,        p.authorURL,
                            p.porterName,      p.porterEmail,        p.porterURL,
                            p.maintainerName,  p.maintainerEmail,    p.maintainerURL,
                            p.packageCategory, p.packageSubcategory, p.packageName,
                            p.packageVersion,  p.packageDisplayName, p.x86BinURL,
                            p.x86SrcURL,       p.x86DocURL};
    for (size_t i = 0; i < std::size(keys); i++)
        EXPECT_EQ(std::string(fields[i]), std::string("value of ") + keys[i]);
    EXPECT_EQ(p.hasX86BinURL, 1);
    EXPECT_EQ(p.hasX86SrcURL, 1);
    EXPECT_EQ(p.hasX86DocURL, 1);
}

TEST(ReadInfo_1_0, EnumerationValues)
{
    struct Case
    {
        const char* key;
        const char* value;
        // A pointer to member lets one loop check all the cases although they are stored in
        // different fields.
        uint8 Package::*field;
        uint8 stored;
    } cases[] = {
        {"PACKAGE_TYPE", "SINGLE", &Package::packageType, 1},
        {"PACKAGE_TYPE", "MULTI", &Package::packageType, 2},
        {"PACKAGE_REVERT", "YES", &Package::packageRevert, 1},
        {"PACKAGE_REVERT", "NO", &Package::packageRevert, 2},
        {"PACKAGE_LICENSE", "PUBLIC", &Package::packageLicense, 1},
        {"PACKAGE_LICENSE", "FREE", &Package::packageLicense, 2},
        {"PACKAGE_LICENSE", "OPEN", &Package::packageLicense, 3},
        {"PACKAGE_LICENSE", "POSTCARD", &Package::packageLicense, 4},
        {"PACKAGE_LICENSE", "SHARE", &Package::packageLicense, 5},
        {"PACKAGE_LICENSE", "COMMUNITY", &Package::packageLicense, 6},
        {"PACKAGE_LICENSE", "COMMERCIAL", &Package::packageLicense, 7},
        {"PACKAGE_LICENSE", "OTHER", &Package::packageLicense, 8},
        {"PACKAGE_LICENSE", "MIXED", &Package::packageLicense, 9},
        {"PACKAGE_RESTART", "SHELL", &Package::packageRestart, 2},
        {"PACKAGE_RESTART", "NETWORK", &Package::packageRestart, 3},
        {"PACKAGE_RESTART", "SYSTEM", &Package::packageRestart, 4},
    };
    for (const Case& c : cases) {
        InfoReader reader(std::string("PARSER_VERSION = 1.0\n") + c.key + " = " + c.value + "\n");
        EXPECT_EQ(reader.Read(), B_OK);
        EXPECT_EQ(reader.log, kFound + "PARSER_VERSION = 1.0\n" + kChecking + kReading);
        EXPECT_EQ(reader.package.get()->*c.field, c.stored) << c.key << " " << c.value;
        // The restart field is left out: a successful reading sets it to 1 even when no line
        // mentions it, so it is not 0 for the other keys.
        uint8 Package::*all[] = {&Package::packageType, &Package::packageRevert,
                                 &Package::packageLicense};
        for (uint8 Package::*other : all) {
            // The field under test holds its stored number; the remaining ones must still be 0,
            // which shows that a key writes to its own field alone.
            if (other != c.field) {
                EXPECT_EQ(reader.package.get()->*other, 0) << c.key << " " << c.value;
            }
        }
    }
}

// Each case puts its lines between a valid version and an author line. The reading must succeed,
// write exactly the listed messages and still store the author.
TEST(ReadInfo_1_0, ReportsWhatItDoesNotKnowAndGoesOn)
{
    struct Case
    {
        std::string lines;
        std::string messages;
    } cases[] = {
        {"PACKAGE_LICENSE = open\n",
         "ERROR: Package::ReadInfo_1_0() unknown value in PACKAGE_LICENSE(): \"open\"\n"},
        {"PACKAGE_TYPE = single\n",
         "ERROR: Package::ReadInfo_1_0() unknown value in PACKAGE_TYPE(): \"single\"\n"},
        {"PACKAGE_REVERT = MAYBE\n",
         "ERROR: Package::ReadInfo_1_0() unknown value in PACKAGE_REVERT(): \"MAYBE\"\n"},
        {"PACKAGE_RESTART = \n",
         "ERROR: Package::ReadInfo_1_0() unknown value in PACKAGE_RESTART(): \"\"\n"},
        {"PACKAGE_TYPE = SINGLE\r\n",
         "ERROR: Package::ReadInfo_1_0() unknown value in PACKAGE_TYPE(): \"SINGLE\r\"\n"},
        {"AUTHOR_NAME=someone\n",
         "ERROR: Package::ReadInfo_1_0() unknown token in SplitLine(): \"AUTHOR_NAME=someone\"\n"},
        {"author_name = x\n",
         "ERROR: Package::ReadInfo_1_0() unknown token in SplitLine(): \"author_name\"\n"},
        {" # indented comment\n",
         "ERROR: Package::ReadInfo_1_0() unknown token in SplitLine(): \" # indented comment\"\n"},
        {"   \n", "ERROR: Package::ReadInfo_1_0() unknown token in SplitLine(): \"   \"\n"},
        {"PARSER_VERSION = 1.0\n",
         "ERROR: Package::ReadInfo_1_0() unknown token in SplitLine(): \"PARSER_VERSION\"\n"},
        // Skipped lines say nothing, whatever their key.
        {"UNKNOWN = none\nPACKAGE_TYPE = NONE\n# x\n\nPPC_SRC_URL = y\nPPC_DOC_URL = z\n", ""},
    };
    for (const Case& c : cases) {
        InfoReader reader("PARSER_VERSION = 1.0\n" + c.lines + "AUTHOR_NAME = after\n");
        EXPECT_EQ(reader.Read(), B_OK) << c.lines;
        EXPECT_EQ(reader.log, kFound + "PARSER_VERSION = 1.0\n" + kChecking + kReading + c.messages)
            << c.lines;
        // A value that is reported must not be stored as some number either. The skipped
        // PACKAGE_TYPE = NONE also leaves 0.
        EXPECT_EQ(reader.package->packageType, 0) << c.lines;
        EXPECT_EQ(reader.package->packageLicense, 0) << c.lines;
        // Proves that the reader got past the lines in the middle.
        EXPECT_STREQ(reader.package->authorName, "after") << c.lines;
    }
}

// Repeats keys and uses values at the edge of what is skipped, to show which lines overwrite a
// field and which leave it as it was.
TEST(ReadInfo_1_0, LaterLinesWinAndSkippedLinesKeepValues)
{
    InfoReader reader("PARSER_VERSION = 1.0\n"
                      "PACKAGE_RESTART = SHELL\n"
                      "PACKAGE_RESTART = NONE\n"
                      "AUTHOR_NAME = first\n"
                      "AUTHOR_NAME = second\n"
                      "PORTER_NAME = Someone\n"
                      "PORTER_NAME = none\n"
                      "MAINTAINER_NAME = None\n"
                      "X86_DOC_URL = \n"
                      "X86_SRC_URL = http://h/src.zip\r\n"
                      "PACKAGE_DISPLAY_NAME = a = b\n");
    EXPECT_EQ(reader.Read(), B_OK);
    const Package& p = *reader.package;
    // Still SHELL, 2: the later NONE is skipped like any other none value and does not reset the
    // field to 1.
    EXPECT_EQ(p.packageRestart, 2);
    EXPECT_STREQ(p.authorName, "second");
    EXPECT_STREQ(p.porterName, "Someone");
    // Just none and NONE are skipped in these tests. The mixed spelling is taken as a name.
    EXPECT_STREQ(p.maintainerName, "None");
    EXPECT_STREQ(p.x86DocURL, "");
    // An empty value is stored all the same, and the flag is what tells it from an address that
    // was not given.
    EXPECT_EQ(p.hasX86DocURL, 1);
    // Lines end at the newline alone, so the carriage return before it becomes the last character
    // of the address.
    EXPECT_STREQ(p.x86SrcURL, "http://h/src.zip\r");
    EXPECT_EQ(p.hasX86SrcURL, 1);
    // The line is split at each " = " and the parts after the key are put together without it: "a
    // = b" gives "a" and "b", stored as "ab".
    EXPECT_STREQ(p.packageDisplayName, "ab");
}

TEST(ReadInfo_1_0, CutsLongValuesAndKeys)
{
    const std::string longValue(600, 'v');
    const std::string longKey(1500, 'K');
    // The name value has 1 << 19, or 524288, characters. That is far beyond any field but keeps
    // the file under the limit of 1048576 bytes, so the lines after it are still read.
    InfoReader reader("PARSER_VERSION = 1.0\n"
                      "AUTHOR_NAME = " +
                      longValue +
                      "\n"
                      "PACKAGE_NAME = " +
                      std::string(1 << 19, 'n') +
                      "\n"
                      "PACKAGE_TYPE = MULTI\n" +
                      longKey + " = x\n");
    EXPECT_EQ(reader.Read(), B_OK);
    const Package& p = *reader.package;
    // 255 characters are kept of the 600, and the rest of the line is dropped.
    EXPECT_EQ(std::string(p.authorName), std::string(255, 'v'));
    EXPECT_EQ(std::string(p.packageName), std::string(255, 'n'));
    // The fields beside the cut ones are untouched.
    EXPECT_STREQ(p.authorEmail, "");
    EXPECT_STREQ(p.packageVersion, "");
    // The line after the half-megabyte value is read as usual, so the cut part was passed over up
    // to its newline and not taken for further lines.
    EXPECT_EQ(p.packageType, 2);
    // The log has a single error, for the long key, which shows that values are cut without a
    // word. Of the 1500 characters of the key, 1023 are left in the message.
    EXPECT_EQ(reader.log, kFound + "PARSER_VERSION = 1.0\n" + kChecking + kReading +
                              "ERROR: Package::ReadInfo_1_0() unknown token in SplitLine(): \"" +
                              std::string(1023, 'K') + "\"\n");
}

TEST(ReadInfo_1_0, ZeroBytesAreDropped)
{
    // The literal is broken after the first \0 because the digit behind it would otherwise join
    // the escape, and "\00" is one zero byte. The s suffix keeps the full length; a plain C string
    // would end at the first zero.
    InfoReader reader("PARSER_VERSION = 1.\0"
                      "0\nAUTHOR_NAME = A\0B\nPACKAGE_TYPE = MU\0LTI\n\0\n"s);
    EXPECT_EQ(reader.Read(), B_OK);
    EXPECT_STREQ(reader.package->authorName, "AB");
    // MU and LTI close up to MULTI, so the zeros are gone before the value is compared with the
    // list.
    EXPECT_EQ(reader.package->packageType, 2);
}

// The end of the file ends the last line as a newline would: MIXED is stored as 9.
TEST(ReadInfo_1_0, ALastLineWithoutNewlineCounts)
{
    InfoReader reader("PARSER_VERSION = 1.0\nPACKAGE_LICENSE = MIXED");
    EXPECT_EQ(reader.Read(), B_OK);
    EXPECT_EQ(reader.package->packageLicense, 9);
}

TEST(ReadInfo, BinaryGarbageEndsTheReading)
{
    // A fixed pseudo-random byte pattern with zero bytes and newlines in it.
    std::string garbage;
    // The seed is fixed and the unsigned arithmetic wraps at 32 bits, so the bytes are the same in
    // every run and on every machine.
    uint32_t state = 12345;
    for (int i = 0; i < 200000; i++) {
        state = state * 1103515245u + 12345u;
        // Takes bits 16 to 23 of the state. The low bits of such a generator repeat after a short
        // period, which would make the pattern too regular.
        garbage += char(state >> 16);
    }

    InfoReader alone(garbage);
    EXPECT_EQ(alone.Read(), VORN_ERROR);
    // With 0 as its second argument, rfind looks at the start alone, so this checks that the log
    // begins with the found line. What that line holds is left open.
    EXPECT_EQ(alone.log.rfind(kFound, 0), 0u);
    EXPECT_EQ(alone.log.substr(alone.log.size() - kMajor.size()), kMajor);

    // Behind a valid version the same bytes are just lines with unknown keys, which are reported
    // and do not make the reading fail.
    InfoReader versioned("PARSER_VERSION = 1.0\n" + garbage);
    EXPECT_EQ(versioned.Read(), B_OK);
    char line[UTIL_LINE_LENGTH];
    // Another read from the same file object must find nothing left, which proves that the key
    // reader went through the garbage up to the end.
    EXPECT_EQ(ReadLine(versioned.package->infoFile.get(), line), 0) << "not read to the end";
    EXPECT_EQ(versioned.package->packageRestart, 1);
}

namespace {

// One case of the table of description files that the scripts' reader runs
// as well (tests/data/description-files.txt, whose head says the format).
struct TableCase
{
    std::string name;
    std::string contents;
    std::map<std::string, std::string> want;
    // The reading must return VORN_ERROR. Without a "fails" line in the table it must succeed.
    bool fails = false;
    // The log must hold exactly one report about the read limit; without this there must be none.
    bool longer = false;
};

// Returns the text in quotes found from the given position on. ASSERT cannot be used in a function
// that returns a value, so a line without a proper quoted text fails the test here and reading the
// table goes on.
std::string Quoted(const std::string& line, size_t from)
{
    std::string text;
    EXPECT_TRUE(vorn::test::NextQuoted(line, from, text)) << line;
    return text;
}

// Goes through the table line by line. A "case" line begins a new entry and the lines after it add
// to the last entry, so the table has to start with a "case" line before any of the others.
std::vector<TableCase> ReadTable()
{
    std::ifstream in(VORN_SOURCE_DIR "/tests/data/description-files.txt", std::ios::binary);
    EXPECT_TRUE(in.good());
    std::vector<TableCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("case ", 0) == 0) {
            cases.push_back({line.substr(5), "", {}, false, false});
        } else if (line.rfind("file ", 0) == 0) {
            // Several file lines add up to one content, in their order.
            cases.back().contents += Quoted(line, 5);
        } else if (line.rfind("want ", 0) == 0) {
            // For want AUTHOR_NAME "A", the key starts at 5 and the next space is at 16, so the
            // key is the 11 characters between. The quoted text is looked for from that space on.
            size_t space = line.find(' ', 5);
            cases.back().want[line.substr(5, space - 5)] = Quoted(line, space);
        } else if (line == "fails") {
            cases.back().fails = true;
        } else if (line == "longer") {
            cases.back().longer = true;
        } else {
            // A misspelt line fails the test, where skipping it would quietly weaken the case it
            // belongs to.
            EXPECT_TRUE(line.empty() || line[0] == '#') << "not a line of the table: " << line;
        }
    }
    return cases;
}

// What a reading stored, in the table's terms: the texts that are set (a
// URL by its flag, so an empty one shows), and the enumerations by their
// value texts.
std::map<std::string, std::string> StoredValues(const Package& p)
{
    std::map<std::string, std::string> stored;
    const std::pair<const char*, const char*> texts[] = {
        {"AUTHOR_NAME", p.authorName},
        {"AUTHOR_EMAIL", p.authorEmail},
        {"AUTHOR_URL", p.authorURL},
        {"PORTER_NAME", p.porterName},
        {"PORTER_EMAIL", p.porterEmail},
        {"PORTER_URL", p.porterURL},
        {"MAINTAINER_NAME", p.maintainerName},
        {"MAINTAINER_EMAIL", p.maintainerEmail},
        {"MAINTAINER_URL", p.maintainerURL},
        {"PACKAGE_CATEGORY", p.packageCategory},
        {"PACKAGE_SUBCATEGORY", p.packageSubcategory},
        {"PACKAGE_NAME", p.packageName},
        {"PACKAGE_VERSION", p.packageVersion},
        {"PACKAGE_DISPLAY_NAME", p.packageDisplayName},
    };
    for (const auto& [key, value] : texts) {
        // An empty field looks the same whether its line was empty or missing, so it is left out.
        // The test drops empty wanted texts for the same reason.
        if (value[0])
            stored[key] = value;
    }
    const std::tuple<const char*, const char*, uint8> urls[] = {
        {"X86_BIN_URL", p.x86BinURL, p.hasX86BinURL},
        {"X86_SRC_URL", p.x86SrcURL, p.hasX86SrcURL},
        {"X86_DOC_URL", p.x86DocURL, p.hasX86DocURL},
    };
    for (const auto& [key, value, flag] : urls) {
        if (flag)
            stored[key] = value;
    }
    const std::tuple<const char*, uint8, std::vector<const char*>> enums[] = {
        {"PACKAGE_TYPE", p.packageType, {"SINGLE", "MULTI"}},
        {"PACKAGE_REVERT", p.packageRevert, {"YES", "NO"}},
        {"PACKAGE_LICENSE",
         p.packageLicense,
         {"PUBLIC", "FREE", "OPEN", "POSTCARD", "SHARE", "COMMUNITY", "COMMERCIAL", "OTHER",
          "MIXED"}},
        // NONE, 1, is also what a reading leaves when no line set it.
        {"PACKAGE_RESTART", p.packageRestart, {"NONE", "SHELL", "NETWORK", "SYSTEM"}},
    };
    for (const auto& [key, number, names] : enums) {
        // The numbers start at 1 and the names at 0, so a licence of 3 gives names[2], OPEN. Zero
        // means not set and is left out. A number above the list is left out too, and then shows
        // as a missing key when the maps are compared.
        if (number > 0 && number <= names.size())
            stored[key] = names[number - 1];
    }
    return stored;
}

} // namespace

TEST(ReadInfo, TheTableOfDescriptionFiles)
{
    std::vector<TableCase> cases = ReadTable();
    // Without this, a table that could not be read would pass, as the loop would have nothing to
    // check.
    ASSERT_FALSE(cases.empty());
    for (const TableCase& c : cases) {
        InfoReader reader(c.contents);
        status_t status = reader.Read();
        EXPECT_EQ(status, c.fails ? VORN_ERROR : B_OK) << c.name;
        std::map<std::string, std::string> want;
        for (const auto& [key, value] : c.want) {
            // An empty text is no text to the record, unless a flag says so.
            if (!value.empty() || key.rfind("X86_", 0) == 0)
                want[key] = value;
        }
        // A successful reading leaves the restart value at 1, which StoredValues turns into NONE,
        // so the table need not say it for each file. A failed one leaves 0, and no entry is
        // expected.
        if (!c.fails && !want.count("PACKAGE_RESTART"))
            want["PACKAGE_RESTART"] = "NONE";
        // Comparing the complete maps also catches values that were stored although the table does
        // not list them.
        EXPECT_EQ(StoredValues(*reader.package), want) << c.name;
        EXPECT_EQ(LimitLines(reader.log), c.longer ? 1u : 0u) << c.name;
    }
}

TEST(ReadInfo, ASparseFileIsReadOnlyToTheLimit)
{
    InfoReader reader("PARSER_VERSION = 1.0\n");
    // Makes the file one gigabyte long, 1 << 30 bytes, after the record has opened it. The added
    // part reads as zero bytes and takes up hardly any space on the disk. It has no newline, so a
    // reader without a limit would go through all of it for one line.
    ASSERT_EQ(truncate(reader.volume.Host(kInfo).c_str(), off_t(1) << 30), 0);
    EXPECT_EQ(reader.Read(), B_OK);
    // The position shows how far the reader really went. One byte past the limit is allowed,
    // enough to notice that the file goes on.
    EXPECT_LE(reader.package->infoFile->Position(), PACKAGE_INFO_LIMIT + 1);
    EXPECT_EQ(LimitLines(reader.log), 1u);
}
