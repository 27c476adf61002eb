// UTF-8 through glib: validity by g_utf8_get_char_validated, boundaries by
// g_utf8_find_next_char and g_utf8_find_prev_char, case by g_utf8_casefold.
#include <Utf8.h>

#include <algorithm>

#include <glib.h>

namespace vorn::utf8 {

size_t ValidLength(std::string_view text, size_t offset)
{
    if (offset >= text.size())
        return 0;
    const char* at = text.data() + offset;
    // ASCII, NUL among it, which glib would take for the end of the text.
    if (static_cast<unsigned char>(*at) < 0x80)
        return 1;
    gunichar code = g_utf8_get_char_validated(at, gssize(text.size() - offset));
    // (gunichar)-1 is an invalid sequence, (gunichar)-2 one cut short.
    if (code == gunichar(-1) || code == gunichar(-2))
        return 0;
    return size_t(g_utf8_next_char(at) - at);
}

bool IsCharacterStart(std::string_view text, size_t offset)
{
    return offset >= text.size() || (static_cast<unsigned char>(text[offset]) & 0xc0) != 0x80;
}

size_t NextCharacter(std::string_view text, size_t offset)
{
    if (offset >= text.size())
        return text.size();
    const char* end = text.data() + text.size();
    const char* next = g_utf8_find_next_char(text.data() + offset, end);
    return next ? size_t(next - text.data()) : text.size();
}

size_t PreviousCharacter(std::string_view text, size_t offset)
{
    if (offset == 0 || text.empty())
        return 0;
    offset = std::min(offset, text.size());
    const char* previous = g_utf8_find_prev_char(text.data(), text.data() + offset);
    return previous ? size_t(previous - text.data()) : 0;
}

std::optional<std::string> CaseFolded(const char* text)
{
    if (!g_utf8_validate(text, -1, nullptr))
        return std::nullopt;
    gchar* folded = g_utf8_casefold(text, -1);
    std::string result(folded);
    g_free(folded);
    return result;
}

} // namespace vorn::utf8
