// Clipboards: named, shared message stores. The one named "system" is the
// desktop's clipboard: what is committed to it as "text/plain" goes to the
// screen, where other programs can paste it.
#pragma once

#include <memory>

#include <Message.h>
#include <SupportDefs.h>

namespace vorn {
struct ClipboardState;
}

class BClipboard
{
public:
    explicit BClipboard(const char* name, bool transient = false);
    ~BClipboard();
    BClipboard(const BClipboard&) = delete;
    BClipboard& operator=(const BClipboard&) = delete;

    const char* Name() const;

    // Waits for the clipboard (nests for the same object) and reads its
    // current contents into Data().
    bool Lock();
    void Unlock();
    bool IsLocked() const { return lockCount > 0; }

    // Empties Data(); nothing changes for others until Commit.
    status_t Clear();
    // Makes Data() the clipboard's contents.
    status_t Commit();
    // Reads the contents again, dropping changes not committed.
    status_t Revert();
    // The contents while locked, else null.
    BMessage* Data() const;

    // How often the contents were committed, as last read / now.
    uint32 LocalCount() const { return localCount; }
    uint32 SystemCount() const;

private:
    void ReadShared();

    std::shared_ptr<vorn::ClipboardState> state;
    std::unique_ptr<BMessage> data;
    int32 lockCount = 0;
    uint32 localCount = 0;
};

extern BClipboard* be_clipboard;
