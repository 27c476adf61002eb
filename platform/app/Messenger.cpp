// Messengers: addresses of handlers that survive their looper.
#include <Messenger.h>

#include <Looper.h>
#include <LooperState.h>
#include <Message.h>

// Addresses a handler through shared ownership of its looper's state, not through the looper
// itself. The constructor picks up that state; IsValid and Target read it under its mutex, while
// sending and locking hand it to vorn::PostToState and vorn::LockState. A messenger without state,
// whether default-built or wrongly constructed, is invalid.
BMessenger::BMessenger() = default;

BMessenger::BMessenger(const BHandler* target, const BLooper* looper, status_t* result)
{
    status_t status = B_OK;
    const BLooper* owner = target ? target->Looper() : looper;
    if (!owner) {
        status = B_BAD_VALUE;
    } else if (looper && owner != looper) {
        status = B_MISMATCHED_VALUES;
    } else {
        // Sharing the state keeps it alive, so later calls can still inspect it when the looper
        // has gone.
        state = owner->state;
        // A looper passed as its own handler is stored as null, so messengers built either way
        // compare equal.
        if (target && target != owner)
            handler = const_cast<BHandler*>(target);
    }
    if (result)
        *result = status;
}

BMessenger::BMessenger(const BMessenger& other) = default;
BMessenger& BMessenger::operator=(const BMessenger& other) = default;
BMessenger::~BMessenger() = default;

bool BMessenger::IsValid() const
{
    if (!state)
        return false;
    std::lock_guard guard(state->mutex);
    return state->looper && !state->finished;
}

BHandler* BMessenger::Target(BLooper** looper) const
{
    BLooper* found = nullptr;
    if (state) {
        std::lock_guard guard(state->mutex);
        found = state->finished ? nullptr : state->looper;
    }
    if (looper)
        *looper = found;
    return found ? handler : nullptr;
}

status_t BMessenger::SendMessage(uint32 command, BHandler* replyTo) const
{
    BMessage message(command);
    return SendMessage(&message, replyTo);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler* replyTo) const
{
    return SendMessage(message, replyTo ? BMessenger(replyTo) : BMessenger());
}

status_t BMessenger::SendMessage(BMessage* message, const BMessenger& replyTo) const
{
    if (!message)
        return B_BAD_VALUE;
    if (!state)
        return B_BAD_VALUE;
    // The copy is what gets the return address, leaving the caller's message untouched.
    auto copy = std::make_unique<BMessage>(*message);
    if (replyTo.state)
        copy->SetReturnAddress(replyTo);
    return vorn::PostToState(*state, std::move(copy), handler);
}

bool BMessenger::LockTarget() const
{
    return state && vorn::LockState(*state, -1) == B_OK;
}

status_t BMessenger::LockTargetWithTimeout(bigtime_t timeout) const
{
    if (!state)
        return B_BAD_VALUE;
    // LockTarget passes -1, so negative timeouts become 0 rather than reaching LockState.
    return vorn::LockState(*state, timeout < 0 ? 0 : timeout);
}

bool BMessenger::operator==(const BMessenger& other) const
{
    return state == other.state && handler == other.handler;
}
