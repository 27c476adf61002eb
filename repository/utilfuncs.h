// Line and string helpers on caller-owned, fixed-size, zero-terminated
// buffers: bounded copies, reading a file line by line, splitting
// 'KEY = value', one-digit numbers, the file name at the end of a download
// URL and the order of version texts.
#pragma once

#include <cstddef>
#include <sys/types.h>

#include <SupportDefs.h>
#include <VornDefs.h>

class BFile;

// Buffer sizes the callers use.
inline constexpr size_t UTIL_LINE_LENGTH = 2048;
inline constexpr size_t UTIL_TOKEN_LENGTH = 1024;
inline constexpr size_t UTIL_NAME_LENGTH = 256;

// Copies `text` into `area` (a buffer of `size` bytes), cut to fit and
// always terminated; a null text copies as the empty text. Returns the
// length copied.
size_t copyText(char* area, size_t size, const char* text);
template <size_t N> size_t copyText(char (&area)[N], const char* text)
{
    return copyText(area, N, text);
}
// Appends `text` to the zero-terminated text in `area`, cut to fit.
void appendText(char* area, size_t size, const char* text);
template <size_t N> void appendText(char (&area)[N], const char* text)
{
    appendText(area, N, text);
}

// Reads one line from the file's current position into `line` (a buffer of
// `size` bytes), newline included when the line has one. Returns 0 when
// nothing was read, else a count: 1 per byte, 2 for the newline. Zero bytes
// are counted but not stored. A line that does not fit is cut, keeping room
// for its newline, and the rest of it is consumed, so the next call starts on
// the next line. With an `end` of 0 or more no byte at or after that file
// position is read: reading stops there as at the end of the file.
int ReadLine(BFile* file, char* line, size_t size = UTIL_LINE_LENGTH, off_t end = -1);

// Splits a line at every " <separator> " group into key (before the first
// group) and value (the rest, with later groups dropped); stops at the end of
// the text or a newline. Nothing is trimmed. Key and value are cut to their
// buffers. Always returns 0.
int SplitLine(const char* line, char* key, char* value, char separator,
              size_t keySize = UTIL_TOKEN_LENGTH, size_t valueSize = UTIL_TOKEN_LENGTH);
// SplitLine, giving the lengths of the key and the value it stored.
struct SplitLengths
{
    size_t key;
    size_t value;
};
SplitLengths SplitLineLengths(const char* line, char* key, char* value, char separator,
                              size_t keySize = UTIL_TOKEN_LENGTH,
                              size_t valueSize = UTIL_TOKEN_LENGTH);

// Writes the digit of 0 to 9 into `text` (at least 2 bytes); any other
// number gives the empty text.
void num2str(int number, char* text);

// The value of the first character when it is a digit, else -1.
int str2num(const char* text);

// Stores in `file` (a buffer of `size` bytes) what follows the last '/' of
// the URL, or the whole URL when it holds no '/'. The URL is left unchanged.
void url2file(const char* url, char* file, size_t size = UTIL_NAME_LENGTH);

// Reverses a zero-terminated text in place.
void revstring(char* text);

// The order of the package list's versions: each text read as three digits,
// a release letter (d, a, b, g, m, r in that order, any other character
// after them) and one more digit, points skipped, compared place by place
// with a missing place lowest. 1 when the first is the lower version (it is listed after the
// second), -1 when it is the higher, 0 when they read the same.
int CompareVersions(const char* first, const char* second);

// A version text read as CompareVersions reads it, for rows that are
// compared many times: read once, compared with CompareVersionKeys.
struct VersionKey
{
    int values[5];
};
VersionKey ReadVersionKey(const char* text);
// CompareVersions of the two texts the keys were read from.
int CompareVersionKeys(const VersionKey& first, const VersionKey& second);
