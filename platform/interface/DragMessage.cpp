// Drag and drop from views: a drag is handed to the screen as a session,
// which drops it into a folder as a file manager would, creating the file
// and answering the view with B_COPY_TARGET.
#include <View.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cairo.h>

#include <AppDefs.h>
#include <Bitmap.h>
#include <BootVolume.h>
#include <Display.h>
#include <Entry.h>
#include <Json.h>
#include <Message.h>
#include <Messenger.h>
#include <Renderer.h>
#include <Window.h>

namespace {

std::string TypeName(type_code type)
{
    std::string name;
    // Goes from the highest byte down, so 0x54455854 gives "TEXT". One byte outside printable
    // ASCII turns the whole code into a decimal number: 1 gives "1".
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = char(type >> shift);
        if (c < ' ' || c > '~')
            return std::to_string(type);
        name += c;
    }
    return name;
}

// A value of a field as text: a reference's path; strings and data their
// bytes up to a terminating zero.
std::string TextValue(const BMessage& message, const char* name, type_code type, int32 item)
{
    if (type == B_REF_TYPE) {
        entry_ref ref;
        message.FindRef(name, item, &ref);
        return ref.path;
    }
    const void* bytes = nullptr;
    ssize_t size = 0;
    message.FindData(name, type, item, &bytes, &size);
    // A null pointer is paired with length 0, which makes an empty string.
    std::string text(static_cast<const char*>(bytes), bytes ? size_t(size) : 0);
    // Without a zero byte find returns npos, and substr then keeps the whole text.
    return text.substr(0, text.find('\0'));
}

// The first value of a field as text; empty for none and for numbers and
// truth values.
std::string FirstText(const BMessage& message, const char* name)
{
    type_code type = 0;
    int32 count = 0;
    // Numbers and truth values are left out because TextValue would return their raw bytes as
    // text.
    if (message.GetInfo(name, &type, &count) != B_OK || count == 0 || type == B_INT32_TYPE ||
        type == B_BOOL_TYPE)
        return std::string();
    return TextValue(message, name, type, 0);
}

// Whether the message's actions ("be:actions") include a copy into a folder.
bool OffersCopy(const BMessage& message)
{
    int32 action = 0;
    // The values are numbered without gaps, so the first index that fails ends the search.
    for (int32 i = 0; message.FindInt32("be:actions", i, &action) == B_OK; i++) {
        if (action == int32(B_COPY_TARGET))
            return true;
    }
    return false;
}

// The fields of a message in the order they were added, with their values.
std::string DescribeMessage(const BMessage& message)
{
    display::JsonWriter out;
    out.BeginObject().Key("what").String(TypeName(message.what)).Key("fields").BeginArray();
    const char* name = nullptr;
    type_code type = 0;
    int32 count = 0;
    // B_ANY_TYPE lets the index run over fields of all types; the first failure marks the end.
    for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
        out.BeginObject().Key("name").String(name).Key("type").String(TypeName(type));
        out.Key("values").BeginArray();
        for (int32 item = 0; item < count; item++) {
            switch (type) {
            case B_INT32_TYPE: {
                int32 value = 0;
                message.FindInt32(name, item, &value);
                out.Int(value);
                break;
            }
            case B_BOOL_TYPE: {
                bool value = false;
                message.FindBool(name, item, &value);
                out.Bool(value);
                break;
            }
            default:
                out.String(TextValue(message, name, type, item));
            }
        }
        out.EndArray();
        // Text for these types stops at the first zero byte, so the full byte counts are listed as
        // well. Four bytes 'a', 'b', 0, 'c' show as "ab" with size 4.
        if (type != B_STRING_TYPE && type != B_INT32_TYPE && type != B_BOOL_TYPE &&
            type != B_REF_TYPE) {
            out.Key("sizes").BeginArray();
            for (int32 item = 0; item < count; item++) {
                const void* bytes = nullptr;
                ssize_t size = 0;
                message.FindData(name, type, item, &bytes, &size);
                out.Int(size);
            }
            out.EndArray();
        }
        out.EndObject();
    }
    out.EndArray().EndObject();
    return out.Text();
}

