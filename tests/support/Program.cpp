// Starting the real program for a test and talking to its remote control.
#include "Program.h"
#include <algorithm>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

extern char** environ;

namespace vorn::test {

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

Program::Program(const std::string& volumeRoot, const std::vector<std::string>& environment)
{
    std::string pattern = (fs::temp_directory_path() / "vorn-program-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    directory = pattern;
    socketPath = directory + "/control.sock";
    logPath = directory + "/stdout";
    errorPath = directory + "/stderr";

    std::vector<std::string> env;
    for (char** at = environ; *at; at++) {
        if (strncmp(*at, "VORN_", 5) != 0 && strncmp(*at, "DISPLAY=", 8) != 0 &&
            strncmp(*at, "WAYLAND_DISPLAY=", 16) != 0 && strncmp(*at, "XDG_RUNTIME_DIR=", 16) != 0)
            env.push_back(*at);
    }
    env.push_back("VORN_BOOT_VOLUME=" + volumeRoot);
    env.push_back("VORN_DISPLAY=headless");
    env.push_back("VORN_DISPLAY_CONTROL=" + socketPath);
    env.push_back(std::string("FONTCONFIG_FILE=") + VORN_SOURCE_DIR + "/tests/fonts.conf");
    // The program's single-launch registration goes with it, unless the
    // test gives programs a runtime directory to share.
    bool shared = std::any_of(environment.begin(), environment.end(), [](const std::string& entry) {
        return entry.rfind("XDG_RUNTIME_DIR=", 0) == 0;
    });
    if (!shared)
        env.push_back("XDG_RUNTIME_DIR=" + directory);
    for (const std::string& extra : environment)
        env.push_back(extra);
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::string program = std::string(VORN_BINARY_DIR) + "/VornManager";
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
        char* argv[] = {program.data(), nullptr};
        execve(program.c_str(), argv, envp.data());
        _exit(127);
    }
}

Program::~Program()
{
    if (Running()) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(directory, ignored);
}

bool Program::Running()
{
    if (pid <= 0)
        return false;
    int status;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
        exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid = -1;
        return false;
    }
    return true;
}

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
    return SendRequest(socketPath, request, raw);
}

display::JsonValue SendRequest(const std::string& socketPath, const std::string& request,
                               std::string* raw)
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
    if (write(fd, line.data(), line.size()) != ssize_t(line.size())) {
        close(fd);
        return answer;
    }
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd wait = {fd, POLLIN, 0};
        if (poll(&wait, 1, 100) <= 0)
            continue;
        char buffer[65536];
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, size_t(got));
    }
    close(fd);
    size_t end = text.find('\n');
    if (end != std::string::npos)
        text.resize(end);
    if (raw)
        *raw = text;
    display::JsonValue::Parse(text, answer);
    return answer;
}

bool Program::Idle(int milliseconds)
{
    return Send("idle " + std::to_string(milliseconds))["idle"].AsBool();
}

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
    return ReadAll(logPath);
}

std::string Program::Errors() const
{
    return ReadAll(errorPath);
}

} // namespace vorn::test
