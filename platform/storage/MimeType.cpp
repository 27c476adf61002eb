// MIME types and their icons: the desktop icon theme's (freedesktop icon
// naming), else our own drawings for the bookmark and person types.
#include <MimeType.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include <cairo.h>

#include <DataFolders.h>

namespace {

// Checks MIME type strings and produces the icon pixels of a type. MimeTypeIcon leads the work:
// IconNames turns the type into candidate names, and FindThemeIcon searches the folders from
// IconBases and the themes from Themes for a PNG of the wanted size. Where none can be loaded,
// DrawBookmark or DrawPerson paints one, and IconPixels then converts the surface. Nothing is
// remembered between calls, so each one reads the theme folders again.
constexpr const char* kBookmarkType = "application/x-vnd.Be-bookmark";
constexpr const char* kPersonType = "application/x-person";

// The icon folders: the user's data folder's, ~/.icons, then the system's.
std::vector<std::string> IconBases()
{
    std::vector<std::string> bases;
    const char* home = getenv("HOME");
    std::vector<std::string> folders = vorn::DataFolders();
    for (size_t i = 0; i < folders.size(); i++) {
        // The order counts, as FindThemeIcon takes the first match. Folders "/home/u/.local/share"
        // and "/usr/share" give "/home/u/.local/share/icons", "/home/u/.icons" and
        // "/usr/share/icons".
        bases.push_back(folders[i] + "/icons");
        // With a home the first folder is the user's.
        if (i == 0 && home && home[0])
            bases.push_back(std::string(home) + "/.icons");
    }
    return bases;
}

bool IsDirectory(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The themes to look in: "default" and what it inherits, then hicolor.
std::vector<std::string> Themes(const std::vector<std::string>& bases)
{
    std::vector<std::string> themes;
    std::set<std::string> seen;
    std::vector<std::string> pending = {"default"};
    // Themes are taken breadth first, so direct parents come before grandparents. The limit of 8
    // bounds the files read in a long chain.
    while (!pending.empty() && themes.size() < 8) {
        std::string theme = pending.front();
        pending.erase(pending.begin());
        // A name becomes one part of a path, so it may not hold a slash. The insert both tests and
        // marks the name, which ends circles of themes inheriting each other.
        if (theme.empty() || theme.find('/') != std::string::npos || !seen.insert(theme).second)
            continue;
        themes.push_back(theme);
        // The same theme may have an index in several bases; the parents from each are added, but
        // only from the first Inherits line of a file.
        for (auto& base : bases) {
            std::ifstream index(base + "/" + theme + "/index.theme");
            std::string line;
            while (std::getline(index, line)) {
                if (line.compare(0, 9, "Inherits=") != 0)
                    continue;
                std::string list = line.substr(9);
                size_t start = 0;
                // For "a,b" (size 3) start runs 0, 2, 4 and gives "a" and "b". An empty list or a
                // trailing comma gives an empty name, which is dropped when its turn comes.
                while (start <= list.size()) {
                    size_t end = list.find(',', start);
                    if (end == std::string::npos)
                        end = list.size();
                    pending.push_back(list.substr(start, end - start));
                    start = end + 1;
                }
                break;
            }
        }
    }
    // If hicolor was inherited it keeps its earlier place; otherwise it comes last, even as a
    // ninth theme.
    if (seen.insert("hicolor").second)
        themes.push_back("hicolor");
    return themes;
}

// The theme is the outermost loop: a less specific name in a preferred theme wins over the best
// name in a later one. Only the folder of the exact size is searched, for instance
// "<base>/hicolor/16x16/<folder>/text-plain.png". The result is empty when nothing matches.
std::string FindThemeIcon(const std::vector<std::string>& names, int size)
{
    std::vector<std::string> bases = IconBases();
    std::string sizeDir = std::to_string(size) + "x" + std::to_string(size);
    for (auto& theme : Themes(bases)) {
        for (auto& name : names) {
            for (auto& base : bases) {
                std::string dir = base + "/" + theme + "/" + sizeDir;
                if (!IsDirectory(dir))
                    continue;
                DIR* contexts = opendir(dir.c_str());
                if (!contexts)
                    continue;
                std::string found;
                while (dirent* entry = readdir(contexts)) {
                    // Skips "." and ".." as well as hidden folders.
                    if (entry->d_name[0] == '.')
                        continue;
                    std::string candidate = dir + "/" + entry->d_name + "/" + name + ".png";
                    struct stat info;
                    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
                        found = candidate;
                        // Leaves the loop rather than the function, so that closedir below still
                        // runs.
                        break;
                    }
                }
                closedir(contexts);
                if (!found.empty())
                    return found;
            }
        }
    }
    return std::string();
}

// The theme names of the icon of a type, most specific first.
std::vector<std::string> IconNames(const std::string& type)
{
    std::vector<std::string> names;
    if (type == kBookmarkType)
        names = {"user-bookmarks", "bookmark-new"};
    else if (type == kPersonType)
        names = {"x-office-address-book", "avatar-default", "contact-new"};
    // Every type gets a name of its own, after the special ones: "text/plain" becomes
    // "text-plain".
    std::string generic = type;
    for (char& c : generic) {
        if (c == '/')
            c = '-';
    }
    names.push_back(generic);
    return names;
}

void DrawBookmark(cairo_t* cr, double s)
{
    // A page with a folded corner and a ribbon hanging from its top edge.
    double u = s / 16;
    // The drawing is laid out on a grid of 16 units. At size 32 u is 2, so left is 5, right 27 and
    // fold 8.
    double left = 2.5 * u, right = 13.5 * u, top = 1.5 * u, bottom = 14.5 * u, fold = 4 * u;
    cairo_move_to(cr, left, top);
    cairo_line_to(cr, right - fold, top);
    cairo_line_to(cr, right, top + fold);
    cairo_line_to(cr, right, bottom);
    cairo_line_to(cr, left, bottom);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // Keeps the path, so the stroke below outlines the same shape; the stroke then clears it for
    // the next one.
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
    cairo_set_line_width(cr, u);
    cairo_stroke(cr);
    cairo_move_to(cr, right - fold, top);
    cairo_line_to(cr, right - fold, top + fold);
    cairo_line_to(cr, right, top + fold);
    cairo_stroke(cr);
    cairo_move_to(cr, 5 * u, top);
    cairo_line_to(cr, 8 * u, top);
    cairo_line_to(cr, 8 * u, 10 * u);
    cairo_line_to(cr, 6.5 * u, 8.5 * u);
    cairo_line_to(cr, 5 * u, 10 * u);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.1, 0.3, 0.85);
    cairo_fill(cr);
}

