// The version ordering of the package list, CompareVersions, on any three
// version texts: the list sorts with it, so it must be a
// consistent order (antisymmetric and transitive), and it must match the
// reading of a version as three digits, a release letter and one more digit,
// each -1 when missing, compared in turn with missing values lowest.
#include <array>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "utilfuncs.h"

using fuzz::Check;

namespace {

std::array<int, 5> Reduce(const std::string& text)
{
    std::array<int, 5> values = {-1, -1, -1, -1, -1};
    size_t place = 0;
    for (char c : text) {
        if (place == 5)
            break;
        if (c == '.')
            continue;
        if (place == 3) {
            switch (c) {
            case 'd':
                values[3] = 1;
                break;
            case 'a':
                values[3] = 2;
                break;
            case 'b':
                values[3] = 3;
                break;
            case 'g':
                values[3] = 4;
                break;
            case 'm':
                values[3] = 5;
                break;
            case 'r':
                values[3] = 6;
                break;
            default:
                values[3] = 10;
                break;
            }
            place++;
        } else if (c >= '0' && c <= '9') {
            values[place++] = c - '0';
        }
    }
    return values;
}

// 1 when a is the lower version (placed after b), -1 when higher, else 0.
int Model(const std::string& a, const std::string& b)
{
    std::array<int, 5> x = Reduce(a), y = Reduce(b);
    for (size_t i = 0; i < 5; i++) {
        if (x[i] != y[i])
            return x[i] < y[i] ? 1 : -1;
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Three texts separated by newlines (a version name holds none), each
    // a C text, so cut at its first zero byte.
    std::string input(reinterpret_cast<const char*>(data), size);
    std::string texts[3];
    size_t at = 0;
    for (std::string& text : texts) {
        size_t end = input.find('\n', at);
        text = input.substr(at, end == std::string::npos ? std::string::npos : end - at);
        text.resize(strnlen(text.c_str(), text.size()));
        at = end == std::string::npos ? input.size() : end + 1;
    }

    int order[3][3];
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            order[i][j] = CompareVersions(texts[i].c_str(), texts[j].c_str());
            Check(order[i][j] == Model(texts[i], texts[j]),
                  "order differs from the version reading");
        }
        Check(order[i][i] == 0, "a version differs from itself");
    }
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            Check(order[i][j] == -order[j][i], "order not antisymmetric");
            for (int k = 0; k < 3; k++) {
                if (order[i][j] <= 0 && order[j][k] <= 0)
                    Check(order[i][k] <= 0, "order not transitive");
            }
        }
    }
    return 0;
}
