// LogSink: standard output through stdio, a buffer by appending.
#include "LogSink.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Whether every conversion of format is one that Append writes: %s, %d,
// %lld and %%.
bool Plain(const char* format)
{
    for (const char* at = strchr(format, '%'); at; at = strchr(at, '%')) {
        if (at[1] == 's' || at[1] == 'd' || at[1] == '%')
            at += 2;
        else if (at[1] == 'l' && at[2] == 'l' && at[3] == 'd')
            at += 4;
        else
            return false;
    }
    return true;
}

// Appends format with its arguments as printf writes them, for a format
// that is Plain: a record writes a few such lines a version, and printf's
// machinery took more time than the rest of the line's work.
void Append(std::string& out, const char* format, va_list arguments)
{
    for (;;) {
        const char* percent = strchr(format, '%');
        if (!percent) {
            out.append(format);
            return;
        }
        out.append(format, size_t(percent - format));
        char digits[24];
        std::to_chars_result number{};
        switch (percent[1]) {
        case 's': {
            const char* text = va_arg(arguments, const char*);
            out.append(text ? text : "(null)");
            format = percent + 2;
            continue;
        }
        case 'd':
            number = std::to_chars(digits, digits + sizeof digits, va_arg(arguments, int));
            format = percent + 2;
            break;
        case 'l':
            number = std::to_chars(digits, digits + sizeof digits, va_arg(arguments, long long));
            format = percent + 4;
            break;
        default:
            out += '%';
            format = percent + 2;
            continue;
        }
        out.append(digits, size_t(number.ptr - digits));
    }
}

} // namespace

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
    if (Plain(format)) {
        Append(*buffer, format, arguments);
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
