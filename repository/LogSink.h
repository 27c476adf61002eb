// Where a package record writes its log lines: standard output, or a buffer
// that the package list's scan writes out later, in the order of the tree.
#pragma once

#include <cstddef>
#include <string>

class LogSink
{
public:
    // Standard output.
    LogSink() = default;
    // The end of the buffer; it must outlive the sink.
    explicit LogSink(std::string& buffer) : buffer(&buffer) {}

    void Put(const char* text);
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    std::string* buffer = nullptr;
};
