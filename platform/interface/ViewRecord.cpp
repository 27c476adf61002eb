// The class-specific facts of a view's record.
#include <ViewRecord.h>

#include <Json.h>

namespace vorn {

void ViewRecord::AddJson(const std::string& key, const std::string& json)
{
    for (auto& fact : facts) {
        if (fact.first == key) {
            fact.second = json;
            return;
        }
    }
    facts.emplace_back(key, json);
}

void ViewRecord::AddBool(const std::string& key, bool value)
{
    AddJson(key, std::string(value ? "true" : "false"));
}

void ViewRecord::AddNumber(const std::string& key, int64 value)
{
    AddJson(key, std::to_string(value));
}

void ViewRecord::AddString(const std::string& key, const std::string& value)
{
    AddJson(key, display::JsonQuote(value));
}

std::string ViewRecord::Fact(const std::string& key) const
{
    for (const auto& [known, json] : facts) {
        if (known == key)
            return json;
    }
    return "";
}

} // namespace vorn
