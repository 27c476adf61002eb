// A receiver of messages. A handler belongs to at most one looper, whose
// thread calls its MessageReceived.
#pragma once

#include <string>

#include <SupportDefs.h>

class BLooper;
class BMessage;

class BHandler
{
public:
    explicit BHandler(const char* name = nullptr);
    virtual ~BHandler();
    BHandler(const BHandler&) = delete;
    BHandler& operator=(const BHandler&) = delete;

    // Handles a message on the looper's thread, with the looper locked. The
    // default passes it to the next handler, if there is one, and otherwise
    // drops it.
    virtual void MessageReceived(BMessage* message);

    // The looper this handler was added to, or null.
    BLooper* Looper() const { return looper; }
    const char* Name() const { return name.c_str(); }
    void SetName(const char* newName);

    // Where MessageReceived passes what it does not handle.
    BHandler* NextHandler() const { return nextHandler; }
    void SetNextHandler(BHandler* handler) { nextHandler = handler; }

    // Lock the handler's looper; false or a failure when there is none.
    bool LockLooper();
    status_t LockLooperWithTimeout(bigtime_t timeout);
    void UnlockLooper();

private:
    friend class BLooper;

    std::string name;
    BLooper* looper = nullptr;
    BHandler* nextHandler = nullptr;
};
