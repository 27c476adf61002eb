// The remote control's JSON writer and reader.
#include <Json.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace display {

size_t Utf8Length(std::string_view text, size_t i)
{
    auto byte = [&](size_t k) { return uint8(text[k]); };
    uint8 lead = byte(i);
    size_t length;
    uint32 minimum;
    if (lead < 0x80)
        return 1;
    if ((lead & 0xe0) == 0xc0) {
        length = 2;
        minimum = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3;
        minimum = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    uint32 code = lead & (0x7f >> length);
    for (size_t k = 1; k < length; k++) {
        if ((byte(i + k) & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i + k) & 0x3f);
    }
    if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;
    return length;
}

namespace {

void AppendUtf8(std::string& out, uint32 code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xc0 | (code >> 6));
        out += char(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += char(0xe0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3f));
        out += char(0x80 | (code & 0x3f));
    } else {
        out += char(0xf0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3f));
        out += char(0x80 | ((code >> 6) & 0x3f));
        out += char(0x80 | (code & 0x3f));
    }
}

} // namespace

std::string JsonQuote(std::string_view text)
{
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (uint8(c) < 0x20) {
                char escape[8];
                snprintf(escape, sizeof(escape), "\\u%04x", unsigned(uint8(c)));
                out += escape;
            } else if (uint8(c) >= 0x80) {
                size_t length = Utf8Length(text, i);
                if (length == 0) {
                    out += "\xef\xbf\xbd";
                    i++;
                } else {
                    out.append(text.substr(i, length));
                    i += length;
                }
                continue;
            } else {
                out += c;
            }
        }
        i++;
    }
    out += '"';
    return out;
}

void JsonWriter::BeforeValue()
{
    if (afterKey) {
        afterKey = false;
        return;
    }
    if (!needsComma.empty()) {
        if (needsComma.back())
            out += ", ";
        needsComma.back() = true;
    }
}

