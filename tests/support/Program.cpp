// Starting a program for a test and talking to its remote control.
#include "Program.h"

#include "TestVolume.h"
#include <algorithm>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <set>
#include <signal.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

// Runs the tested program as a child process and drives it through one-line requests with JSON
// answers on a Unix socket. Start makes a temporary directory for the socket and the two output
// files, builds the environment, then forks; nothing waits for the socket there, so a test calls
// WaitForControl before its first real request. Window and view lookups go through Send, which
// opens a new connection for each request. Running is where an exit is normally noticed: it reaps
// the child, keeps the exit status and sets pid to -1, and the waiting methods build on that.
// Spawn and Stop handle helper processes apart from this state.
extern char** environ;

namespace vorn::test {

namespace {

// The name part of a "NAME=value" entry, with its '='.
std::string NameOf(const std::string& entry)
{
    // "DISPLAY=:1" gives "DISPLAY=". Without a '=' find returns npos, npos + 1 wraps to 0, and the
    // name is empty.
    return entry.substr(0, entry.find('=') + 1);
}

} // namespace

// Polls about every 20 ms. The condition is tested before the clock, so it runs at least once even
// with a limit of 0.
bool WaitFor(const std::function<bool()>& condition, int milliseconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string FindProgram(const std::string& name)
{
    const char* path = getenv("PATH");
    std::string list = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // With "/usr/bin:/bin" (13 characters) the entries start at 0 and 9; the last one ends at 13,
    // start becomes 14 and the loop ends.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        std::string candidate = list.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::string();
}

// posix_spawn does no PATH search, so argv[0] must be a path, for example one from FindProgram,
// and argv must not be empty. The caller's extra actions are appended to here and stay the
// caller's to destroy; only the local set is destroyed below.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::string& output, posix_spawn_file_actions_t* extra)
{
    posix_spawn_file_actions_t own;
    posix_spawn_file_actions_t* actions = extra;
    if (!actions) {
        posix_spawn_file_actions_init(&own);
        actions = &own;
    }
    posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Comes after the open of descriptor 1: both streams then share one file offset and do not
    // overwrite each other.
    posix_spawn_file_actions_adddup2(actions, 1, 2);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns an error number rather than -1, so any value but 0 is a failure.
    if (posix_spawn(&pid, argv[0].c_str(), actions, nullptr, args.data(), envp.data()) != 0)
        pid = -1;
    if (!extra)
        posix_spawn_file_actions_destroy(&own);
    return pid;
}

int Stop(pid_t pid, int politeMs)
{
    // kill treats 0 and negative numbers as process groups, and -1 as every process it may signal,
    // so a failed Spawn must not get that far.
    if (pid <= 0)
        return -1;
    kill(pid, SIGTERM);
    int status = 0;
    // A successful waitpid also reaps the helper, so its pid must not be used afterwards. A helper
    // that dies of the SIGTERM instead of exiting by itself gives -1.
    if (WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, politeMs))
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

Program::Program(const Launch& launch)
{
    Start(launch);
}

// An empty volumeRoot leaves VORN_BOOT_VOLUME unset unless environment names it, since Start drops
// the test's own VORN_ variables.
Program::Program(const std::string& volumeRoot, const std::vector<std::string>& environment)
{
    Launch launch;
    launch.volume = volumeRoot;
    launch.environment = environment;
    Start(launch);
}

void Program::Start(const Launch& launch)
{
    answerSeconds = launch.answerSeconds;
    std::string pattern = (fs::temp_directory_path() / "vorn-program-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real directory name
    // afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    directory = pattern;
    socketPath = directory + "/control.sock";
    logPath = directory + "/stdout";
    errorPath = directory + "/stderr";

    // The test's own environment without the program's settings and the
    // screen's; the launch's entries replace variables of the same name.
    std::set<std::string> given;
    for (const std::string& entry : launch.environment)
        given.insert(NameOf(entry));
    std::vector<std::string> env;
    // Skips a variable the launch names itself. With display ":1" and the entry "DISPLAY=:5", the
    // ":1" is dropped here and ":5" is appended by the later loop.
    auto add = [&](const std::string& entry) {
        if (!given.count(NameOf(entry)))
            env.push_back(entry);
    };
    for (char** at = environ; *at; at++) {
        if (strncmp(*at, "VORN_", 5) != 0 && strncmp(*at, "DISPLAY=", 8) != 0 &&
            strncmp(*at, "WAYLAND_DISPLAY=", 16) != 0 && strncmp(*at, "XDG_RUNTIME_DIR=", 16) != 0)
            add(*at);
    }
    if (!launch.volume.empty())
        add("VORN_BOOT_VOLUME=" + launch.volume);
    if (launch.display.empty()) {
        add("VORN_DISPLAY=headless");
    } else {
        add("VORN_DISPLAY=sdl");
        add("DISPLAY=" + launch.display);
    }
    add("VORN_DISPLAY_CONTROL=" + socketPath);
    add(std::string("FONTCONFIG_FILE=") + VORN_SOURCE_DIR + "/tests/fonts.conf");
    // The program's single-launch registration goes with it, unless the
    // test gives programs a runtime directory to share.
    add("XDG_RUNTIME_DIR=" + directory);
    for (const std::string& extra : launch.environment)
        env.push_back(extra);
    // envp and args only point into env and argv, so those vectors must not change from here until
    // execve. All of it is built before the fork, because the child of a process with several
    // threads may only make async-signal-safe calls.
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::vector<std::string> argv = {launch.executable.empty()
                                         ? std::string(VORN_BINARY_DIR) + "/VornManager"
                                         : launch.executable};
    argv.insert(argv.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> args;
    for (std::string& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);

    fflush(stdout);
    pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Its own process group, so the test can end it with what it started.
        setpgid(0, 0);
        execve(args[0], args.data(), envp.data());
        // A failed execve shows up as exit status 127. _exit keeps the child from running the
        // test's exit handlers and flushing its copied buffers.
        _exit(127);
    }
}

Program::~Program()
{
    if (Running()) {
        // The group goes first, to catch what the program started. The second kill covers a child
        // that has not reached setpgid yet and so has no group of its own.
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // Has to come before the directory is removed, as Log and Errors read their files from it.
    if (::testing::Test::HasFailure())
        printf("--- output of the program ---\n%s--- its errors ---\n%s---\n", Log().c_str(),
               Errors().c_str());
    // With the error_code overload a failed removal does not throw out of the destructor.
    std::error_code ignored;
    fs::remove_all(directory, ignored);
}

// Not a plain query: it reaps the program once it has ended. The status can be collected only
// once, so it is kept in exitStatus, and pid becomes -1 so that no later kill can hit a process
// that was given the same number.
bool Program::Running()
{
    if (pid <= 0)
        return false;
    int status;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
        exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (WIFSIGNALED(status))
            printf("the program was ended by signal %d\n", WTERMSIG(status));
        pid = -1;
        return false;
    }
    return true;
}

// For a program that already ended it returns the kept status at once, and it can be called again.
int Program::WaitForExit(int milliseconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (Running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return exitStatus;
}

// Until the program listens, connect fails at once and Send returns null, so the loop tries again
// after 20 ms. Any answer that is not null counts.
bool Program::WaitForControl(int milliseconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!Running())
            return false;
        if (!Send("beeps").IsNull())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

display::JsonValue Program::Send(const std::string& request, std::string* raw)
{
    return SendRequest(socketPath, request, raw, answerSeconds);
}

// When the connection or the sending fails, raw is left untouched.
display::JsonValue SendRequest(const std::string& socketPath, const std::string& request,
                               std::string* raw, int answerSeconds)
{
    display::JsonValue answer;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return answer;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return answer;
    }
    std::string line = request + "\n";
    // MSG_NOSIGNAL turns a closed peer into an error here; otherwise SIGPIPE would end the test
    // process.
    if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size())) {
        close(fd);
        return answer;
    }
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(answerSeconds);
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd wait = {fd, POLLIN, 0};
        // Waits in slices of 100 ms so that the deadline is checked again while nothing arrives.
        if (poll(&wait, 1, 100) <= 0)
            continue;
        char buffer[65536];
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, size_t(got));
    }
    close(fd);
    // Keeps the first line only. If the peer closed or time ran out before a newline, whatever
    // arrived is still parsed.
    size_t end = text.find('\n');
    if (end != std::string::npos)
        text.resize(end);
    if (raw)
        *raw = text;
    display::JsonValue::Parse(text, answer);
    return answer;
}

