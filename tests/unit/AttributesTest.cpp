// File attributes on extended attributes, file types and type icons.
#include <cstring>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <Bitmap.h>
#include <File.h>
#include <MimeType.h>
#include <NodeInfo.h>
#include <TypeConstants.h>
#include <fs_attr.h>

#include "TestVolume.h"

namespace {

// Checks the attribute calls, BNodeInfo and BMimeType against files of a test volume. SetUp writes
// one file and opens a descriptor that the fs_attr calls work on, while Raw() reads the same file
// by its host path with getxattr. Comparing the two shows both what the library reports and what
// is really stored: values under "user.", and the type of a non-string value in a companion
// attribute. The MimeTypeTest cases need no file and stand outside the fixture.
class AttributesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The file has to exist before the open, which does not create it. The descriptor is
        // write-only, yet the tests also read attributes through it.
        volume.WriteFile("/boot/file", "contents");
        path = volume.Host("/boot/file");
        fd = open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
    }
    // Runs even when SetUp failed on its assertion; close(-1) then just returns an error.
    void TearDown() override { close(fd); }

    std::string Raw(const char* name)
    {
        char value[256];
        ssize_t size = getxattr(path.c_str(), name, value, sizeof(value));
        return size < 0 ? "<none>" : std::string(value, size_t(size));
    }

    vorn::test::TestVolume volume;
    std::string path;
    int fd = -1;
};

