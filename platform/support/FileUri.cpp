// Local paths of file: addresses and file: addresses of local paths.
#include <FileUri.h>

#include <string>

#include <glib.h>
#include <unistd.h>

namespace vorn {

std::string LocalPathOfUri(const std::string& uri)
{
    const std::string scheme = "file://";
    // A path holds no zero byte, written or escaped.
    if (uri.compare(0, scheme.size(), scheme) != 0 || uri.find('\0') != std::string::npos)
        return std::string();
    size_t slash = uri.find('/', scheme.size());
    if (slash == std::string::npos)
        return std::string();
    std::string host = uri.substr(scheme.size(), slash - scheme.size());
    if (!host.empty() && host != "localhost") {
        char name[256] = {};
        if (gethostname(name, sizeof name - 1) != 0 || host != name)
            return std::string();
    }
    // Percent escapes as glib decodes them: a bad one, or one of a zero
    // byte, makes it no address.
    gchar* decoded = g_uri_unescape_string(uri.c_str() + slash, nullptr);
    if (!decoded)
        return std::string();
    std::string path = decoded;
    g_free(decoded);
    // An address holds no line end.
    if (path.find_first_of("\r\n") != std::string::npos)
        return std::string();
    return path;
}

std::string UriOfLocalPath(const std::string& path)
{
    // All but the unreserved characters and the slashes are escaped.
    gchar* escaped = g_uri_escape_string(path.c_str(), "/", FALSE);
    std::string uri = "file://" + std::string(escaped);
    g_free(escaped);
    return uri;
}

} // namespace vorn
