// UTF-8 across the kits, on valid and hostile bytes alike: which characters
// are valid (the remote control's JSON, its key words), and where editing
// and cutting stop between characters (the text view's arrows and
// selection, the column list's type-ahead, an alert's long words).
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <Alert.h>
#include <CLVColumn.h>
#include <CLVContainerView.h>
#include <ColumnListView.h>
#include <Display.h>
#include <InterfaceDefs.h>
#include <Json.h>
#include <Looper.h>
#include <RemoteControl.h>
#include <TextView.h>
#include <Utf8.h>
#include <Window.h>

using namespace std::string_literals;

namespace {

using display::JsonValue;

// U+FFFD, which stands for each byte of no valid character.
const std::string R = "\xef\xbf\xbd";

struct Utf8Case
{
    const char* name;
    std::string bytes;
    // The length of the valid character at the start, 0 for none.
    size_t validLength;
    // The text with each byte of no valid character as U+FFFD.
    std::string repaired;
    // Where stepping stops: 0, the end and every character start between.
    std::vector<size_t> stops;
};

const std::vector<Utf8Case> kCases = {
    {"ascii", "a", 1, "a", {0, 1}},
    {"two bytes", "\xc3\xa9", 2, "\xc3\xa9", {0, 2}},
    {"three bytes", "\xe2\x82\xac", 3, "\xe2\x82\xac", {0, 3}},
    {"four bytes", "\xf0\x9f\x98\x80", 4, "\xf0\x9f\x98\x80", {0, 4}},
    {"last code point", "\xf4\x8f\xbf\xbf", 4, "\xf4\x8f\xbf\xbf", {0, 4}},
    {"below the surrogates", "\xed\x9f\xbf", 3, "\xed\x9f\xbf", {0, 3}},
    {"above the surrogates", "\xee\x80\x80", 3, "\xee\x80\x80", {0, 3}},
    {"noncharacter FFFE", "\xef\xbf\xbe", 3, "\xef\xbf\xbe", {0, 3}},
    {"noncharacter FDD0", "\xef\xb7\x90", 3, "\xef\xb7\x90", {0, 3}},
    {"nul", "\0"s, 1, "\0"s, {0, 1}},
    {"past U+10FFFF", "\xf4\x90\x80\x80", 0, R + R + R + R, {0, 4}},
    {"lead F5", "\xf5\x80\x80\x80", 0, R + R + R + R, {0, 4}},
    {"lead F8, five bytes", "\xf8\x88\x80\x80\x80", 0, R + R + R + R + R, {0, 5}},
    {"lead FC, six bytes", "\xfc\x84\x80\x80\x80\x80", 0, R + R + R + R + R + R, {0, 6}},
    {"byte FE", "\xfe", 0, R, {0, 1}},
    {"byte FF", "\xff", 0, R, {0, 1}},
    {"overlong nul", "\xc0\x80", 0, R + R, {0, 2}},
    {"overlong C1", "\xc1\xbf", 0, R + R, {0, 2}},
    {"overlong three", "\xe0\x80\xaf", 0, R + R + R, {0, 3}},
    {"overlong four", "\xf0\x80\x80\xaf", 0, R + R + R + R, {0, 4}},
    {"first surrogate", "\xed\xa0\x80", 0, R + R + R, {0, 3}},
    {"last surrogate", "\xed\xbf\xbf", 0, R + R + R, {0, 3}},
    {"two cut short by the end", "\xc3", 0, R, {0, 1}},
    {"three cut short by the end", "\xe2\x82", 0, R + R, {0, 2}},
    {"four cut short by the end", "\xf0\x9f\x98", 0, R + R + R, {0, 3}},
    {"cut short by ascii",
     "\xc3"
     "a",
     0,
     R + "a",
     {0, 1, 2}},
    {"cut short by nul", "\xc3\0a"s, 0, R + "\0a"s, {0, 1, 2, 3}},
    {"lone continuation", "\x80", 0, R, {0, 1}},
    {"continuations only", "\x80\xbf\x80", 0, R + R + R, {0, 3}},
    {"continuations between letters",
     "a\x80\x80"
     "b",
     1,
     "a" + R + R + "b",
     {0, 3, 4}},
    {"continuation after a character", "\xc3\xa9\x80", 2, "\xc3\xa9" + R, {0, 3}},
    {"valid then cut short", "\xe2\x82\xac\xe2\x82", 3, "\xe2\x82\xac" + R + R, {0, 3, 5}},
};

// The case's text up to its first NUL, as the views keep it, and the stops
// of that text.
std::pair<std::string, std::vector<size_t>> UpToNul(const Utf8Case& c)
{
    std::string text = c.bytes.c_str();
    std::vector<size_t> stops;
    for (size_t at : c.stops) {
        if (at < text.size())
            stops.push_back(at);
    }
    stops.push_back(text.size());
    return {text, stops};
}

// Whether the case's text has a character start at offset: a stop, but
// not 0 when the text starts with a continuation byte.
bool StartsCharacter(const Utf8Case& c, size_t offset)
{
    bool stop = std::find(c.stops.begin(), c.stops.end(), offset) != c.stops.end();
    bool strayFirst = !c.bytes.empty() && (uint8(c.bytes[0]) & 0xc0) == 0x80;
    return stop && !(offset == 0 && strayFirst);
}

TEST(Utf8, ValidLengthAtTheStart)
{
    for (const Utf8Case& c : kCases) {
        EXPECT_EQ(vorn::utf8::ValidLength(c.bytes, 0), c.validLength) << c.name;
        EXPECT_EQ(display::Utf8Length(c.bytes, 0), c.validLength) << c.name;
    }
    EXPECT_EQ(vorn::utf8::ValidLength("a", 1), 0U) << "the end";
}

TEST(Utf8, JsonKeepsValidCharactersAndReplacesEveryOtherByte)
{
    for (const Utf8Case& c : kCases) {
        std::string quoted = display::JsonQuote(c.bytes);
        JsonValue value;
        ASSERT_TRUE(JsonValue::Parse(quoted, value)) << c.name << ": " << quoted;
        EXPECT_EQ(value.AsString(), c.repaired) << c.name;
    }
}

TEST(Utf8, StepsStopAtTheSameOffsetsFromEitherEnd)
{
    for (const Utf8Case& c : kCases) {
        std::vector<size_t> forward{0};
        for (size_t at = 0; at < c.bytes.size();)
            forward.push_back(at = vorn::utf8::NextCharacter(c.bytes, at));
        EXPECT_EQ(forward, c.stops) << c.name;
        std::vector<size_t> backward{c.bytes.size()};
        for (size_t at = c.bytes.size(); at > 0;)
            backward.insert(backward.begin(), at = vorn::utf8::PreviousCharacter(c.bytes, at));
        EXPECT_EQ(backward, c.stops) << c.name;
        for (size_t at = 0; at <= c.bytes.size(); at++) {
            EXPECT_EQ(vorn::utf8::IsCharacterStart(c.bytes, at), StartsCharacter(c, at))
                << c.name << " at " << at;
        }
    }
    EXPECT_EQ(vorn::utf8::NextCharacter("ab", 2), 2U);
    EXPECT_EQ(vorn::utf8::NextCharacter("ab", 7), 2U);
    EXPECT_EQ(vorn::utf8::PreviousCharacter("ab", 0), 0U);
    EXPECT_EQ(vorn::utf8::PreviousCharacter("ab", 7), 1U);
    EXPECT_EQ(vorn::utf8::NextCharacter("", 0), 0U);
    EXPECT_EQ(vorn::utf8::PreviousCharacter("", 0), 0U);
}

TEST(Utf8, CaseFoldingTakesValidTextOnly)
{
    EXPECT_EQ(vorn::utf8::CaseFolded("\xc3\x89mile ABC"), "\xc3\xa9mile abc");
    EXPECT_EQ(vorn::utf8::CaseFolded(""), "");
    for (const Utf8Case& c : kCases) {
        // Up to its NUL, as the type-ahead reads a row's text.
        std::string text = c.bytes.c_str();
        bool valid = text == std::string(c.repaired.c_str());
        EXPECT_EQ(vorn::utf8::CaseFolded(text.c_str()).has_value(), valid) << c.name;
    }
}

// The text view's arrows step from stop to stop, and a selection that
// begins or ends inside a character is widened to take all of it.
TEST(Utf8, TextViewStepsAndSelectsByCharacters)
{
    BTextView view(BRect(0, 0, 199, 49), "text", BRect(2, 2, 197, 47), B_FOLLOW_NONE, 0);
    for (const Utf8Case& c : kCases) {
        auto [text, stops] = UpToNul(c);
        view.SetText(c.bytes.data(), int32(c.bytes.size()));
        ASSERT_EQ(view.Text(), text) << c.name;
        auto caret = [&] {
            int32 start = -1, finish = -1;
            view.GetSelection(&start, &finish);
            EXPECT_EQ(start, finish) << c.name;
            return size_t(start);
        };
        // A new text puts the caret at its start.
        const char right = B_RIGHT_ARROW, left = B_LEFT_ARROW;
        std::vector<size_t> forward{caret()};
        while (forward.back() < text.size() && forward.size() <= text.size()) {
            view.KeyDown(&right, 1);
            forward.push_back(caret());
        }
        EXPECT_EQ(forward, stops) << c.name;
        std::vector<size_t> backward{caret()};
        while (backward.front() > 0 && backward.size() <= text.size()) {
            view.KeyDown(&left, 1);
            backward.insert(backward.begin(), caret());
        }
        EXPECT_EQ(backward, stops) << c.name;

        for (size_t at = 0; at <= text.size(); at++) {
            // Inside a character, the selection takes all of it.
            auto before = std::lower_bound(stops.begin(), stops.end(), at);
            bool inside = !StartsCharacter(c, at);
            size_t floor = !inside ? at : before == stops.begin() ? 0 : *(before - 1);
            size_t ceiling = !inside ? at : *std::upper_bound(stops.begin(), stops.end(), at);
            view.Select(int32(at), int32(at));
            int32 start = -1, finish = -1;
            view.GetSelection(&start, &finish);
            EXPECT_EQ(start, int32(floor)) << c.name << " at " << at;
            EXPECT_EQ(finish, int32(ceiling)) << c.name << " at " << at;
        }
    }
}

// Backspace in the type-ahead takes the text back to the stop before its
// end.
TEST(Utf8, TypeAheadBackspaceTakesBackOneCharacter)
{
    CLVContainerView* container = nullptr;
    auto* list =
        new ColumnListView(BRect(0, 0, 299, 199), &container, "List", B_FOLLOW_NONE, B_WILL_DRAW,
                           B_SINGLE_SELECTION_LIST, false, false, false, false, B_PLAIN_BORDER);
    list->AddColumn(new CLVColumn("Name", 120, 0, 20));
    const char backspace = B_BACKSPACE;
    for (const Utf8Case& c : kCases) {
        auto [text, stops] = UpToNul(c);
        // A key whose first byte is a control character is no search.
        if (text.empty())
            continue;
        list->KeyDown(c.bytes.data(), int32(c.bytes.size()));
        ASSERT_EQ(list->TypeAheadText(), c.bytes) << c.name;
        std::vector<size_t> backward{c.bytes.size()};
        while (backward.front() > 0 && backward.size() <= c.bytes.size()) {
            list->KeyDown(&backspace, 1);
            backward.insert(backward.begin(), list->TypeAheadText().size());
        }
        EXPECT_EQ(backward, c.stops) << c.name;
    }
    delete container;
}

class Utf8WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = new BWindow(BRect(100, 100, 299, 199), "Keys", B_TITLED_WINDOW, 0);
        window->Show();
        ASSERT_EQ(vorn::WaitForLoopersIdle(5'000'000), B_OK);
    }
    void TearDown() override
    {
        if (window->Lock())
            window->Quit();
    }

    BWindow* window = nullptr;
};

