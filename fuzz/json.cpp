// The JSON reader on any text: it accepts or refuses without faults, and
// what it accepts holds together; and any bytes quoted by the writer read
// back as a string (invalid UTF-8 replaced, valid text unchanged).
#include <string>

#include <Json.h>

#include "FuzzSupport.h"

using display::JsonValue;
using fuzz::Check;

namespace {

// Walks the whole value, so every member and element is touched.
size_t Walk(const JsonValue& value)
{
    size_t nodes = 1;
    switch (value.GetType()) {
    case JsonValue::Type::Array:
        for (size_t i = 0; i < value.Size(); i++)
            nodes += Walk(value[i]);
        Check(value[value.Size()].IsNull(), "element past the end is not null");
        break;
    case JsonValue::Type::Object:
        for (const std::string& key : value.Keys()) {
            Check(value.Has(key), "listed key not found");
            nodes += Walk(value[key]);
        }
        break;
    default:
        break;
    }
    return nodes;
}

bool ValidUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = text[i];
        size_t extra;
        uint32_t code;
        if (c < 0x80) {
            i++;
            continue;
        } else if (c >= 0xc2 && c <= 0xdf) {
            extra = 1;
            code = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            extra = 2;
            code = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= text.size())
            return false;
        for (size_t k = 1; k <= extra; k++) {
            unsigned char next = text[i + k];
            if ((next & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3f);
        }
        if ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10ffff)) ||
            (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);

    JsonValue value;
    if (JsonValue::Parse(text, value))
        Walk(value);
    else
        Check(value.IsNull(), "a refused text left a value");

    JsonValue quoted;
    Check(JsonValue::Parse(display::JsonQuote(text), quoted), "a quoted text does not parse");
    Check(quoted.GetType() == JsonValue::Type::String, "a quoted text is no string");
    if (ValidUtf8(text))
        Check(quoted.AsString() == text, "a quoted text reads back changed");
    return 0;
}
