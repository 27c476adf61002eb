// A growable byte string, zero-terminated, with the few operations the
// program uses.
#pragma once

#include <string>

#include <SupportDefs.h>

class BString
{
public:
    BString() = default;
    BString(const char* text) : data(text ? text : "") {}
    BString(const char* text, int32 maxLength);
    BString(const BString&) = default;
    BString& operator=(const BString&) = default;
    BString& operator=(const char* text);

    const char* String() const { return data.c_str(); }
    int32 Length() const { return int32(data.size()); }
    bool IsEmpty() const { return data.empty(); }

    BString& SetTo(const char* text);
    BString& SetTo(const char* text, int32 maxLength);
    BString& Append(const char* text);
    BString& Append(const char* text, int32 maxLength);
    BString& Prepend(const char* text);
    BString& operator+=(const char* text) { return Append(text); }
    BString& operator+=(const BString& text) { return Append(text.String()); }
    BString& operator+=(char c);
    BString& Truncate(int32 newLength);
    BString& Remove(int32 from, int32 length);

    // Position of the first occurrence, or -1.
    int32 FindFirst(const char* text, int32 fromOffset = 0) const;
    int32 FindFirst(char c, int32 fromOffset = 0) const;
    int32 FindLast(char c) const;

    int Compare(const char* text) const;
    bool operator==(const char* text) const { return Compare(text) == 0; }
    bool operator==(const BString& other) const { return data == other.data; }
    bool operator!=(const char* text) const { return Compare(text) != 0; }
    char operator[](int32 index) const { return data[size_t(index)]; }

    // Direct access to the bytes; the buffer may be written up to maxLength
    // bytes, and UnlockBuffer takes the new length (-1: up to the first zero).
    char* LockBuffer(int32 maxLength);
    BString& UnlockBuffer(int32 length = -1);

    const std::string& Std() const { return data; }

private:
    std::string data;
};
