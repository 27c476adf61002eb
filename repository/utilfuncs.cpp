// Line and string helpers, and the version ordering.
#include "utilfuncs.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <File.h>

size_t copyText(char* area, size_t size, const char* text)
{
    if (size == 0)
        return 0;
    if (!text)
        text = "";
    size_t length = strnlen(text, size - 1);
    memcpy(area, text, length);
    area[length] = '\0';
    return length;
}

void appendText(char* area, size_t size, const char* text)
{
    size_t used = strnlen(area, size);
    if (used < size)
        copyText(area + used, size - used, text);
}

int ReadLine(BFile* file, char* line, size_t size, off_t end)
{
    if (size == 0)
        return 0;
    line[0] = '\0';
    if (!file)
        return 0;

    // Room for the text of the line; one byte more is kept for the newline
    // and one for the terminator.
    const size_t room = size >= 2 ? size - 2 : 0;
    size_t length = 0;
    int count = 0;
    // Takes the bytes of the line's text; a zero byte would end the text:
    // it is counted but not stored.
    auto take = [&](const char* bytes, size_t n) {
        size_t fits = std::min(n, room - length);
        if (!memchr(bytes, '\0', fits)) {
            memcpy(line + length, bytes, fits);
            length += fits;
        } else {
            for (size_t i = 0; i < n; i++) {
                if (bytes[i] != '\0' && length < room)
                    line[length++] = bytes[i];
            }
        }
        count = n > size_t(INT_MAX - count) ? INT_MAX : count + int(n);
    };
    for (;;) {
        off_t left = end < 0 ? -1 : end - file->Position();
        if (left == 0)
            break;
        // What was read ahead is searched in place and passed over up to
        // the newline, the bytes after it left for the next line; a byte
        // read the plain way fills the buffer again.
        const char* bytes = nullptr;
        size_t available = file->Buffered(&bytes);
        char byte;
        bool buffered = available > 0;
        if (!buffered) {
            if (file->Read(&byte, 1) != 1)
                break;
            bytes = &byte;
            available = 1;
        } else if (left > 0) {
            available = std::min(available, size_t(left));
        }
        const char* newline = static_cast<const char*>(memchr(bytes, '\n', available));
        size_t text = newline ? size_t(newline - bytes) : available;
        if (buffered)
            file->Seek(off_t(newline ? text + 1 : text), SEEK_CUR);
        take(bytes, text);
        if (!newline)
            continue;
        if (length + 1 < size)
            line[length++] = '\n';
        line[length] = '\0';
        return count > INT_MAX - 2 ? INT_MAX : count + 2;
    }
    line[length] = '\0';
    return count;
}

namespace {

// A key or value being filled: bytes beyond its buffer are dropped.
struct Token
{
    char* text;
    size_t size;
    size_t length = 0;

    void Take(const char* from, size_t count)
    {
        if (length + 1 >= size)
            return;
        count = std::min(count, size - 1 - length);
        memcpy(text + length, from, count);
        length += count;
    }
    void End()
    {
        if (size > 0)
            text[length] = '\0';
    }
};

} // namespace

int SplitLine(const char* line, char* key, char* value, char separator, size_t keySize,
              size_t valueSize)
{
    SplitLineLengths(line, key, value, separator, keySize, valueSize);
    return 0;
}

SplitLengths SplitLineLengths(const char* line, char* key, char* value, char separator,
                              size_t keySize, size_t valueSize)
{
    Token keyToken{key, keySize};
    Token valueToken{value, valueSize};
    keyToken.End();
    valueToken.End();
    if (!line)
        return {0, 0};

    Token* into = &keyToken;
    if (separator == '\0' || separator == ' ' || separator == '\n') {
        // A group of such a separator may hold the line's end or overlap
        // another: the line is walked a byte at a time. The terminator
        // never equals a space, so this test never looks past the end.
        size_t i = 0;
        while (true) {
            if (separator != '\0' && line[i] == ' ' && line[i + 1] == separator &&
                line[i + 2] == ' ') {
                into = &valueToken;
                i += 3;
                continue;
            }
            char c = line[i];
            if (c == '\0' || c == '\n')
                break;
            into->Take(&c, 1);
            i++;
        }
    } else {
        // The text ends at the first newline; a group lies before it, as
        // none of its bytes ends the text. Each group is found by its
        // separator, the bytes between groups are copied in one piece.
        const char* end = strchrnul(line, '\n');
        const char* at = line;
        for (const char* search = line + 1; search < end;) {
            const auto* found =
                static_cast<const char*>(memchr(search, separator, size_t(end - search)));
            if (!found)
                break;
            if (found[-1] == ' ' && found[1] == ' ') {
                into->Take(at, size_t(found - 1 - at));
                into = &valueToken;
                at = found + 2;
                search = at + 1;
            } else {
                search = found + 1;
            }
        }
        if (at < end)
            into->Take(at, size_t(end - at));
    }
    keyToken.End();
    valueToken.End();
    return {keyToken.length, valueToken.length};
}

void num2str(int number, char* text)
{
    if (number >= 0 && number <= 9) {
        text[0] = char('0' + number);
        text[1] = '\0';
    } else {
        text[0] = '\0';
    }
}

int str2num(const char* text)
{
    if (!text || text[0] < '0' || text[0] > '9')
        return -1;
    return text[0] - '0';
}

void url2file(const char* url, char* file, size_t size)
{
    if (size == 0)
        return;
    file[0] = '\0';
    if (!url)
        return;
    const char* slash = strrchr(url, '/');
    copyText(file, size, slash ? slash + 1 : url);
}

void revstring(char* text)
{
    if (text)
        std::reverse(text, text + strlen(text));
}

namespace {

// The release letter of a version's fourth place.
int LetterCode(char c)
{
    switch (c) {
    case 'd':
        return 1;
    case 'a':
        return 2;
    case 'b':
        return 3;
    case 'g':
        return 4;
    case 'm':
        return 5;
    case 'r':
        return 6;
    default:
        return 10;
    }
}

// A version text read as three digits, a release letter and one more
// digit; points are skipped, and a place that is not filled stays -1.
void ReduceVersion(const char* text, int values[5])
{
    for (int i = 0; i < 5; i++)
        values[i] = -1;
    int place = 0;
    for (const char* c = text; *c && place < 5; c++) {
        if (*c == '.')
            continue;
        if (place == 3) {
            values[place++] = LetterCode(*c);
            continue;
        }
        char digit[2] = {*c, '\0'};
        int value = str2num(digit);
        if (value != -1)
            values[place++] = value;
    }
}

} // namespace

int CompareVersions(const char* first, const char* second)
{
    return CompareVersionKeys(ReadVersionKey(first), ReadVersionKey(second));
}

VersionKey ReadVersionKey(const char* text)
{
    VersionKey key;
    ReduceVersion(text ? text : "", key.values);
    return key;
}

int CompareVersionKeys(const VersionKey& first, const VersionKey& second)
{
    for (int i = 0; i < 5; i++) {
        if (first.values[i] != second.values[i])
            return first.values[i] < second.values[i] ? 1 : -1;
    }
    return 0;
}
