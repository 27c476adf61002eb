// The texts of the tables of cases in tests/data: double-quoted, with the
// escapes \n \r \t \0 \\ \" \xHH, and \{N:TEXT} for TEXT N times.
#pragma once

#include <cstddef>
#include <string>

namespace vorn::test {

// Decodes the next quoted text of line from at on into text and leaves at
// past its closing quote; false when no quoted text follows.
bool NextQuoted(const std::string& line, size_t& at, std::string& text);

} // namespace vorn::test
