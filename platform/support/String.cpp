// BString on top of std::string.
#include <String.h>

#include <cstring>

// Wraps std::string with int32 lengths and offsets, where null text counts as empty and a search
// that finds nothing gives -1. Out-of-range lengths and offsets are mostly ignored, and the
// editing methods return the string itself for chaining.
BString::BString(const char* text, int32 maxLength)
{
    SetTo(text, maxLength);
}

BString& BString::operator=(const char* text)
{
    return SetTo(text);
}

BString& BString::SetTo(const char* text)
{
    data.assign(text ? text : "");
    return *this;
}

BString& BString::SetTo(const char* text, int32 maxLength)
{
    data.clear();
    return Append(text, maxLength);
}

BString& BString::Append(const char* text)
{
    if (text)
        data.append(text);
    return *this;
}

BString& BString::Append(const char* text, int32 maxLength)
{
    // strnlen stops at maxLength, so the text needs no terminating zero within that range.
    if (text && maxLength > 0)
        data.append(text, strnlen(text, size_t(maxLength)));
    return *this;
}

BString& BString::Prepend(const char* text)
{
    if (text)
        data.insert(0, text);
    return *this;
}

BString& BString::operator+=(char c)
{
    data.push_back(c);
    return *this;
}

BString& BString::Truncate(int32 newLength)
{
    if (newLength >= 0 && size_t(newLength) < data.size())
        data.resize(size_t(newLength));
    return *this;
}

BString& BString::Remove(int32 from, int32 length)
{
    // erase clamps the length to what is left: Remove(3, 10) on "hello" leaves "hel".
    if (from >= 0 && length > 0 && size_t(from) < data.size())
        data.erase(size_t(from), size_t(length));
    return *this;
}

int32 BString::FindFirst(const char* text, int32 fromOffset) const
{
    if (!text || fromOffset < 0)
        return -1;
    size_t at = data.find(text, size_t(fromOffset));
    return at == std::string::npos ? -1 : int32(at);
}

int32 BString::FindFirst(char c, int32 fromOffset) const
{
    if (fromOffset < 0)
        return -1;
    size_t at = data.find(c, size_t(fromOffset));
    return at == std::string::npos ? -1 : int32(at);
}

int32 BString::FindLast(char c) const
{
    size_t at = data.rfind(c);
    return at == std::string::npos ? -1 : int32(at);
}

int BString::Compare(const char* text) const
{
    // strcmp stops at the first zero byte, so bytes beyond one don't count.
    return strcmp(data.c_str(), text ? text : "");
}

char* BString::LockBuffer(int32 maxLength)
{
    // Only grows, filling with zeros so that UnlockBuffer(-1) can find the end: after
    // LockBuffer(10), writing "hello" into an empty string gives length 5.
    if (maxLength > 0 && size_t(maxLength) > data.size())
        data.resize(size_t(maxLength), '\0');
    return data.data();
}

BString& BString::UnlockBuffer(int32 length)
{
    if (length < 0)
        data.resize(strlen(data.c_str()));
    else if (size_t(length) <= data.size())
        data.resize(size_t(length));
    return *this;
}
