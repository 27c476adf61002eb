// Single launch: a program that may run once per boot volume registers its
// signature there. The registration is a Unix socket (mode 0600) in the
// user's runtime directory, named from the signature and the volume's
// resolved path, guarded by a lock file: the process that holds the lock is
// the running instance, and the kernel lets go of the lock when it ends, so
// a crashed instance's socket is known stale and taken over. A later start
// finds the lock held, connects and asks the running instance to activate.
// An instance that ends in order removes both files.
//
// Threads: Register runs on the caller's thread; the running instance
// answers on a thread of its own, which calls the activation callback.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include <SupportDefs.h>

namespace vorn {

class LaunchRegistration
{
public:
    enum class Result
    {
        // This process is the running instance now.
        Registered,
        // Another process is; it was told and has answered.
        HandedOver,
        // Neither: no private place for the registration, or the running
        // instance did not answer in time. Error() says why.
        Failed
    };

    // activate is called on the registration's thread each time a later
    // start asks; it must not block.
    LaunchRegistration(std::string signature, const std::string& volume,
                       std::function<void()> activate);
    ~LaunchRegistration();
    LaunchRegistration(const LaunchRegistration&) = delete;
    LaunchRegistration& operator=(const LaunchRegistration&) = delete;

    // Takes the registration, or hands over to the instance that holds it.
    // A running instance that is still starting (holding the lock before
    // its socket listens) is waited for up to timeout microseconds.
    Result Register(bigtime_t timeout = 5000000);

    // The socket's path (empty when there is no private directory).
    const std::string& Path() const { return socketPath; }
    const std::string& Error() const { return error; }

    // Where the registrations of this user live: $XDG_RUNTIME_DIR when it
    // is an absolute directory of the user's with no access for others;
    // else /tmp/vorn-UID when it is the user's own folder, not a link, with
    // mode exactly 0700 (made so when missing); else the folder vorn/run of
    // the user's state home ($XDG_STATE_HOME, else ~/.local/state) under
    // the same rule. Empty when none is safe.
    static std::string RuntimeDirectory();
    // The socket's file name for a signature and a volume: the signature's
    // last part and a hash of both, so that every volume has its own.
    static std::string SocketName(const std::string& signature, const std::string& volume);
    // The volume's path with links and dots resolved, or as given when it
    // does not exist.
    static std::string ResolvedVolume(const std::string& volume);

private:
    bool Listen();
    bool TellRunning(bigtime_t timeout);
    void Serve();

    std::string signature;
    std::string volume;
    std::function<void()> activate;
    std::string socketPath;
    std::string lockPath;
    std::string error;
    int lockFd = -1;
    int listenFd = -1;
    int stopFd = -1;
    std::thread server;
};

} // namespace vorn
