// An address of a handler in a looper that stays safe to use after the
// looper has gone: posting to a looper that has quit fails with B_BAD_VALUE
// instead of touching freed memory.
#pragma once

#include <memory>

#include <SupportDefs.h>

class BHandler;
class BLooper;
class BMessage;

namespace vorn {
struct LooperState;
}

class BMessenger
{
public:
    BMessenger();
    // The handler's looper, or the given looper itself when handler is null.
    explicit BMessenger(const BHandler* handler, const BLooper* looper = nullptr,
                        status_t* result = nullptr);
    BMessenger(const BMessenger& other);
    BMessenger& operator=(const BMessenger& other);
    ~BMessenger();

    // True while the target looper exists.
    bool IsValid() const;
    // The target handler (null: the looper itself) and its looper, or null
    // when the looper is gone.
    BHandler* Target(BLooper** looper) const;

    // Posts a copy of the message; never waits for it to be handled.
    status_t SendMessage(uint32 command, BHandler* replyTo = nullptr) const;
    status_t SendMessage(BMessage* message, BHandler* replyTo = nullptr) const;
    status_t SendMessage(BMessage* message, const BMessenger& replyTo) const;

    // Locks the target's looper if it still exists.
    bool LockTarget() const;
    status_t LockTargetWithTimeout(bigtime_t timeout) const;

    bool operator==(const BMessenger& other) const;
    bool operator!=(const BMessenger& other) const { return !(*this == other); }

private:
    std::shared_ptr<vorn::LooperState> state;
    BHandler* handler = nullptr;
};
