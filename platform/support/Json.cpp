// The remote control's JSON writer and reader.
#include <Json.h>

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include <Utf8.h>

namespace display {

size_t Utf8Length(std::string_view text, size_t i)
{
    return vorn::utf8::ValidLength(text, i);
}

std::string JsonQuote(std::string_view text)
{
    // Each byte that starts no valid UTF-8 sequence becomes U+FFFD, as the
    // screen draws it, so the output always parses.
    std::string valid;
    valid.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t length = vorn::utf8::ValidLength(text, i);
        if (length == 0) {
            valid += "\xef\xbf\xbd";
            i++;
        } else {
            valid.append(text.substr(i, length));
            i += length;
        }
    }
    return nlohmann::json(std::move(valid))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void JsonWriter::BeforeValue()
{
    // Key has already placed the comma, so the value after it must not add another. In {"a": 1,
    // "b": 2} the comma comes from Key("b").
    if (afterKey) {
        afterKey = false;
        return;
    }
    // With nothing open, this is the top-level value and takes no comma.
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
    // The new level owes no comma yet; BeforeValue has already marked the enclosing level.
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

JsonWriter& JsonWriter::Frame(const BRect& frame)
{
    BeginArray();
    Number(frame.left).Number(frame.top).Number(frame.right).Number(frame.bottom);
    return EndArray();
}

JsonWriter& JsonWriter::Number(double value)
{
    BeforeValue();
    if (!std::isfinite(value)) {
        // JSON has no notation for infinity or NaN.
        out += "null";
        return *this;
    }
    // Whole numbers are written without a fraction, 3.0 as "3"; the limit keeps the cast well
    // within int64. Others get six significant digits, 0.1234567 becoming "0.123457".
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

// The text goes in unchecked, so it must be exactly one complete value or the whole output becomes
// invalid.
JsonWriter& JsonWriter::Raw(std::string_view json)
{
    BeforeValue();
    out.append(json);
    return *this;
}

bool JsonValue::Parse(std::string_view text, JsonValue& result)
{
    // The last argument turns exceptions off; malformed text comes back as a discarded value
    // instead.
    auto parsed = nlohmann::ordered_json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
        result = JsonValue();
        return false;
    }
    auto root = std::make_shared<const nlohmann::ordered_json>(std::move(parsed));
    result = JsonValue(root, root.get());
    return true;
}

JsonValue::Type JsonValue::GetType() const
{
    if (!node)
        return Type::Null;
    switch (node->type()) {
    case nlohmann::json::value_t::boolean:
        return Type::Bool;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
        return Type::Number;
    case nlohmann::json::value_t::string:
        return Type::String;
    case nlohmann::json::value_t::array:
        return Type::Array;
    case nlohmann::json::value_t::object:
        return Type::Object;
    default:
        return Type::Null;
    }
}

bool JsonValue::Has(const std::string& key) const
{
    return node && node->is_object() && node->contains(key);
}

JsonValue JsonValue::operator[](const std::string& key) const
{
    if (!Has(key))
        return JsonValue();
    // The child is a pointer into the tree, kept alive by the root that Child passes along.
    return Child(&node->find(key).value());
}

JsonValue JsonValue::operator[](size_t index) const
{
    if (!node || !node->is_array() || index >= node->size())
        return JsonValue();
    return Child(&(*node)[index]);
}

size_t JsonValue::Size() const
{
    return node && (node->is_array() || node->is_object()) ? node->size() : 0;
}

std::vector<std::string> JsonValue::Keys() const
{
    std::vector<std::string> keys;
    if (node && node->is_object()) {
        for (auto& member : node->items())
            keys.push_back(member.key());
    }
    return keys;
}

bool JsonValue::AsBool() const
{
    return node && node->is_boolean() && node->get<bool>();
}

double JsonValue::AsNumber() const
{
    return node && node->is_number() ? node->get<double>() : 0;
}

int64 JsonValue::AsInt() const
{
    return int64(AsNumber());
}

// The reference points into the shared tree and lasts while some JsonValue still holds it.
// Anything but a string yields the static empty one.
const std::string& JsonValue::AsString() const
{
    static const std::string none;
    return node && node->is_string() ? node->get_ref<const std::string&>() : none;
}

} // namespace display
