// Line and string helpers.
#include "utilfuncs.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <File.h>

int ReadLine(BFile* file, char* line, size_t size, off_t end)
{
    if (size == 0)
        return 0;
    line[0] = '\0';
    if (!file)
        return 0;

    // Room for the text of the line; one byte more is kept for the newline
    // and one for the terminator.
    const size_t room = size >= 2 ? size - 2 : 0;
    size_t length = 0;
    int count = 0;
    char byte;
    while ((end < 0 || file->Position() < end) && file->Read(&byte, 1) == 1) {
        if (byte == '\n') {
            if (length + 1 < size)
                line[length++] = '\n';
            line[length] = '\0';
            return count > INT_MAX - 2 ? INT_MAX : count + 2;
        }
        // A zero byte would end the text: it is counted but not stored.
        if (byte != '\0' && length < room)
            line[length++] = byte;
        if (count < INT_MAX)
            count++;
    }
    line[length] = '\0';
    return count;
}

int SplitLine(const char* line, char* key, char* value, char separator, size_t keySize,
              size_t valueSize)
{
    size_t keyLength = 0;
    size_t valueLength = 0;
    if (keySize > 0)
        key[0] = '\0';
    if (valueSize > 0)
        value[0] = '\0';
    if (!line)
        return 0;

    bool inValue = false;
    size_t i = 0;
    while (true) {
        // The terminator never equals a non-zero separator or a space, so
        // this test never looks past the end of the text.
        if (separator != '\0' && line[i] == ' ' && line[i + 1] == separator && line[i + 2] == ' ') {
            inValue = true;
            i += 3;
            continue;
        }
        char c = line[i];
        if (c == '\0' || c == '\n')
            break;
        if (inValue) {
            if (valueLength + 1 < valueSize)
                value[valueLength++] = c;
        } else {
            if (keyLength + 1 < keySize)
                key[keyLength++] = c;
        }
        i++;
    }
    if (keySize > 0)
        key[keyLength] = '\0';
    if (valueSize > 0)
        value[valueLength] = '\0';
    return 0;
}

void num2str(int number, char* text)
{
    if (number >= 0 && number <= 9) {
        text[0] = char('0' + number);
        text[1] = '\0';
    } else {
        text[0] = '\0';
    }
}

int str2num(const char* text)
{
    if (!text || text[0] < '0' || text[0] > '9')
        return -1;
    return text[0] - '0';
}

void url2file(const char* url, char* file, size_t size)
{
    if (size == 0)
        return;
    file[0] = '\0';
    if (!url)
        return;
    const char* slash = strrchr(url, '/');
    const char* name = slash ? slash + 1 : url;
    size_t length = std::min(strlen(name), size - 1);
    memcpy(file, name, length);
    file[length] = '\0';
}

void revstring(char* text)
{
    if (text)
        std::reverse(text, text + strlen(text));
}
