// url2file and revstring on any text and file-name buffer size: the name is
// what follows the last '/' (the whole text without one), cut to the buffer;
// the URL is left as it was; reversing twice gives the text back.
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "utilfuncs.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the name buffer: 0 the record's own size, else 0 to 63.
    size_t nameSize = data[0] == 0 ? UTIL_NAME_LENGTH : size_t(data[0] % 64);
    std::string url(reinterpret_cast<const char*>(data + 1), size - 1);
    url.resize(strnlen(url.c_str(), url.size()));

    std::unique_ptr<char[]> urlBuffer(new char[url.size() + 1]);
    memcpy(urlBuffer.get(), url.c_str(), url.size() + 1);
    std::unique_ptr<char[]> name(new char[nameSize]);
    url2file(urlBuffer.get(), name.get(), nameSize);
    Check(urlBuffer.get() == url, "url2file changed the URL");
    if (nameSize > 0) {
        size_t slash = url.rfind('/');
        std::string want = slash == std::string::npos ? url : url.substr(slash + 1);
        if (want.size() > nameSize - 1)
            want.resize(nameSize - 1);
        Check(name.get() == want, "wrong file name");
    }

    revstring(urlBuffer.get());
    Check(std::string(urlBuffer.get()) == std::string(url.rbegin(), url.rend()),
          "revstring did not reverse");
    revstring(urlBuffer.get());
    Check(urlBuffer.get() == url, "reversing twice changed the text");
    return 0;
}
