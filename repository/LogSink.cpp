// LogSink: standard output through stdio, a buffer by appending.
#include "LogSink.h"

#include <cstdarg>
#include <cstdio>

void LogSink::Put(const char* text)
{
    if (buffer)
        buffer->append(text);
    else
        fputs(text, stdout);
}

void LogSink::Format(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    if (!buffer) {
        vprintf(format, arguments);
        va_end(arguments);
        return;
    }
    // Most lines fit the stack buffer; a longer one is formatted again
    // straight into the buffer's new room.
    char line[512];
    va_list again;
    va_copy(again, arguments);
    int length = vsnprintf(line, sizeof line, format, arguments);
    if (length >= 0 && size_t(length) < sizeof line) {
        buffer->append(line, size_t(length));
    } else if (length > 0) {
        size_t at = buffer->size();
        buffer->resize(at + size_t(length) + 1);
        vsnprintf(buffer->data() + at, size_t(length) + 1, format, again);
        buffer->resize(at + size_t(length));
    }
    va_end(again);
    va_end(arguments);
}
