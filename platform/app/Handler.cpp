// Handlers and their link to a looper.
#include <Handler.h>

#include <Looper.h>
#include <Message.h>

// Names a handler, links it to the next one for messages it does not handle, and forwards lock
// calls to the looper it was added to.
BHandler::BHandler(const char* name) : name(name ? name : "") {}

BHandler::~BHandler()
{
    // A looper clears this pointer in its own destructor, so only handlers still attached
    // deregister here.
    if (looper && looper != this)
        looper->RemoveHandler(this);
}

void BHandler::MessageReceived(BMessage* message)
{
    if (nextHandler && nextHandler != this)
        nextHandler->MessageReceived(message);
}

void BHandler::SetName(const char* newName)
{
    name = newName ? newName : "";
}

bool BHandler::LockLooper()
{
    return looper && looper->Lock();
}

status_t BHandler::LockLooperWithTimeout(bigtime_t timeout)
{
    return looper ? looper->LockWithTimeout(timeout) : B_BAD_VALUE;
}

void BHandler::UnlockLooper()
{
    if (looper)
        looper->Unlock();
}
