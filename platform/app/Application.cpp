// The application object and its quit round over the windows.
#include <Application.h>

#include <LooperState.h>

BApplication* be_app = nullptr;

BApplication::BApplication(const char* signature) : BLooper(signature), signature(signature)
{
    {
        std::lock_guard guard(state->mutex);
        state->isApplication = true;
    }
    be_app = this;
}

BApplication::~BApplication()
{
    if (be_app == this)
        be_app = nullptr;
}

thread_id BApplication::Run()
{
    {
        std::lock_guard guard(state->mutex);
        if (state->running)
            return B_BAD_VALUE;
        if (state->quitRequested) {
            state->quitRequested = false;
            return vorn::CurrentThreadId();
        }
    }
    TakeThread();
    thread_id self = vorn::CurrentThreadId();
    RunLoopHere();

    // No looper may outlive the loop: the process ends soon after Run.
    for (const auto& other : vorn::RegisteredLoopers()) {
        if (other == state || vorn::LockState(*other, -1) != B_OK)
            continue;
        BLooper* looper;
        {
            std::lock_guard guard(other->mutex);
            looper = other->looper;
        }
        looper->Quit();
    }
    return self;
}

void BApplication::Quit()
{
    std::lock_guard guard(state->mutex);
    state->quitRequested = true;
    state->queueChanged.notify_all();
}

bool BApplication::QuitRequested()
{
    for (const auto& other : vorn::RegisteredLoopers()) {
        if (other == state)
            continue;
        {
            std::lock_guard guard(other->mutex);
            if (!other->window)
                continue;
        }
        if (vorn::LockState(*other, -1) != B_OK)
            continue;
        BLooper* window;
        {
            std::lock_guard guard(other->mutex);
            window = other->looper;
        }
        if (!window->QuitRequested()) {
            vorn::UnlockState(*other);
            return false;
        }
        window->Quit();
    }
    return true;
}

int32 BApplication::CountWindows() const
{
    int32 count = 0;
    for (const auto& other : vorn::RegisteredLoopers()) {
        std::lock_guard guard(other->mutex);
        if (other->window && other->looper)
            count++;
    }
    return count;
}

BWindow* BApplication::WindowAt(int32 index) const
{
    for (const auto& other : vorn::RegisteredLoopers()) {
        std::lock_guard guard(other->mutex);
        if (other->window && other->looper && index-- == 0)
            return other->window;
    }
    return nullptr;
}
