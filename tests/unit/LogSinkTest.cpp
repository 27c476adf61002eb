// A record's log sink: lines formatted into a buffer come out as printf
// writes them, whichever way the sink formats them.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "LogSink.h"

namespace {

// Formats into a buffer that already holds text and compares the result
// with snprintf's.
template <typename... Arguments> void ExpectAsPrintf(const char* format, Arguments... arguments)
{
    std::string buffer = "earlier line\n";
    LogSink(buffer).Format(format, arguments...);
    std::string expected(4096, '\0');
    int length = snprintf(expected.data(), expected.size(), format, arguments...);
    ASSERT_GE(length, 0);
    expected.resize(size_t(length));
    EXPECT_EQ(buffer, "earlier line\n" + expected) << format;
}

} // namespace

TEST(LogSink, FormatsAsPrintf)
{
    const std::string longName(600, 'n');
    // The conversions the records use.
    ExpectAsPrintf("%s%s (%s):\n", "   ", "Version", "1.0b2");
    ExpectAsPrintf("\tfound %s file\n", "");
    ExpectAsPrintf("ERROR: PackageList::Init() cannot read %s (%d)\n", "versionDir",
                   -2147483647 - 1);
    ExpectAsPrintf("(%d) (%d) (%d)", 0, -2, INT_MAX);
    ExpectAsPrintf("longer than %lld bytes", 1LL << 20);
    ExpectAsPrintf("%lld|%lld", LLONG_MIN, LLONG_MAX);
    ExpectAsPrintf("100%% of %s%%", "it");
    ExpectAsPrintf("\"%s\"\n", longName.c_str());
    // Others, and a line longer than the sink's own room.
    ExpectAsPrintf("%5d|%-4s|%x|%c", 42, "ab", 255, 'z');
    ExpectAsPrintf("%x %s", 7, longName.c_str());
    ExpectAsPrintf("%s %ld", "wide", 123456789L);
}