void DrawPerson(cairo_t* cr, double s)
{
    // A head above a pair of shoulders.
    double u = s / 16;
    cairo_arc(cr, 8 * u, 5 * u, 3.2 * u, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, 0.96, 0.78, 0.6);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.3, 0.2, 0.1);
    cairo_set_line_width(cr, u);
    cairo_stroke(cr);
    // The two curves mirror each other about x = 8 and meet there at y = 9; closing the path draws
    // the straight lower edge.
    cairo_move_to(cr, 2 * u, 15 * u);
    cairo_curve_to(cr, 2 * u, 10 * u, 4.5 * u, 9 * u, 8 * u, 9 * u);
    cairo_curve_to(cr, 11.5 * u, 9 * u, 14 * u, 10 * u, 14 * u, 15 * u);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.15, 0.35, 0.75);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.1, 0.15, 0.35);
    cairo_stroke(cr);
}

// The pixels of an ARGB32 surface of the icon's size as RGBA, not
// premultiplied.
std::vector<uint8> IconPixels(cairo_surface_t* surface, int size)
{
    // Drawing may still be pending in cairo; the flush completes it before the memory is read
    // directly.
    cairo_surface_flush(surface);
    const uint8* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    std::vector<uint8> rgba(size_t(size) * size_t(size) * 4);
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            uint32 pixel = *reinterpret_cast<const uint32*>(data + y * stride + x * 4);
            uint8 a = uint8(pixel >> 24);
            // Undoes the premultiplication, with a / 2 added to round to nearest: c = 64 at a =
            // 128 gives (16320 + 64) / 128 = 128. An alpha of 0 gives 0 instead of a division by
            // zero, and the minimum keeps a value above its alpha from wrapping in a byte.
            auto channel = [&](int shift) {
                uint32 c = (pixel >> shift) & 0xff;
                return uint8(a ? std::min<uint32>(255, (c * 255 + a / 2) / a) : 0);
            };
            uint8* out = rgba.data() + (size_t(y) * size_t(size) + size_t(x)) * 4;
            out[0] = channel(0);
            out[1] = channel(8);
            out[2] = channel(16);
            out[3] = a;
        }
    }
    return rgba;
}

} // namespace

