// The application object: a looper whose loop runs on the thread that calls
// Run (the main thread). There is one, reached through be_app.
#pragma once

#include <Looper.h>
#include <String.h>

class BCursor;
class BWindow;

class BApplication : public BLooper
{
public:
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

    const char* Signature() const { return signature.String(); }

    // The cursor on the screen: one made from cursor data, or B_HAND_CURSOR,
    // the default pointer. Defined with the interface kit's cursors.
    void SetCursor(const void* cursorData);
    void SetCursor(const BCursor* cursor, bool sync = true);

    // The windows that exist, in the order they were created.
    int32 CountWindows() const;
    BWindow* WindowAt(int32 index) const;

private:
    BString signature;
};

// The application object, or null before it is created.
extern BApplication* be_app;