// The remote control takes a key word of one valid character only.
TEST_F(Utf8WindowTest, ARemoteKeyIsOneValidCharacter)
{
    std::string id = std::to_string(window->ScreenId());
    for (const Utf8Case& c : kCases) {
        bool one = c.validLength > 0 && c.validLength == c.bytes.size();
        std::string answer = display::HandleRequest(display::Get(), {"key", id, c.bytes});
        EXPECT_EQ(answer == "{\"ok\": true}", one) << c.name << ": " << answer;
    }
    ASSERT_EQ(vorn::WaitForLoopersIdle(5'000'000), B_OK);
}

// An alert cuts a word wider than its text at character starts only: no valid
// character is split and no line starts with a stray continuation byte.
TEST_F(Utf8WindowTest, AnAlertCutsALongWordAtCharacterStarts)
{
    std::string word;
    for (int i = 0; i < 30; i++)
        word += "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\x80\x80"
                "ab";
    auto* alert = new BAlert("Long", word.c_str(), "Ok");
    alert->Show();
    ASSERT_EQ(vorn::WaitForLoopersIdle(5'000'000), B_OK);
    JsonValue answer;
    ASSERT_TRUE(JsonValue::Parse(
        display::HandleRequest(display::Get(), {"views", std::to_string(alert->ScreenId())}),
        answer));
    JsonValue lines = answer["views"][0]["lines"];
    ASSERT_GT(lines.Size(), 2U) << "the word is cut";
    std::string joined;
    for (size_t i = 0; i < lines.Size(); i++) {
        const std::string& line = lines[i].AsString();
        EXPECT_NE(line.compare(0, R.size(), R), 0) << "line " << i;
        joined += line;
    }
    JsonValue whole;
    ASSERT_TRUE(JsonValue::Parse(display::JsonQuote(word), whole));
    EXPECT_EQ(joined, whole.AsString());
    if (alert->Lock())
        alert->Quit();
}

} // namespace