BMimeType::BMimeType(const char* newType)
{
    SetTo(newType);
}

status_t BMimeType::SetTo(const char* newType)
{
    // Cleared before the check, so a refused type does not leave the previous one behind.
    type.clear();
    if (!IsValid(newType))
        return status = B_BAD_VALUE;
    type = newType;
    return status = B_OK;
}

bool BMimeType::IsValid(const char* text)
{
    if (!text)
        return false;
    size_t length = strlen(text);
    const char* slash = strchr(text, '/');
    // "text/plain" passes, while "text/", "/plain" and "a/b/c" fail. The length limit leaves room
    // for the terminating zero in a buffer of B_MIME_TYPE_LENGTH bytes.
    if (length == 0 || length >= size_t(B_MIME_TYPE_LENGTH) || !slash || slash == text ||
        slash[1] == '\0' || strchr(slash + 1, '/'))
        return false;
    for (const char* at = text; *at; at++) {
        unsigned char c = static_cast<unsigned char>(*at);
        if (c <= ' ' || c >= 127 || strchr("\"\\()<>@,;:[]?=", c))
            return false;
    }
    return true;
}

status_t vorn::MimeTypeIcon(const std::string& type, int size, std::vector<uint8>& rgba)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    status_t result = B_OK;
    std::string themed = FindThemeIcon(IconNames(type), size);
    cairo_surface_t* picture =
        themed.empty() ? nullptr : cairo_image_surface_create_from_png(themed.c_str());
    // An unreadable or damaged PNG is treated like a missing one and falls through to the
    // drawings. The size checks also keep the scale below from dividing by zero.
    if (picture && cairo_surface_status(picture) == CAIRO_STATUS_SUCCESS &&
        cairo_image_surface_get_width(picture) > 0 && cairo_image_surface_get_height(picture) > 0) {
        // Each axis is scaled by itself to fill the square: a 64 x 32 picture at size 32 is scaled
        // by 0.5 across and 1 down.
        cairo_scale(cr, double(size) / cairo_image_surface_get_width(picture),
                    double(size) / cairo_image_surface_get_height(picture));
        cairo_set_source_surface(cr, picture, 0, 0);
        cairo_paint(cr);
    } else if (type == kBookmarkType) {
        DrawBookmark(cr, size);
    } else if (type == kPersonType) {
        DrawPerson(cr, size);
    } else {
        result = B_ENTRY_NOT_FOUND;
    }
    // After a failed load cairo still returns a surface object, so it is released whether or not
    // it was used.
    if (picture)
        cairo_surface_destroy(picture);
    cairo_destroy(cr);
    // The caller's vector is replaced only on success.
    if (result == B_OK)
        rgba = IconPixels(surface, size);
    cairo_surface_destroy(surface);
    return result;
}
