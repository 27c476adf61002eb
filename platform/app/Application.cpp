// The application object and its quit round over the windows.
#include <Application.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include <AppDefs.h>
#include <AppResources.h>
#include <BootVolume.h>
#include <Display.h>
#include <LaunchRegistration.h>
#include <LooperState.h>
#include <Message.h>
#include <Messenger.h>

// Runs the program's main looper from single-launch registration to shutdown. The constructor
// publishes the object in be_app and registers the launch if the program's resources carry the
// same signature. A later start then arrives as a B_SILENT_RELAUNCH message, which DispatchMessage
// turns into a call of the installed activation function. Run gives up the registration once its
// loop ends, then quits the remaining loopers and finishes the display. Walks over other loopers
// read each state's fields under its mutex, and take the looper's own lock before calling into it.
BApplication* be_app = nullptr;

namespace {

// Null until SetMainWindowActivation is called; a relaunch message is then swallowed without
// effect.
std::atomic<void (*)()> mainWindowActivation{nullptr};

} // namespace

void vorn::SetMainWindowActivation(void (*activate)())
{
    mainWindowActivation = activate;
}

void BApplication::ActivateMainWindow()
{
    // Loaded once, so the pointer tested is the one called even if another thread replaces it
    // meanwhile.
    if (auto activate = mainWindowActivation.load())
        activate();
}

BApplication::BApplication(const char* signature) : BLooper(signature), signature(signature)
{
    {
        std::lock_guard guard(state->mutex);
        state->isApplication = true;
    }
    // Set before RegisterLaunch, whose exit handler finds the registration through be_app.
    be_app = this;

    const vorn::AppResources* resources = vorn::ProgramResources();
    // With another signature the object gets neither single launch nor icons.
    if (!resources || strcmp(resources->signature, signature) != 0)
        return;
    // The mask drops the unrelated flags: B_ARGV_ONLY with B_MULTIPLE_LAUNCH is 0x9, masked to
    // 0x1, and skips registration, while B_ARGV_ONLY alone masks to 0x0 and registers.
    if ((resources->flags & B_LAUNCH_MASK) != B_MULTIPLE_LAUNCH)
        RegisterLaunch();
    std::vector<std::string> icons;
    for (const vorn::IconData& icon : {resources->largeIcon, resources->miniIcon}) {
        if (icon.png)
            icons.emplace_back(reinterpret_cast<const char*>(icon.png), icon.size);
    }
    display::SetApplicationIcons(icons);
}

void BApplication::RegisterLaunch()
{
    BMessenger self(this);
    // The callback merely posts a message, so the activation happens in this looper's
    // DispatchMessage and not on the registration's thread.
    registration =
        std::make_unique<vorn::LaunchRegistration>(signature.String(), vorn::BootVolumeRoot(),
                                                   [self] { self.SendMessage(B_SILENT_RELAUNCH); });
    switch (registration->Register()) {
    case vorn::LaunchRegistration::Result::Registered:
        // A program that ends without running its loop (a failed start-up)
        // lets go of it too.
        atexit([] {
            // Goes through be_app because the object may be gone by then; the destructor clears
            // the pointer.
            if (be_app)
                be_app->registration.reset();
        });
        return;
    case vorn::LaunchRegistration::Result::HandedOver:
        printf("%s already runs on the boot volume %s; its window was asked to come to the front\n",
               signature.String(),
               vorn::LaunchRegistration::ResolvedVolume(vorn::BootVolumeRoot()).c_str());
        // exit() does not destroy this half-built object, so the registration has to be released
        // by hand first.
        registration.reset();
        exit(0);
    case vorn::LaunchRegistration::Result::Failed:
        // Running beside another instance is better than not running.
        fprintf(stderr, "%s: no single-launch registration (%s); starting anyway\n",
                signature.String(), registration->Error().c_str());
        registration.reset();
        return;
    }
}

void vorn::EndProcess(int status)
{
    // _exit skips the exit handler that would otherwise release the registration.
    if (be_app)
        be_app->registration.reset();
    // Holding the stream's lock, no other thread writes half a line after
    // the flush.
    flockfile(stdout);
    // _exit does not flush the streams either. The flush works under the lock because a stream's
    // lock is recursive for its owner, and the lock is kept until the process ends.
    fflush(stdout);
    fflush(stderr);
    _exit(status);
}

BApplication::~BApplication()
{
    // The registration's thread posts to this looper; it ends first.
    registration.reset();
    if (be_app == this)
        be_app = nullptr;
}

thread_id BApplication::Run()
{
    {
        std::lock_guard guard(state->mutex);
        if (state->running)
            return B_BAD_VALUE;
        // Uses up a Quit that came before the loop: the flag is cleared, so it stops this Run and
        // not a later one.
        if (state->quitRequested) {
            state->quitRequested = false;
            return vorn::CurrentThreadId();
        }
    }
    TakeThread();
    thread_id self = vorn::CurrentThreadId();
    RunLoopHere();
    // The program is ending: a start from now on runs on its own.
    registration.reset();

    // No looper may outlive the loop: the process ends soon after Run.
    for (const auto& other : vorn::RegisteredLoopers()) {
        if (other == state || vorn::LockState(*other, -1) != B_OK)
            continue;
        BLooper* looper;
        {
            std::lock_guard guard(other->mutex);
            looper = other->looper;
        }
        // Called with the looper's lock held, as Quit requires, but after the state's mutex is
        // released. No unlock follows, since Quit disposes of the looper.
        looper->Quit();
    }
    // Comes after the loopers have quit, so their windows go before the display does.
    if (display::Exists())
        display::Get().Finish();
    return self;
}

void BApplication::Quit()
{
    // Changing the flag under the mutex keeps a loop that is about to wait from missing the
    // wake-up.
    std::lock_guard guard(state->mutex);
    state->quitRequested = true;
    state->queueChanged.notify_all();
}

// Windows are quit as the round goes, not at its end. If the second of three refuses, the first is
// already gone while the second and third stay.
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
            // A refusing window lives on, so its lock must be given back here; an agreeing one is
            // handed to Quit still locked.
            vorn::UnlockState(*other);
            return false;
        }
        window->Quit();
    }
    return true;
}

void BApplication::DispatchMessage(BMessage* message, BHandler* target)
{
    // A relaunch message aimed at some other handler is left to the normal dispatch.
    if (message->what == B_SILENT_RELAUNCH && (!target || target == this)) {
        ActivateMainWindow();
        return;
    }
    BLooper::DispatchMessage(message, target);
}

int32 BApplication::CountWindows() const
{
    int32 count = 0;
    for (const auto& other : vorn::RegisteredLoopers()) {
        std::lock_guard guard(other->mutex);
        // Must stay the same test as in WindowAt, so that indexes from 0 to the count less one
        // find a window while none come or go.
        if (other->window && other->looper)
            count++;
    }
    return count;
}

BWindow* BApplication::WindowAt(int32 index) const
{
    for (const auto& other : vorn::RegisteredLoopers()) {
        std::lock_guard guard(other->mutex);
        // The index drops only at entries that pass both tests, so other loopers take up no
        // position. Index 1 becomes 0 at the first window and matches the second; a negative index
        // never matches and gives null.
        if (other->window && other->looper && index-- == 0)
            return other->window;
    }
    return nullptr;
}