// The bitmap's pixels as premultiplied ARGB, for screenshots of the drag.
cairo_surface_t* ImageOf(const BBitmap& bitmap)
{
    int32 width = bitmap.Width();
    int32 height = bitmap.Height();
    color_space space = bitmap.ColorSpace();
    // Empty bitmaps and other colour spaces give null, and the drag then goes on without an image.
    if (width <= 0 || height <= 0 || (space != B_RGBA32 && space != B_RGB32 && space != B_CMAP8))
        return nullptr;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    uint8* target = cairo_image_surface_get_data(image);
    int stride = cairo_image_surface_get_stride(image);
    const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
    const rgb_color* palette = display::Palette();
    for (int32 y = 0; y < height; y++) {
        for (int32 x = 0; x < width; x++) {
            uint32 a, r, g, b;
            if (space == B_CMAP8) {
                uint8 index = bits[y * bitmap.BytesPerRow() + x];
                rgb_color c = palette[index];
                // The palette supplies only the colour; transparency comes from the one reserved
                // index.
                a = index == B_TRANSPARENT_MAGIC_CMAP8 ? 0 : 255;
                r = c.red;
                g = c.green;
                b = c.blue;
            } else {
                // The bytes of a pixel lie in the order blue, green, red, alpha. B_RGB32 has no
                // usable alpha, so its pixels count as opaque.
                const uint8* p = bits + y * bitmap.BytesPerRow() + x * 4;
                b = p[0];
                g = p[1];
                r = p[2];
                a = space == B_RGB32 ? 255 : p[3];
            }
            // Cairo expects colours already multiplied by alpha; adding 127 rounds to the nearest
            // value. Red 200 at alpha 128 becomes (25600 + 127) / 255 = 100, and alpha 255 leaves
            // a colour unchanged.
            r = (r * a + 127) / 255;
            g = (g * a + 127) / 255;
            b = (b * a + 127) / 255;
            *reinterpret_cast<uint32*>(target + y * stride + x * 4) =
                (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    // The pixels were written past cairo's drawing calls, so it must be told that they changed.
    cairo_surface_mark_dirty(image);
    return image;
}

// DropInFolder asks this of the copied message itself, so a drop is refused without a copy offer
// whatever the session's offersCopy says.
bool Offers(const BMessage& message, uint32 action)
{
    int32 value = 0;
    for (int32 i = 0; message.FindInt32("be:actions", i, &value) == B_OK; i++) {
        if (uint32(value) == action)
            return true;
    }
    return false;
}

// A text made safe inside an HTML page and its attributes.
std::string HtmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            if (uint8(c) < 0x20 || c == 0x7f)
                out += "&#" + std::to_string(int(uint8(c))) + ";";
            else
                out += c;
        }
    }
    return out;
}

bool HasScheme(const std::string& address, const char* scheme)
{
    size_t length = strlen(scheme);
    return address.size() > length && strncasecmp(address.c_str(), scheme, length) == 0;
}

// What a dropped bookmark or person file holds for this desktop: its file
// managers open a file by its content, not by the attributes the program
// keeps the link in, so the file is also a small web page that leads to the
// bookmark's address, or to a mail to the person. Empty for other drags and
// for addresses a browser should not be led to.
std::string LinkPage(const BMessage& offer)
{
    std::string type = FirstText(offer, "be:filetypes");
    std::string address, title;
    if (type == "application/x-vnd.Be-bookmark") {
        address = FirstText(offer, "be:url");
        title = address;
    } else if (type == "application/x-person") {
        address = FirstText(offer, "text/plain");
        if (!HasScheme(address, "mailto:"))
            address = "mailto:" + address;
        title = FirstText(offer, "be:clip_name");
    } else {
        return std::string();
    }
    if (!HasScheme(address, "http://") && !HasScheme(address, "https://") &&
        !HasScheme(address, "ftp://") && !HasScheme(address, "mailto:"))
        return std::string();
    std::string to = HtmlEscaped(address);
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<title>" + HtmlEscaped(title) +
           "</title>\n<meta http-equiv=\"refresh\" content=\"0; url=" + to +
           "\">\n</head><body><p><a href=\"" + to + "\">" + HtmlEscaped(title) +
           "</a></p></body></html>\n";
}

