// ReadLine on any file contents and buffer sizes: every call returns what
// the file holds up to the next newline (zero bytes dropped, the text cut to
// the buffer), counts each byte once and the newline twice, and never writes
// past the buffer, which is allocated to its exact size.
#include <memory>
#include <string>
#include <vector>

#include <File.h>

#include "FuzzSupport.h"
#include "utilfuncs.h"

using fuzz::Check;

namespace {

std::string filePath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    filePath = fuzz::ScratchDirectory() + "/lines";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the buffer: 0 the reader's own size, else 1 to 64.
    size_t bufferSize = data[0] == 0 ? UTIL_LINE_LENGTH : size_t(data[0] % 64) + 1;
    const char* contents = reinterpret_cast<const char*>(data + 1);
    size_t length = size - 1;
    fuzz::WriteWholeFile(filePath, data + 1, length);

    // The lines the file holds: text up to each newline, and a last line
    // without one when the file does not end in a newline.
    struct Expected
    {
        std::string text;
        int count;
    };
    std::vector<Expected> expected;
    std::string text;
    int count = 0;
    const size_t room = bufferSize >= 2 ? bufferSize - 2 : 0;
    for (size_t i = 0; i < length; i++) {
        char c = contents[i];
        if (c == '\n') {
            if (bufferSize >= 2)
                text += '\n';
            expected.push_back({text, count + 2});
            text.clear();
            count = 0;
            continue;
        }
        if (c != '\0' && text.size() < room)
            text += c;
        count++;
    }
    if (count > 0)
        expected.push_back({text, count});

    BFile file(filePath.c_str(), B_READ_ONLY);
    Check(file.InitCheck() == B_OK, "cannot open the scratch file");
    std::unique_ptr<char[]> line(new char[bufferSize]);
    for (const Expected& want : expected) {
        int got = ReadLine(&file, line.get(), bufferSize);
        Check(got == want.count, "wrong count");
        Check(line.get() == want.text, "wrong line text");
    }
    Check(ReadLine(&file, line.get(), bufferSize) == 0, "a line after the end of the file");
    Check(line[0] == '\0', "text left at the end of the file");
    return 0;
}