JsonWriter& JsonWriter::BeginObject()
{
    BeforeValue();
    out += '{';
    needsComma.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::EndObject()
{
    out += '}';
    needsComma.pop_back();
    return *this;
}

JsonWriter& JsonWriter::BeginArray()
{
    BeforeValue();
    out += '[';
    needsComma.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::EndArray()
{
    out += ']';
    needsComma.pop_back();
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key)
{
    BeforeValue();
    out += JsonQuote(key);
    out += ": ";
    afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view value)
{
    BeforeValue();
    out += JsonQuote(value);
    return *this;
}

JsonWriter& JsonWriter::Int(int64 value)
{
    BeforeValue();
    out += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Number(double value)
{
    BeforeValue();
    if (!std::isfinite(value)) {
        out += "null";
        return *this;
    }
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        out += std::to_string(int64(value));
        return *this;
    }
    char text[32];
    snprintf(text, sizeof(text), "%.6g", value);
    out += text;
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value)
{
    BeforeValue();
    out += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null()
{
    BeforeValue();
    out += "null";
    return *this;
}

JsonWriter& JsonWriter::Raw(std::string_view json)
{
    BeforeValue();
    out.append(json);
    return *this;
}

class JsonParser
{
public:
    explicit JsonParser(std::string_view text) : text(text) {}

    bool ParseAll(JsonValue& value)
    {
        if (!ParseValue(value, 0))
            return false;
        SkipSpace();
        return pos == text.size();
    }

private:
    void SkipSpace()
    {
        while (pos < text.size() &&
               (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r'))
            pos++;
    }

    bool Literal(std::string_view word)
    {
        if (text.substr(pos, word.size()) != word)
            return false;
        pos += word.size();
        return true;
    }

    bool ParseHex4(uint32& code)
    {
        if (pos + 4 > text.size())
            return false;
        code = 0;
        for (int i = 0; i < 4; i++) {
            char c = text[pos++];
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= uint32(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= uint32(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= uint32(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    bool ParseString(std::string& out)
    {
        if (pos >= text.size() || text[pos] != '"')
            return false;
        pos++;
        while (pos < text.size()) {
            char c = text[pos++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos >= text.size())
                return false;
            char escape = text[pos++];
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                out += escape;
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u': {
                uint32 code;
                if (!ParseHex4(code))
                    return false;
                if (code >= 0xd800 && code < 0xdc00 && Literal("\\u")) {
                    uint32 low;
                    if (!ParseHex4(low))
                        return false;
                    code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                }
                AppendUtf8(out, code);
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    bool ParseValue(JsonValue& value, int depth)
    {
        if (depth > 200)
            return false;
        SkipSpace();
        if (pos >= text.size())
            return false;
        char c = text[pos];
        if (c == '{') {
            pos++;
            value.type = JsonValue::Type::Object;
            SkipSpace();
            if (pos < text.size() && text[pos] == '}') {
                pos++;
                return true;
            }
            for (;;) {
                SkipSpace();
                std::string key;
                if (!ParseString(key))
                    return false;
                SkipSpace();
                if (pos >= text.size() || text[pos] != ':')
                    return false;
                pos++;
                JsonValue member;
                if (!ParseValue(member, depth + 1))
                    return false;
                if (value.members.find(key) == value.members.end())
                    value.keys.push_back(key);
                value.members[key] = std::move(member);
                SkipSpace();
                if (pos < text.size() && text[pos] == ',') {
                    pos++;
                    continue;
                }
                if (pos < text.size() && text[pos] == '}') {
                    pos++;
                    return true;
                }
                return false;
            }
        }
        if (c == '[') {
            pos++;
            value.type = JsonValue::Type::Array;
            SkipSpace();
            if (pos < text.size() && text[pos] == ']') {
                pos++;
                return true;
            }
            for (;;) {
                JsonValue element;
                if (!ParseValue(element, depth + 1))
                    return false;
                value.elements.push_back(std::move(element));
                SkipSpace();
                if (pos < text.size() && text[pos] == ',') {
                    pos++;
                    continue;
                }
                if (pos < text.size() && text[pos] == ']') {
                    pos++;
                    return true;
                }
                return false;
            }
        }
        if (c == '"') {
            value.type = JsonValue::Type::String;
            return ParseString(value.text);
        }
        if (Literal("true")) {
            value.type = JsonValue::Type::Bool;
            value.boolean = true;
            return true;
        }
        if (Literal("false")) {
            value.type = JsonValue::Type::Bool;
            return true;
        }
        if (Literal("null"))
            return true;
        std::string number;
        while (pos < text.size() &&
               (isdigit(uint8(text[pos])) || text[pos] == '-' || text[pos] == '+' ||
                text[pos] == '.' || text[pos] == 'e' || text[pos] == 'E'))
            number += text[pos++];
        if (number.empty())
            return false;
        char* end = nullptr;
        value.number = strtod(number.c_str(), &end);
        if (end != number.c_str() + number.size())
            return false;
        value.type = JsonValue::Type::Number;
        return true;
    }

    std::string_view text;
    size_t pos = 0;
};

bool JsonValue::Parse(std::string_view text, JsonValue& result)
{
    JsonValue value;
    JsonParser parser(text);
    if (!parser.ParseAll(value)) {
        result = JsonValue();
        return false;
    }
    result = std::move(value);
    return true;
}

namespace {
const JsonValue nullValue;
}

bool JsonValue::Has(const std::string& key) const
{
    return type == Type::Object && members.count(key) != 0;
}

const JsonValue& JsonValue::operator[](const std::string& key) const
{
    if (type != Type::Object)
        return nullValue;
    auto found = members.find(key);
    return found == members.end() ? nullValue : found->second;
}

const JsonValue& JsonValue::operator[](size_t index) const
{
    if (type != Type::Array || index >= elements.size())
        return nullValue;
    return elements[index];
}

size_t JsonValue::Size() const
{
    if (type == Type::Array)
        return elements.size();
    if (type == Type::Object)
        return members.size();
    return 0;
}

} // namespace display