// The waiting happens inside the program, so milliseconds should stay below answerSeconds, or Send
// gives up first.
bool Program::Idle(int milliseconds)
{
    return Send("idle " + std::to_string(milliseconds))["idle"].AsBool();
}

// Asks once and also finds windows that are not shown, unlike WaitForWindow.
int Program::WindowId(const std::string& title)
{
    display::JsonValue windows = Send("windows")["windows"];
    for (size_t i = 0; i < windows.Size(); i++) {
        if (windows[i]["title"].AsString() == title)
            return int(windows[i]["id"].AsInt());
    }
    return -1;
}

int Program::WaitForWindow(const std::string& title, int milliseconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // Running in the condition ends the wait early when the program has died.
    while (std::chrono::steady_clock::now() < deadline && Running()) {
        display::JsonValue windows = Send("windows")["windows"];
        for (size_t i = 0; i < windows.Size(); i++) {
            if (windows[i]["title"].AsString() == title && windows[i]["shown"].AsBool())
                return int(windows[i]["id"].AsInt());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

std::string Program::Log() const
{
    return ReadHostFile(logPath);
}

std::string Program::Errors() const
{
    return ReadHostFile(errorPath);
}

std::vector<double> Program::WindowFrame(int id)
{
    display::JsonValue windows = Send("windows")["windows"];
    for (size_t i = 0; i < windows.Size(); i++) {
        if (windows[i]["id"].AsInt() == id) {
            const display::JsonValue& frame = windows[i]["frame"];
            return {frame[0].AsNumber(), frame[1].AsNumber(), frame[2].AsNumber(),
                    frame[3].AsNumber()};
        }
    }
    return {};
}

std::pair<display::JsonValue, std::vector<double>>
Program::FindView(int id, const std::function<bool(const display::JsonValue&)>& match)
{
    std::pair<display::JsonValue, std::vector<double>> found;
    // A std::function, because the lambda has to call itself by name. An empty found.second means
    // nothing matched yet; once it is filled, the loops at every level stop.
    std::function<void(const display::JsonValue&, double, double)> walk =
        [&](const display::JsonValue& views, double x, double y) {
            for (size_t i = 0; i < views.Size() && found.second.empty(); i++) {
                const display::JsonValue& box = views[i]["frame"];
                // A frame is relative to its parent's left top corner. Under a parent at (10, 20),
                // the frame 5, 5, 25, 15 becomes 15, 25, 35, 35, and its children are then offset
                // by (15, 25).
                double left = x + box[0].AsNumber(), top = y + box[1].AsNumber();
                if (match(views[i])) {
                    found = {views[i], {left, top, x + box[2].AsNumber(), y + box[3].AsNumber()}};
                    return;
                }
                walk(views[i]["children"], left, top);
            }
        };
    walk(Send("views " + std::to_string(id))["views"], 0, 0);
    return found;
}

// The "frame" inside the returned view is still relative to its parent; ViewFrame gives window
// coordinates. Each of the two sends its own request, so the tree may change between them.
display::JsonValue Program::View(int id, const std::string& name)
{
    return FindView(id,
                    [&](const display::JsonValue& view) { return view["name"].AsString() == name; })
        .first;
}

std::vector<double> Program::ViewFrame(int id, const std::string& name)
{
    return FindView(id,
                    [&](const display::JsonValue& view) { return view["name"].AsString() == name; })
        .second;
}

} // namespace vorn::test
