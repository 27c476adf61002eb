// display-remote SOCKET COMMAND...: sends one command to a program's remote
// control and prints the answer. Exits 0 unless the answer is an error (1)
// or the program cannot be reached (2): not there, taking no connections
// for a few seconds, or sending no answer.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// How long to wait for an answer; idle adds the time it was told to wait.
constexpr int kAnswerTimeoutMs = 60'000;
// How long to keep trying while the program's queue of connections is full.
constexpr int kConnectTimeoutMs = 5'000;
constexpr int kConnectRetryMs = 50;

// Makes one word survive the splitting of the request line at blanks. A plain word passes
// unchanged; an empty one becomes "" so that it still counts as an argument; a "b becomes "a \"b".
std::string Quote(const std::string& word)
{
    if (!word.empty() && word.find_first_of(" \t\"\\") == std::string::npos)
        return word;
    std::string quoted = "\"";
    for (char c : word) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

long long NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1'000'000;
}

// Connects without blocking: a Unix socket whose queue of connections is
// full refuses a non-blocking connect with EAGAIN instead of making it wait
// until the program takes one, which a program that has stopped taking
// connections never does. The connect is tried again until the time is up;
// the socket blocks again once it is connected. Returns the socket, or -1
// with errno set (EAGAIN when the queue stayed full).
int ConnectWithin(const sockaddr_un& address, int timeoutMs)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    long long deadline = NowMs() + timeoutMs;
    for (;;) {
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
            break;
        int error = errno;
        if (error == EINTR)
            continue;
        if (error != EAGAIN || NowMs() >= deadline) {
            close(fd);
            errno = error;
            return -1;
        }
        usleep(kConnectRetryMs * 1000);
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// The program may run in another directory: screenshots get absolute paths.
std::string Absolute(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    // When the current directory cannot be read, the path goes out as it was given.
    if (!getcwd(cwd, sizeof(cwd)))
        return path;
    return std::string(cwd) + "/" + path;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s SOCKET COMMAND [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    std::string socketPath = argv[1];
    std::string request;
    bool screenshot = strcmp(argv[2], "screenshot") == 0;
    int timeoutMs = kAnswerTimeoutMs;
    for (int i = 2; i < argc; i++) {
        std::string word = argv[i];
        if (screenshot && i == 4)
            word = Absolute(word);
        if (i == 3 && strcmp(argv[2], "idle") == 0)
            timeoutMs += atoi(argv[3]) > 0 ? atoi(argv[3]) : 0;
        if (i > 2)
            request += ' ';
        request += Quote(word);
    }
    request += '\n';

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof(address.sun_path)) {
        fprintf(stderr, "%s: socket path too long\n", argv[0]);
        return 2;
    }
    memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    int fd = ConnectWithin(address, kConnectTimeoutMs);
    if (fd < 0 && errno == EAGAIN) {
        fprintf(stderr,
                "%s: cannot connect to %s: the program took no connection for %d seconds "
                "(its queue of connections is full)\n",
                argv[0], socketPath.c_str(), kConnectTimeoutMs / 1000);
        return 2;
    }
    if (fd < 0) {
        fprintf(stderr, "%s: cannot connect to %s: %s\n", argv[0], socketPath.c_str(),
                strerror(errno));
        return 2;
    }
    size_t sent = 0;
    while (sent < request.size()) {
        ssize_t count = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            fprintf(stderr, "%s: cannot send: %s\n", argv[0], strerror(errno));
            return 2;
        }
        sent += size_t(count);
    }

    std::string answer;
    for (;;) {
        pollfd waiting{fd, POLLIN, 0};
        int ready = poll(&waiting, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            fprintf(stderr, "%s: no answer\n", argv[0]);
            return 2;
        }
        char buffer[4096];
        ssize_t count = read(fd, buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            fprintf(stderr, "%s: connection closed without an answer\n", argv[0]);
            return 2;
        }
        answer.append(buffer, size_t(count));
        size_t end = answer.find('\n');
        if (end != std::string::npos) {
            answer.resize(end);
            break;
        }
    }
    close(fd);
    printf("%s\n", answer.c_str());
    return answer.rfind("{\"error\"", 0) == 0 ? 1 : 0;
}
