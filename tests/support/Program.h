// The real program as a test drives it: started on a boot volume with the
// headless screen and its remote control, its log on standard output
// captured, every wait bounded.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include <Json.h>

namespace vorn::test {

// Sends one request line to a remote control socket and returns the parsed
// answer (null when there was none). The raw answer goes to raw when given.
display::JsonValue SendRequest(const std::string& socketPath, const std::string& request,
                               std::string* raw = nullptr);

class Program
{
public:
    // Starts build/VornManager with VORN_BOOT_VOLUME set to volumeRoot, the
    // headless screen and a control socket; extra "NAME=value" entries are
    // added to its environment.
    explicit Program(const std::string& volumeRoot,
                     const std::vector<std::string>& environment = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Waits until the remote control answers; false when the program ended
    // first or the time ran out.
    bool WaitForControl(int milliseconds = 10000);
    // Sends one request line and returns the parsed answer (null when there
    // was none). The raw answer goes to raw when given.
    display::JsonValue Send(const std::string& request, std::string* raw = nullptr);
    // Waits until every looper of the program is idle.
    bool Idle(int milliseconds = 5000);
    // The first window whose title is title, or -1.
    int WindowId(const std::string& title);
    // Waits until a window with that title is shown; its id or -1.
    int WaitForWindow(const std::string& title, int milliseconds = 10000);

    // Waits for the program to end; its exit status, or -1 when it did not
    // end in time (it is then killed) or died by a signal.
    int WaitForExit(int milliseconds = 10000);
    bool Running();
    // Everything the program wrote to standard output so far.
    std::string Log() const;
    // Standard error, for the messages of a failed test.
    std::string Errors() const;

    const std::string& Socket() const { return socketPath; }
    // The program's process id, also its process group (-1 once it ended).
    pid_t Pid() const { return pid; }

private:
    pid_t pid = -1;
    int exitStatus = -1;
    std::string directory;
    std::string socketPath;
    std::string logPath;
    std::string errorPath;
};

} // namespace vorn::test
