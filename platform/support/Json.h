// JSON as the remote control speaks it: a writer that builds one value as
// text in the protocol's own layout, and a reader for the clients and tests
// that read the answers.
// It stands in the support kit so that the screen and every kit above it
// that answers the remote control (app, interface, columnlist) can write it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include <Rect.h>
#include <SupportDefs.h>

namespace display {

// Length of the valid UTF-8 sequence at text[i], or 0 if it is not one
// (vorn::utf8::ValidLength, for the screen's renderer).
size_t Utf8Length(std::string_view text, size_t i);

// Writes one JSON value; commas and quoting are handled here. Strings are
// written as UTF-8, invalid bytes become U+FFFD so the output always parses.
class JsonWriter
{
public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    JsonWriter& Key(std::string_view key);
    JsonWriter& String(std::string_view value);
    JsonWriter& Int(int64 value);
    JsonWriter& Number(double value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();
    // A rectangle as the array [left, top, right, bottom].
    JsonWriter& Frame(const BRect& frame);
    // A value that is already JSON text.
    JsonWriter& Raw(std::string_view json);

    const std::string& Text() const { return out; }

private:
    void BeforeValue();

    std::string out;
    std::vector<bool> needsComma;
    bool afterKey = false;
};

std::string JsonQuote(std::string_view text);

// A parsed JSON value, read by nlohmann-json. Missing members and elements
// read as null values, so lookups can be chained:
// answer["windows"][0]["title"].AsString(). A value shares the parsed text
// with the values looked up in it, so each stays valid on its own.
class JsonValue
{
public:
    enum class Type
    {
        Null,
        Bool,
        Number,
        String,
        Array,
        Object
    };

    JsonValue() = default;

    // Parses a whole text; returns false (and leaves a null value) when the
    // text is not exactly one JSON value.
    static bool Parse(std::string_view text, JsonValue& result);

    Type GetType() const;
    bool IsNull() const { return GetType() == Type::Null; }
    bool Has(const std::string& key) const;
    JsonValue operator[](const std::string& key) const;
    JsonValue operator[](size_t index) const;
    size_t Size() const;
    // The members' names in the order of the text.
    std::vector<std::string> Keys() const;

    bool AsBool() const;
    double AsNumber() const;
    int64 AsInt() const;
    const std::string& AsString() const;

private:
    JsonValue(std::shared_ptr<const nlohmann::ordered_json> root,
              const nlohmann::ordered_json* node)
        : root(std::move(root)), node(node)
    {
    }
    JsonValue Child(const nlohmann::ordered_json* child) const { return {root, child}; }

    std::shared_ptr<const nlohmann::ordered_json> root;
    const nlohmann::ordered_json* node = nullptr;
};

} // namespace display
