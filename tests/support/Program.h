// A program as a test drives it: started with a screen and its remote
// control (the headless screen, or the sdl screen on a test's X server),
// its standard output and error captured, every wait bounded.
#pragma once

#include <functional>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include <Json.h>

namespace vorn::test {

// Sends one request line to a remote control socket and returns the parsed
// answer (null when there was none within answerSeconds). The raw answer
// goes to raw when given.
display::JsonValue SendRequest(const std::string& socketPath, const std::string& request,
                               std::string* raw = nullptr, int answerSeconds = 60);

// Waits up to milliseconds for condition; true when it came true.
bool WaitFor(const std::function<bool()>& condition, int milliseconds = 10000);

// The path of an executable of that name on PATH, or "".
std::string FindProgram(const std::string& name);

// Starts a helper program of a test (a server, a desktop's program): argv
// with exactly that environment, standard output and error to the file
// output; extra file actions run first. Its process id, or -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::string& output, posix_spawn_file_actions_t* extra = nullptr);
// Ends a helper program: politely first, then for sure. Its exit status,
// or -1.
int Stop(pid_t pid, int politeMs = 3000);

class Program
{
public:
    // What to start and how.
    struct Launch
    {
        // The executable; build/VornManager when empty.
        std::string executable;
        std::vector<std::string> arguments;
        // VORN_BOOT_VOLUME, when not empty.
        std::string volume;
        // An X display: the program's screen is the sdl one there. The
        // headless screen when empty.
        std::string display;
        // "NAME=value" entries; each replaces the test's own variable of
        // that name.
        std::vector<std::string> environment;
        // How long one request may wait for its answer.
        int answerSeconds = 60;
    };

    explicit Program(const Launch& launch);
    // Starts build/VornManager on the headless screen with VORN_BOOT_VOLUME
    // set to volumeRoot; extra "NAME=value" entries go to its environment.
    explicit Program(const std::string& volumeRoot,
                     const std::vector<std::string>& environment = {});
    // Ends the program and its process group; its output is printed when
    // the test failed.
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
    // The window's content frame as the program knows it; empty when there
    // is no such window.
    std::vector<double> WindowFrame(int id);
    // The first view of the window's tree (depth first) that matches, with
    // its frame moved into window coordinates (left, top, right, bottom);
    // null and empty when there is none.
    std::pair<display::JsonValue, std::vector<double>>
    FindView(int id, const std::function<bool(const display::JsonValue&)>& match);
    // The first view of that name, and its frame in window coordinates.
    display::JsonValue View(int id, const std::string& name);
    std::vector<double> ViewFrame(int id, const std::string& name);

    // Waits for the program to end; its exit status, or -1 when it did not
    // end in time (it is then killed) or died by a signal.
    int WaitForExit(int milliseconds = 10000);
    bool Running();
    // Everything the program wrote to standard output so far.
    std::string Log() const;
    // Everything it wrote to standard error so far.
    std::string Errors() const;

    const std::string& Socket() const { return socketPath; }
    // The program's process id, also its process group (-1 once it ended).
    pid_t Pid() const { return pid; }

private:
    void Start(const Launch& launch);

    pid_t pid = -1;
    int exitStatus = -1;
    int answerSeconds = 60;
    std::string directory;
    std::string socketPath;
    std::string logPath;
    std::string errorPath;
};

} // namespace vorn::test
