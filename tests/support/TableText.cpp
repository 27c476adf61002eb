// The texts of the tables of cases in tests/data.
#include "TableText.h"

namespace vorn::test {

namespace {

// Decodes an escaped text from at up to its closing end, past which at is
// left.
std::string Decode(const std::string& text, size_t& at, char end)
{
    std::string out;
    while (at < text.size() && text[at] != end) {
        char c = text[at++];
        if (c != '\\' || at == text.size()) {
            out += c;
            continue;
        }
        char e = text[at++];
        switch (e) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case '0':
            out += '\0';
            break;
        case 'x':
            out += char(std::stoi(text.substr(at, 2), nullptr, 16));
            at += 2;
            break;
        case '{': {
            size_t colon = text.find(':', at);
            size_t count = std::stoul(text.substr(at, colon - at));
            at = colon + 1;
            std::string unit = Decode(text, at, '}');
            for (size_t i = 0; i < count; i++)
                out += unit;
            break;
        }
        default:
            out += e;
        }
    }
    at++;
    return out;
}

} // namespace

bool NextQuoted(const std::string& line, size_t& at, std::string& text)
{
    size_t quote = line.find('"', at);
    if (quote == std::string::npos)
        return false;
    at = quote + 1;
    text = Decode(line, at, '"');
    return true;
}

} // namespace vorn::test