// What a file manager does when the drag is dropped into a folder: it takes
// the copy offer, creates the file and tells the source where it is. A file
// of that name already there is never replaced: the new one takes the
// first free name of "name 2", "name 3" ..., which is left in name.
std::string DropInFolder(const BMessage& offer, const BMessenger& source,
                         const std::string& directory, std::string& name)
{
    if (!Offers(offer, B_COPY_TARGET))
        return "the drag offers no copy";
    if (directory.empty() || directory[0] != '/')
        return "the folder must be an absolute path";
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.size() >= size_t(B_FILE_NAME_LENGTH))
        return "bad file name: " + name;
    struct stat info;
    if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return "no folder " + directory;
    const std::string prefix = directory + (directory.back() == '/' ? "" : "/");
    std::string chosen = name;
    std::string path = prefix + chosen;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    for (int copy = 2; fd < 0 && errno == EEXIST && copy <= 1000; copy++) {
        chosen = name + " " + std::to_string(copy);
        if (chosen.size() >= size_t(B_FILE_NAME_LENGTH))
            break;
        path = prefix + chosen;
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    }
    // From here a failure is the folder's, not the request's: the person
    // who dropped the link hears of it.
    auto failed = [&](const std::string& why) {
        BMessage failure(VORN_DROP_FAILED);
        failure.AddString("error", why.c_str());
        failure.AddString("directory", directory.c_str());
        source.SendMessage(&failure);
        return why;
    };
    if (fd < 0)
        return failed(errno == EEXIST
                          ? "exists: " + prefix + name + " and every other free name of it"
                          : "cannot create " + path + ": " + strerror(errno));
    std::string page = LinkPage(offer);
    bool written = page.empty() || write(fd, page.data(), page.size()) == ssize_t(page.size());
    int writeError = errno;
    close(fd);
    if (!written) {
        unlink(path.c_str());
        return failed("cannot write " + path + ": " + strerror(writeError ? writeError : ENOSPC));
    }
    name = chosen;

    BMessage reply(B_COPY_TARGET);
    entry_ref folder(directory.c_str());
    reply.AddRef("directory", &folder);
    reply.AddString("name", chosen.c_str());
    const char* fileType = nullptr;
    if (offer.FindString("be:filetypes", &fileType) == B_OK)
        reply.AddString("be:filetypes", fileType);
    if (source.SendMessage(&reply) != B_OK) {
        unlink(path.c_str());
        return "the window that started the drag is gone";
    }
    return std::string();
}

} // namespace

void BView::DragMessage(BMessage* message, BBitmap* bitmap, drawing_mode /*dragMode*/,
                        BPoint offset, BHandler* replyTo)
{
    std::unique_ptr<BBitmap> image(bitmap);
    if (!message)
        return;
    auto session = std::make_shared<display::DragSession>();
    session->window = Window() ? Window()->ScreenId() : 0;
    session->description = DescribeMessage(*message);
    session->offersCopy = OffersCopy(*message);
    session->clipName = FirstText(*message, "be:clip_name");
    session->url = FirstText(*message, "be:url");
    session->text = FirstText(*message, "text/plain");
    session->hotSpot = offset;
    if (image && image->InitCheck() == B_OK)
        session->image = ImageOf(*image);
    auto offer = std::make_shared<BMessage>(*message);
    BMessenger source(replyTo ? replyTo : this);
    session->dropInFolder = [offer, source](const std::string& directory, std::string& name) {
        return DropInFolder(*offer, source, directory, name);
    };
    session->desktopAddress = vorn::DesktopAddress;
    display::Get().StartDrag(std::move(session));
}

void BView::DragMessage(BMessage* message, BBitmap* bitmap, BPoint offset, BHandler* replyTo)
{
    DragMessage(message, bitmap, B_OP_COPY, offset, replyTo);
}

void BView::DragMessage(BMessage* message, BRect dragRect, BHandler* replyTo)
{
    // Checked before the outline is allocated, since there is nothing to drag.
    if (!message)
        return;
    BBitmap* outline = nullptr;
    // An invalid rectangle leaves the outline null, and the drag starts without an image.
    if (dragRect.IsValid()) {
        // Moves the rectangle to the origin but keeps its size, as the bitmap has its own
        // coordinates.
        BRect bounds(0, 0, dragRect.Width(), dragRect.Height());
        outline = new BBitmap(bounds, B_RGBA32);
        // An outline of the rectangle, as the screen shows a drag without an
        // image.
        auto* bits = static_cast<uint8*>(outline->Bits());
        for (int32 y = 0; y < outline->Height(); y++) {
            for (int32 x = 0; x < outline->Width(); x++) {
                bool edge =
                    x == 0 || y == 0 || x == outline->Width() - 1 || y == outline->Height() - 1;
                uint8* p = bits + y * outline->BytesPerRow() + x * 4;
                p[0] = p[1] = p[2] = 0;
                // The inside stays fully transparent, so only a black border one pixel wide shows.
                p[3] = edge ? 255 : 0;
            }
        }
    }
    BPoint where;
    uint32 buttons = 0;
    GetMouse(&where, &buttons, false);
    // The offset is the pointer's place within the rectangle: pointer (30, 25) and corner (20, 20)
    // give (10, 5). The called overload takes over the outline and deletes it.
    DragMessage(message, outline, B_OP_COPY, where - dragRect.LeftTop(), replyTo);
}