TEST_F(AttributesTest, StringsAreStoredAsTheyAreInTheUserNamespace)
{
    // The length counts the final zero: three letters and the terminator make 4 bytes, and all 4
    // are stored.
    ASSERT_EQ(fs_write_attr(fd, "META:name", B_STRING_TYPE, 0, "Ann", 4), 4);
    EXPECT_EQ(Raw("user.META:name"), std::string("Ann", 4));
    // A string keeps no companion: the type is the default.
    EXPECT_EQ(Raw("user.vorn.type:META:name"), "<none>");

    attr_info info;
    ASSERT_EQ(fs_stat_attr(fd, "META:name", &info), 0);
    EXPECT_EQ(info.type, uint32(B_STRING_TYPE));
    EXPECT_EQ(info.size, 4);

    char buffer[16] = {};
    // The result is the size of the value, not of the buffer: 4, although 16 bytes were offered.
    EXPECT_EQ(fs_read_attr(fd, "META:name", B_STRING_TYPE, 0, buffer, sizeof(buffer)), 4);
    EXPECT_STREQ(buffer, "Ann");
    // Starting at offset 1, two bytes of "Ann" are "nn". No terminator is added, so the check
    // builds its string with a length.
    EXPECT_EQ(fs_read_attr(fd, "META:name", B_STRING_TYPE, 1, buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "nn");
}

TEST_F(AttributesTest, WritingAgainReplacesAndOtherTypesAreRemembered)
{
    ASSERT_EQ(fs_write_attr(fd, "META:name", B_STRING_TYPE, 0, "Annabel", 8), 8);
    // A shorter value replaces the whole old one: 3 bytes remain of the former 8, with no tail of
    // "Annabel" behind them.
    ASSERT_EQ(fs_write_attr(fd, "META:name", B_STRING_TYPE, 0, "Bo", 3), 3);
    EXPECT_EQ(Raw("user.META:name"), std::string("Bo", 3));

    int32 number = 42;
    ASSERT_EQ(fs_write_attr(fd, "count", B_INT32_TYPE, 0, &number, sizeof(number)), 4);
    attr_info info;
    ASSERT_EQ(fs_stat_attr(fd, "count", &info), 0);
    EXPECT_EQ(info.type, uint32(B_INT32_TYPE));
    // The companion holds the type code as its four letters.
    EXPECT_EQ(Raw("user.vorn.type:count"), "LONG");
    // Written as a string again, the companion goes.
    ASSERT_EQ(fs_write_attr(fd, "count", B_STRING_TYPE, 0, "42", 3), 3);
    EXPECT_EQ(Raw("user.vorn.type:count"), "<none>");

    ASSERT_EQ(fs_remove_attr(fd, "count"), 0);
    // Failure is reported the POSIX way, with -1 and errno, not with a status_t.
    EXPECT_EQ(fs_stat_attr(fd, "count", &info), -1);
    EXPECT_EQ(errno, ENODATA);
}

TEST_F(AttributesTest, TheAttributeDirectoryListsOurNamesOnly)
{
    int32 number = 1;
    fs_write_attr(fd, "META:title", B_STRING_TYPE, 0, "T", 2);
    fs_write_attr(fd, "count", B_INT32_TYPE, 0, &number, sizeof(number));
    // Set past the library, as another program would do it. It is listed too, with the "user."
    // prefix taken off.
    ASSERT_EQ(setxattr(path.c_str(), "user.other", "x", 1, 0), 0);

    // The attribute directory is opened by the path inside the volume, while getxattr and setxattr
    // need the host path.
    attr_dir* dir = fs_open_attr_dir("/boot/file");
    ASSERT_NE(dir, nullptr);
    std::set<std::string> names;
    while (attr_dirent* entry = fs_read_attr_dir(dir))
        names.insert(entry->d_name);
    // The companion of "count" exists by now but must not appear as a name. A set is compared
    // because the order of the listing is not fixed.
    EXPECT_EQ(names, (std::set<std::string>{"META:title", "count", "other"}));
    // The loop above read to the end, so only a rewind can make an entry available again.
    fs_rewind_attr_dir(dir);
    EXPECT_NE(fs_read_attr_dir(dir), nullptr);
    EXPECT_EQ(fs_close_attr_dir(dir), 0);

    EXPECT_EQ(fs_open_attr_dir("/boot/missing"), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(AttributesTest, BadArgumentsFail)
{
    std::string longName(300, 'n');
    // Linux allows at most 255 bytes for an attribute name, so 300 cannot be stored.
    EXPECT_EQ(fs_write_attr(fd, longName.c_str(), B_STRING_TYPE, 0, "x", 2), -1);
    EXPECT_EQ(fs_write_attr(fd, "", B_STRING_TYPE, 0, "x", 2), -1);
    EXPECT_EQ(fs_write_attr(-1, "name", B_STRING_TYPE, 0, "x", 2), -1);
    char buffer[4];
    EXPECT_EQ(fs_read_attr(fd, "missing", B_STRING_TYPE, 0, buffer, sizeof(buffer)), -1);
}

TEST_F(AttributesTest, FileTypesUseTheFreedesktopAttribute)
{
    BFile file("/boot/file", B_WRITE_ONLY);
    ASSERT_EQ(file.InitCheck(), B_OK);
    BNodeInfo info(&file);
    ASSERT_EQ(info.InitCheck(), B_OK);
    char type[B_MIME_TYPE_LENGTH];
    EXPECT_EQ(info.GetType(type), B_ENTRY_NOT_FOUND);

    ASSERT_EQ(info.SetType("application/x-person"), B_OK);
    // The type is stored without a final zero, unlike the strings written above; an extra byte
    // would make this comparison fail.
    EXPECT_EQ(Raw("user.mime_type"), "application/x-person");
    ASSERT_EQ(info.GetType(type), B_OK);
    EXPECT_STREQ(type, "application/x-person");

    // A malformed type is refused without touching the stored one, whereas a null type below
    // removes the attribute.
    EXPECT_EQ(info.SetType("not a type"), B_BAD_VALUE);
    EXPECT_EQ(Raw("user.mime_type"), "application/x-person");
    ASSERT_EQ(info.SetType(nullptr), B_OK);
    EXPECT_EQ(Raw("user.mime_type"), "<none>");

    BFile missing("/boot/missing", B_WRITE_ONLY);
    EXPECT_NE(BNodeInfo(&missing).InitCheck(), B_OK);
}

TEST(MimeTypeTest, Validity)
{
    // A valid type has exactly one slash with text on both sides, and no spaces or quotes. Null is
    // an accepted argument and simply not valid.
    struct Case
    {
        const char* type;
        bool valid;
    } cases[] = {
        {"text/html", true},   {"application/x-vnd.Be-bookmark", true},
        {"text", false},       {"/html", false},
        {"text/", false},      {"text/html/x", false},
        {"text/ht ml", false}, {"text/\"x\"", false},
        {"", false},           {nullptr, false},
    };
    for (auto& c : cases)
        EXPECT_EQ(BMimeType::IsValid(c.type), c.valid) << (c.type ? c.type : "null");
}

// Counts the pixels of a B_CMAP8 icon that are not transparent.
int32 Opaque(const BBitmap& icon)
{
    int32 count = 0;
    const uint8* bits = static_cast<const uint8*>(icon.Bits());
    for (int32 y = 0; y < icon.Height(); y++) {
        // Rows are addressed through BytesPerRow because a row may be padded beyond its visible
        // pixels; the padding is not counted.
        for (int32 x = 0; x < icon.Width(); x++)
            count += bits[y * icon.BytesPerRow() + x] != B_TRANSPARENT_MAGIC_CMAP8;
    }
    return count;
}

TEST(MimeTypeTest, BookmarkAndPersonHaveIconsOfBothSizes)
{
    // Our own drawings, with no icon theme to find.
    const char* home = getenv("HOME");
    // The values are copied because setenv may invalidate the pointers getenv returned. Later dirs
    // is only tested for null.
    std::string savedHome = home ? home : "";
    const char* dirs = getenv("XDG_DATA_DIRS");
    std::string savedDirs = dirs ? dirs : "";
    setenv("XDG_DATA_DIRS", "/nonexistent", 1);
    setenv("HOME", "/nonexistent", 1);
    unsetenv("XDG_DATA_HOME");

    for (const char* type : {"application/x-vnd.Be-bookmark", "application/x-person"}) {
        for (icon_size size : {B_MINI_ICON, B_LARGE_ICON}) {
            BBitmap icon(BRect(0, 0, size - 1, size - 1), B_CMAP8);
            // Starting fully transparent means that Opaque() counts only pixels GetIcon drew. The
            // lower bound below is 32 of 256 pixels for the mini icon and 128 of 1024 for the
            // large one.
            memset(icon.Bits(), B_TRANSPARENT_MAGIC_CMAP8, size_t(icon.BitsLength()));
            EXPECT_EQ(BMimeType(type).GetIcon(&icon, size), B_OK) << type;
            int32 opaque = Opaque(icon);
            // Something is drawn, and not the whole square.
            EXPECT_GT(opaque, size * size / 8) << type << " " << size;
            EXPECT_LT(opaque, size * size) << type << " " << size;
        }
    }
    BBitmap icon(BRect(0, 0, 15, 15), B_CMAP8);
    EXPECT_EQ(BMimeType("application/x-vorn-nothing").GetIcon(&icon, B_MINI_ICON),
              B_ENTRY_NOT_FOUND);
    // The type has an icon, so the failure here comes from the bitmap: 8 x 8 pixels cannot take a
    // mini icon of 16 x 16.
    BBitmap small(BRect(0, 0, 7, 7), B_CMAP8);
    EXPECT_EQ(BMimeType("application/x-person").GetIcon(&small, B_MINI_ICON), B_BAD_VALUE);

    setenv("HOME", savedHome.c_str(), 1);
    if (dirs)
        setenv("XDG_DATA_DIRS", savedDirs.c_str(), 1);
    else
        unsetenv("XDG_DATA_DIRS");
}

} // namespace
