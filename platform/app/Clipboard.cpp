// Clipboards shared by name within the process; the "system" clipboard
// hands its text to the screen and reads back what others put there.
#include <Clipboard.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <BootVolume.h>
#include <Display.h>

namespace vorn {

struct ClipboardState
{
    std::string name;
    std::recursive_mutex lock;
    BMessage contents;
    uint32 count = 0;
    // The text the screen held after our last commit, to notice when
    // another program replaced it.
    std::string screenText;
};

} // namespace vorn

namespace {

constexpr const char* kSystemName = "system";
constexpr const char* kTextField = "text/plain";

std::shared_ptr<vorn::ClipboardState> StateNamed(const char* name)
{
    static std::mutex registryLock;
    static std::map<std::string, std::shared_ptr<vorn::ClipboardState>> states;
    std::lock_guard guard(registryLock);
    auto& state = states[name];
    if (!state) {
        state = std::make_shared<vorn::ClipboardState>();
        state->name = name;
    }
    return state;
}

// The text form of a message: its "text/plain" bytes without a terminating
// zero.
bool TextOf(const BMessage& message, std::string& text)
{
    const void* bytes = nullptr;
    ssize_t size = 0;
    if (message.FindData(kTextField, B_MIME_TYPE, &bytes, &size) != B_OK || size < 0)
        return false;
    text.assign(static_cast<const char*>(bytes), size_t(size));
    size_t end = text.find('\0');
    if (end != std::string::npos)
        text.resize(end);
    return true;
}

bool IsSystem(const vorn::ClipboardState& state)
{
    return state.name == kSystemName;
}

BClipboard systemClipboard(kSystemName);

} // namespace

BClipboard* be_clipboard = &systemClipboard;

BClipboard::BClipboard(const char* name, bool /*transient*/)
    : state(StateNamed(name && name[0] ? name : kSystemName)), data(std::make_unique<BMessage>())
{
}

BClipboard::~BClipboard()
{
    while (lockCount > 0)
        Unlock();
}

const char* BClipboard::Name() const
{
    return state->name.c_str();
}

bool BClipboard::Lock()
{
    state->lock.lock();
    if (lockCount++ == 0)
        ReadShared();
    return true;
}

void BClipboard::Unlock()
{
    if (lockCount <= 0)
        return;
    lockCount--;
    state->lock.unlock();
}

void BClipboard::ReadShared()
{
    if (IsSystem(*state)) {
        // Another program may have put text on the screen's clipboard since.
        std::string text = display::Get().Clipboard();
        if (text != state->screenText) {
            state->screenText = text;
            state->contents.MakeEmpty();
            if (!text.empty())
                state->contents.AddData(kTextField, B_MIME_TYPE, text.data(), ssize_t(text.size()));
            state->count++;
        }
    }
    *data = state->contents;
    localCount = state->count;
}

status_t BClipboard::Clear()
{
    if (!IsLocked())
        return B_NOT_ALLOWED;
    data->MakeEmpty();
    return B_OK;
}

status_t BClipboard::Commit()
{
    if (!IsLocked())
        return B_NOT_ALLOWED;
    state->contents = *data;
    state->count++;
    localCount = state->count;
    if (IsSystem(*state)) {
        std::string text;
        TextOf(*data, text);
        // Other programs read it: a link to a file on the boot volume as
        // the file's address there.
        status_t status = display::Get().SetClipboard(vorn::DesktopAddress(text));
        state->screenText = display::Get().Clipboard();
        if (status != B_OK)
            return status;
    }
    return B_OK;
}

status_t BClipboard::Revert()
{
    if (!IsLocked())
        return B_NOT_ALLOWED;
    ReadShared();
    return B_OK;
}

BMessage* BClipboard::Data() const
{
    return IsLocked() ? data.get() : nullptr;
}

uint32 BClipboard::SystemCount() const
{
    std::lock_guard guard(state->lock);
    return state->count;
}
