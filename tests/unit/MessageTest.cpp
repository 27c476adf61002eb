// Messages: typed fields in the order added, finding, replacing, copying.
#include <gtest/gtest.h>

#include <cstring>

#include <Message.h>

namespace {

// Adds eight fields of different types, then reads them back twice: by index, which shows the
// order they were added in, and by name, which shows the values. The adds use ASSERT because the
// later checks count on all eight being there.
TEST(MessageTest, FieldsKeepTypeValueAndOrder)
{
    BMessage message(FourCC('a', 'r', 'p', 'l'));
    entry_ref ref("/boot/vorn/packages");
    int marker = 0;
    const char mime[] = "http://example.org/";
    ASSERT_EQ(message.AddInt32("be:actions", int32(B_COPY_TARGET)), B_OK);
    ASSERT_EQ(message.AddBool("flag", true), B_OK);
    ASSERT_EQ(message.AddString("be:types", "application/octet-stream"), B_OK);
    // The address of a local serves as a distinct pointer value. The test compares it later and
    // does not read through it.
    ASSERT_EQ(message.AddPointer("self", &marker), B_OK);
    ASSERT_EQ(message.AddPoint("where", BPoint(3.5f, -2)), B_OK);
    ASSERT_EQ(message.AddRect("frame", BRect(25, 50, 645, 568)), B_OK);
    ASSERT_EQ(message.AddRef("directory", &ref), B_OK);
    // sizeof counts the array's terminating zero, so 20 bytes go in for 19 characters. The size
    // check further down expects the same 20.
    ASSERT_EQ(message.AddData("text/plain", B_MIME_TYPE, mime, sizeof mime), B_OK);

    EXPECT_EQ(message.what, FourCC('a', 'r', 'p', 'l'));
    struct Expected
    {
        const char* name;
        type_code type;
    };
    const Expected order[] = {
        {"be:actions", B_INT32_TYPE}, {"flag", B_BOOL_TYPE},       {"be:types", B_STRING_TYPE},
        {"self", B_POINTER_TYPE},     {"where", B_POINT_TYPE},     {"frame", B_RECT_TYPE},
        {"directory", B_REF_TYPE},    {"text/plain", B_MIME_TYPE},
    };
    // This must stop the test on failure, since the loop below takes eight names for granted.
    ASSERT_EQ(message.CountNames(B_ANY_TYPE), 8);
    for (int32 i = 0; i < 8; i++) {
        const char* name = nullptr;
        type_code type = 0;
        int32 count = 0;
        ASSERT_EQ(message.GetInfo(B_ANY_TYPE, i, &name, &type, &count), B_OK) << i;
        EXPECT_STREQ(name, order[i].name);
        EXPECT_EQ(type, order[i].type) << name;
        EXPECT_EQ(count, 1) << name;
    }
    // Eight names have the indexes 0 to 7, so 8 is the first one past the end.
    EXPECT_EQ(message.GetInfo(B_ANY_TYPE, 8, nullptr, nullptr), B_BAD_INDEX);

    int32 actions = 0;
    bool flag = false;
    const char* types = nullptr;
    void* pointer = nullptr;
    BPoint where;
    BRect frame;
    entry_ref found;
    const void* data = nullptr;
    ssize_t size = 0;
    EXPECT_EQ(message.FindInt32("be:actions", &actions), B_OK);
    // Pins the number behind B_COPY_TARGET to the four characters, so a change of the constant
    // shows here.
    EXPECT_EQ(actions, int32(FourCC('D', 'D', 'C', 'P')));
    EXPECT_EQ(message.FindBool("flag", &flag), B_OK);
    EXPECT_TRUE(flag);
    EXPECT_EQ(message.FindString("be:types", &types), B_OK);
    EXPECT_STREQ(types, "application/octet-stream");
    EXPECT_EQ(message.FindPointer("self", &pointer), B_OK);
    EXPECT_EQ(pointer, &marker);
    EXPECT_EQ(message.FindPoint("where", &where), B_OK);
    EXPECT_EQ(where, BPoint(3.5f, -2));
    EXPECT_EQ(message.FindRect("frame", &frame), B_OK);
    EXPECT_EQ(frame, BRect(25, 50, 645, 568));
    EXPECT_EQ(message.FindRef("directory", &found), B_OK);
    EXPECT_EQ(found.path, "/boot/vorn/packages");
    EXPECT_EQ(message.FindData("text/plain", B_MIME_TYPE, &data, &size), B_OK);
    // ASSERT rather than EXPECT: with a shorter field, the memcmp below would read past its end.
    ASSERT_EQ(size, ssize_t(sizeof mime));
    EXPECT_EQ(memcmp(data, mime, sizeof mime), 0);
    // A string is stored with its terminating zero.
    EXPECT_EQ(message.FindData("be:types", B_STRING_TYPE, &data, &size), B_OK);
    // 24 characters and the zero make 25 bytes.
    EXPECT_EQ(size, ssize_t(strlen("application/octet-stream") + 1));
}

TEST(MessageTest, FindReportsWhatIsWrongAndLeavesTheOutputAlone)
{
    BMessage message;
    message.AddInt32("count", 7);
    message.AddInt32("count", 8);
    // A value that neither item has, so a failed find that wrote to its output would show in the
    // check for -1 below.
    int32 value = -1;
    EXPECT_EQ(message.FindInt32("missing", &value), B_NAME_NOT_FOUND);
    // Two items have the indexes 0 and 1, so 2 is one past the end. The name exists, hence a bad
    // index and not a missing name.
    EXPECT_EQ(message.FindInt32("count", 2, &value), B_BAD_INDEX);
    EXPECT_EQ(message.FindInt32("count", -1, &value), B_BAD_INDEX);
    EXPECT_EQ(value, -1);
    const char* text = "untouched";
    // The name is there but holds int32 items, which is reported differently from a name that is
    // not there.
    EXPECT_EQ(message.FindString("count", &text), B_BAD_TYPE);
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(message.FindInt32("count", 1, &value), B_OK);
    EXPECT_EQ(value, 8);
    // The Get calls have no status to return. A missing name gives the default here, and a name of
    // another type does so in the next line.
    EXPECT_EQ(message.GetInt32("missing", 42), 42);
    EXPECT_STREQ(message.GetString("count", "fallback"), "fallback");
}

// The first add under a name decides what later adds may bring. Refused adds must leave no trace,
// which the counts at the end show.
TEST(MessageTest, AddingKeepsOneTypeAndOneSizePerName)
{
    BMessage message;
    ASSERT_EQ(message.AddInt32("value", 1), B_OK);
    EXPECT_EQ(message.AddString("value", "text"), B_BAD_TYPE);
    EXPECT_EQ(message.AddData("raw", B_RAW_TYPE, "abcd", 4), B_OK);
    // The add before this one took the default for the last argument and so fixed the size at 4
    // bytes; 3 bytes are refused. Passing false lifts that rule, so "loose" takes 4 bytes and then
    // 2.
    EXPECT_EQ(message.AddData("raw", B_RAW_TYPE, "abc", 3), B_BAD_VALUE);
    EXPECT_EQ(message.AddData("loose", B_RAW_TYPE, "abcd", 4, false), B_OK);
    EXPECT_EQ(message.AddData("loose", B_RAW_TYPE, "ab", 2, false), B_OK);
    EXPECT_EQ(message.AddString("name", nullptr), B_BAD_VALUE);
    EXPECT_EQ(message.AddInt32(nullptr, 1), B_BAD_VALUE);
    int32 count = 0;
    type_code type = 0;
    ASSERT_EQ(message.GetInfo("loose", &type, &count), B_OK);
    EXPECT_EQ(type, type_code(B_RAW_TYPE));
    EXPECT_EQ(count, 2);
    // Names are counted, not items: "raw" holds one item and "loose" two, which makes two names.
    // The refused strings for "value" and "name" count for nothing.
    EXPECT_EQ(message.CountNames(B_RAW_TYPE), 2);
    EXPECT_EQ(message.CountNames(B_STRING_TYPE), 0);
}

TEST(MessageTest, ReplaceOverwritesOnlyAnExistingItem)
{
    BMessage message;
    message.AddString("name", "first");
    message.AddString("name", "second");
    // The new text is longer than the old one. The finds below show that the item before it is
    // still whole.
    EXPECT_EQ(message.ReplaceString("name", 1, "a longer second"), B_OK);
    EXPECT_EQ(message.ReplaceString("name", 2, "third"), B_BAD_INDEX);
    EXPECT_EQ(message.ReplaceString("other", "x"), B_NAME_NOT_FOUND);
    EXPECT_EQ(message.ReplaceInt32("name", 5), B_BAD_TYPE);
    BString text;
    EXPECT_EQ(message.FindString("name", 0, &text), B_OK);
    EXPECT_EQ(text, "first");
    EXPECT_EQ(message.FindString("name", 1, &text), B_OK);
    EXPECT_EQ(text, "a longer second");
}

TEST(MessageTest, CopiesAreIndependent)
{
    BMessage original(FourCC('b', 'i', 'b', '_'));
    original.AddString("name", "first");
    BMessage copy(original);
    // The copy is changed in three ways, a replaced value, a new name and another code, and the
    // original is checked for each of them.
    copy.ReplaceString("name", "changed");
    copy.AddInt32("extra", 1);
    copy.what = FourCC('b', 'i', 's', '_');
    EXPECT_EQ(original.what, FourCC('b', 'i', 'b', '_'));
    EXPECT_STREQ(original.GetString("name"), "first");
    EXPECT_FALSE(original.HasInt32("extra"));

    BMessage assigned;
    assigned = copy;
    // Emptied after the assignment, so data still shared between the two messages would be missing
    // from the checks on the assigned one.
    copy.MakeEmpty();
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(assigned.what, FourCC('b', 'i', 's', '_'));
    EXPECT_STREQ(assigned.GetString("name"), "changed");
    EXPECT_TRUE(assigned.HasInt32("extra"));
}

TEST(MessageTest, RemovingAnItemOrAName)
{
    BMessage message;
    message.AddInt32("a", 1);
    message.AddInt32("a", 2);
    message.AddBool("b", true);
    EXPECT_EQ(message.RemoveData("a", 0), B_OK);
    // The 0 is the default, not an index. The call gives 2 because the second item moved to the
    // front when the first was removed.
    EXPECT_EQ(message.GetInt32("a", 0), 2);
    EXPECT_EQ(message.RemoveData("a", 0), B_OK);
    // The last item takes its name with it.
    EXPECT_FALSE(message.HasData("a"));
    EXPECT_EQ(message.RemoveName("b"), B_OK);
    EXPECT_EQ(message.RemoveName("b"), B_NAME_NOT_FOUND);
    EXPECT_TRUE(message.IsEmpty());
}

} // namespace
