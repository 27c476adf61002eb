// SplitLine on any line, separator and buffer sizes, against a plain model:
// text before the first " = " group is the key, the rest the value with every
// later group dropped, both cut to their buffers; nothing is written past a
// buffer (each is allocated to its exact size) or read past the line.
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "utilfuncs.h"

using fuzz::Check;

namespace {

size_t PickSize(uint8_t byte)
{
    return byte == 0 ? UTIL_TOKEN_LENGTH : size_t(byte % 40);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    // Three bytes of parameters: the separator ('=' for a zero byte, as the
    // reader passes it), the key and the value buffer sizes.
    char separator = data[0] == 0 ? '=' : char(data[0]);
    size_t keySize = PickSize(data[1]);
    size_t valueSize = PickSize(data[2]);
    // The line, terminated, in a buffer of its exact length.
    size_t length = size - 3;
    std::unique_ptr<char[]> line(new char[length + 1]);
    memcpy(line.get(), data + 3, length);
    line[length] = '\0';

    std::string key, value;
    bool inValue = false;
    for (size_t i = 0; line[i] != '\0' && line[i] != '\n';) {
        if (line[i] == ' ' && line[i + 1] == separator && separator != '\0' && line[i + 2] == ' ') {
            inValue = true;
            i += 3;
            continue;
        }
        (inValue ? value : key) += line[i];
        i++;
    }
    if (keySize > 0 && key.size() > keySize - 1)
        key.resize(keySize - 1);
    if (valueSize > 0 && value.size() > valueSize - 1)
        value.resize(valueSize - 1);

    // A size of 0 stands for a caller with no room at all: any access to
    // that buffer is a fault.
    std::unique_ptr<char[]> keyBuffer(new char[keySize]);
    std::unique_ptr<char[]> valueBuffer(new char[valueSize]);
    int result =
        SplitLine(line.get(), keyBuffer.get(), valueBuffer.get(), separator, keySize, valueSize);
    Check(result == 0, "SplitLine returned non-zero");
    if (keySize > 0)
        Check(keyBuffer.get() == key, "wrong key");
    if (valueSize > 0)
        Check(valueBuffer.get() == value, "wrong value");
    return 0;
}
