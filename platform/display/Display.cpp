// Chooses and makes the process's display.
#include <Display.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <dlfcn.h>
#include <limits.h>
#include <sys/mman.h>
#include <unistd.h>

#include <Beep.h>
#include <Headless.h>
#include <RemoteControl.h>
#include <Sdl.h>

namespace display {

namespace {

std::atomic<Display*> instance{nullptr};

// The icons' PNG files until a screen first asks for the images, which are
// decoded then: only a real screen's windows carry them, so the headless
// screen never decodes.
std::mutex iconLock;
std::vector<std::string> iconFiles;
std::vector<IconImage> icons;

struct PngReader
{
    const std::string& bytes;
    size_t at = 0;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length)
{
    auto* reader = static_cast<PngReader*>(closure);
    if (reader->bytes.size() - reader->at < length)
        return CAIRO_STATUS_READ_ERROR;
    memcpy(data, reader->bytes.data() + reader->at, length);
    reader->at += length;
    return CAIRO_STATUS_SUCCESS;
}

bool DecodeIcon(const std::string& png, IconImage& image)
{
    PngReader reader{png};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(ReadPng, &reader);
    bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
              cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32;
    if (ok) {
        cairo_surface_flush(surface);
        image.width = cairo_image_surface_get_width(surface);
        image.height = cairo_image_surface_get_height(surface);
        int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        image.pixels.resize(size_t(image.width) * size_t(image.height));
        for (int y = 0; y < image.height; y++) {
            const auto* row = reinterpret_cast<const uint32*>(data + y * stride);
            for (int x = 0; x < image.width; x++) {
                // cairo keeps premultiplied colour; the window manager wants
                // it straight.
                uint32 pixel = row[x], alpha = pixel >> 24;
                auto channel = [&](int shift) {
                    uint32 value = (pixel >> shift) & 0xff;
                    return alpha ? (value * 255 + alpha / 2) / alpha : 0;
                };
                image.pixels[size_t(y) * size_t(image.width) + size_t(x)] =
                    alpha << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
            }
        }
    }
    cairo_surface_destroy(surface);
    return ok;
}

void RingBell()
{
    if (Display* display = instance.load())
        display->Beep();
}

// VORN_SCREEN=WxH, each between 64 and 16384; anything else keeps the default.
void ScreenSize(int32& width, int32& height)
{
    width = 1280;
    height = 1024;
    const char* value = getenv("VORN_SCREEN");
    if (!value || !*value)
        return;
    int w = 0, h = 0;
    char extra = 0;
    if (sscanf(value, "%dx%d%c", &w, &h, &extra) != 2 || w < 64 || h < 64 || w > 16384 ||
        h > 16384) {
        fprintf(stderr, "display: ignoring VORN_SCREEN=%s (expected WIDTHxHEIGHT)\n", value);
        return;
    }
    width = w;
    height = h;
}

// VORN_SCALE=N (1 to 4): screen pixels per window pixel on the real
// screen; without it the desktop's own scale.
int32 Scale()
{
    const char* value = getenv("VORN_SCALE");
    if (!value || !*value)
        return 0;
    int scale = 0;
    char extra = 0;
    if (sscanf(value, "%d%c", &scale, &extra) != 1 || scale < 1 || scale > 4) {
        fprintf(stderr, "display: ignoring VORN_SCALE=%s (expected 1 to 4)\n", value);
        return 0;
    }
    return scale;
}

Display* Make()
{
    const char* choice = getenv("VORN_DISPLAY");
    bool chosen = choice && *choice;
    if (chosen && strcmp(choice, "sdl") != 0 && strcmp(choice, "headless") != 0)
        fprintf(stderr, "display: unknown VORN_DISPLAY=%s, using headless\n", choice);
    // The real screen where asked for, or by default where a desktop is
    // reachable.
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    bool reachable = (x11 && *x11) || (wayland && *wayland);
    if ((chosen && strcmp(choice, "sdl") == 0) || (!chosen && reachable)) {
#ifdef VORN_HAVE_SDL2
        if (Display* sdl = LoadSdlScreen(Scale()))
            return sdl;
        fprintf(stderr, "display: no screen could be opened, using headless\n");
#else
        fprintf(stderr, "display: built without SDL2, using headless\n");
#endif
    }
    int32 width, height;
    ScreenSize(width, height);
    return new Headless(width, height);
}

} // namespace

// The module is found where the program is: beside it in the build folder,
// or in the library folder the install rules put it in.
Display* LoadSdlScreen(int32 scale)
{
#ifdef VORN_HAVE_SDL2
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string folder = length > 0 ? std::string(self, size_t(length)) : std::string();
    folder.erase(folder.rfind('/') + 1);
    for (const char* place : {"", VORN_SCREEN_MODULE_FROM_PROGRAM "/"}) {
        std::string path = folder + place + VORN_SCREEN_MODULE;
        if (access(path.c_str(), F_OK) != 0)
            continue;
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        auto* create = module ? reinterpret_cast<decltype(&VornSdlScreenCreate)>(
                                    dlsym(module, "VornSdlScreenCreate"))
                              : nullptr;
        if (!create) {
            fprintf(stderr, "display: the sdl screen's module does not load: %s\n", dlerror());
            return nullptr;
        }
        return create(scale);
    }
    fprintf(stderr, "display: the sdl screen's module %s is not installed beside the program\n",
            VORN_SCREEN_MODULE);
#else
    (void)scale;
#endif
    return nullptr;
}

Display& Get()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Never destroyed: window threads may still present while the
        // process exits.
        Display* display = Make();
        instance.store(display);
        vorn::SetBeepHandler(RingBell);
        const char* control = getenv("VORN_DISPLAY_CONTROL");
        if (control && *control)
            StartRemoteControl(*display, control);
    });
    return *instance.load();
}

void SetApplicationIcons(const std::vector<std::string>& pngFiles)
{
    std::lock_guard guard(iconLock);
    iconFiles = pngFiles;
    icons.clear();
}

std::vector<IconImage> ApplicationIcons()
{
    std::lock_guard guard(iconLock);
    for (const std::string& png : iconFiles) {
        IconImage image;
        if (DecodeIcon(png, image))
            icons.push_back(std::move(image));
        else
            fprintf(stderr, "display: an application icon is not a PNG image; left out\n");
    }
    iconFiles.clear();
    return icons;
}

bool Exists()
{
    return instance.load() != nullptr;
}

int32 PixelSize(float extent)
{
    return std::max(1, int32(std::lround(extent)) + 1);
}

// White is every byte 0xff in premultiplied ARGB. A window's pixels are
// mostly new memory: its pages are made present in one call before they
// are filled, which costs the kernel less than a fault for each page in
// turn (where the call is not known, the fill faults them in as before).
cairo_surface_t* NewWhiteSurface(int32 width, int32 height)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data)
        return surface;
    size_t size = size_t(cairo_image_surface_get_stride(surface)) * size_t(height);
#ifdef MADV_POPULATE_WRITE
    // The whole pages inside the pixels, found by offsets from them.
    uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    uintptr_t start = reinterpret_cast<uintptr_t>(data);
    uintptr_t first = (start + page - 1) & ~(page - 1);
    uintptr_t end = (start + size) & ~(page - 1);
    if (end > first)
        madvise(data + (first - start), end - first, MADV_POPULATE_WRITE);
#endif
    memset(data, 0xff, size);
    cairo_surface_mark_dirty(surface);
    return surface;
}

cairo_surface_t* NewWhiteSurface(BRect frame)
{
    return NewWhiteSurface(PixelSize(frame.Width()), PixelSize(frame.Height()));
}

} // namespace display
