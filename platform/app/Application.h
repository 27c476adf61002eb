// The application object: a looper whose loop runs on the thread that calls
// Run (the main thread). There is one, reached through be_app.
#pragma once

#include <memory>

#include <Looper.h>
#include <String.h>

class BCursor;
class BWindow;

namespace vorn {
class LaunchRegistration;

// Ends the process with the given status at once, for a program whose
// windows may still run (a start-up that fails after its main window
// opened): lets go of the single-launch registration, flushes standard
// output and error, and ends without the exit handlers and static
// destructors, which would free the libraries' data under those windows'
// threads.
[[noreturn]] void EndProcess(int status);
} // namespace vorn

class BApplication : public BLooper
{
public:
    // When the program's resources give this signature single launch, a
    // start on a boot volume where it already runs tells the running
    // instance, writes one line to standard output and ends the process
    // with status 0; nothing after the constructor runs.
    explicit BApplication(const char* signature);
    ~BApplication() override;

    // Runs the message loop on the calling thread until Quit; returns the
    // calling thread's id. A Quit that came before Run makes it return at
    // once.
    thread_id Run() override;
    // Ends Run after the message being handled; from another thread it
    // returns at once and Run ends soon after. The object is not deleted.
    void Quit() override;
    // Asks every window, in the order they were created: each one is
    // locked and asked QuitRequested(); one that agrees is quit, the first
    // one that refuses stops the round and the application stays. True when
    // every window agreed.
    bool QuitRequested() override;
    // B_SILENT_RELAUNCH activates the main window; everything else goes on
    // to the looper.
    void DispatchMessage(BMessage* message, BHandler* target) override;

    const char* Signature() const { return signature.String(); }

    // The cursor on the screen: one made from cursor data, or B_HAND_CURSOR,
    // the default pointer. Defined with the interface kit's cursors.
    void SetCursor(const void* cursorData);
    void SetCursor(const BCursor* cursor, bool sync = true);

    // The windows that exist, in the order they were created.
    int32 CountWindows() const;
    BWindow* WindowAt(int32 index) const;

private:
    friend void vorn::EndProcess(int status);

    void RegisterLaunch();
    // Brings the first shown window, in the order they were created, to the
    // front. Defined with the interface kit's windows.
    void ActivateMainWindow();

    BString signature;
    std::unique_ptr<vorn::LaunchRegistration> registration;
};

// The application object, or null before it is created.
extern BApplication* be_app;
