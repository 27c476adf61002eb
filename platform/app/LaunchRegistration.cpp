// The single-launch registration: a lock file, a socket beside it, and a
// thread that answers later starts.
#include <LaunchRegistration.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <Descriptors.h>
#include <OS.h>

namespace vorn {

namespace {

const char kRequest[] = "activate\n";
const char kAnswer[] = "ok\n";
// How long one side waits for the other's line.
constexpr int kLineTimeoutMs = 2000;
// Between two tries while the running instance is still starting.
constexpr useconds_t kRetryPause = 20000;

bool PrivateDirectory(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
           (info.st_mode & 077) == 0;
}

// A folder of this user's alone in a place others may write to first: made
// with mode 0700 when missing, and used only when it is a directory, not a
// link, owned by this user with mode exactly 0700. Someone else's folder at
// the name, made first to stand in the way, is passed over, never used.
bool OwnFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
           (info.st_mode & 07777) == 0700;
}

// An absolute path from the environment, or an empty one.
std::string AbsoluteVariable(const char* name)
{
    const char* value = getenv(name);
    return value && value[0] == '/' ? value : "";
}

// The folder vorn/run of the user's state home ($XDG_STATE_HOME, else
// ~/.local/state), its missing parents made with mode 0700.
std::string StateFolder()
{
    std::string state = AbsoluteVariable("XDG_STATE_HOME");
    if (state.empty()) {
        std::string home = AbsoluteVariable("HOME");
        if (home.empty()) {
            const passwd* entry = getpwuid(getuid());
            if (!entry || !entry->pw_dir || entry->pw_dir[0] != '/')
                return std::string();
            home = entry->pw_dir;
        }
        state = home + "/.local/state";
    }
    for (size_t slash = state.find('/', 1); slash != std::string::npos;
         slash = state.find('/', slash + 1))
        mkdir(state.substr(0, slash).c_str(), 0700);
    mkdir(state.c_str(), 0700);
    mkdir((state + "/vorn").c_str(), 0700);
    return state + "/vorn/run";
}

bool FillAddress(const std::string& path, sockaddr_un& address)
{
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The peer of a connected socket runs as this user.
bool PeerIsUs(int fd)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           credentials.uid == getuid();
}

// Reads up to a newline or timeoutMs; the text read, newline included.
std::string ReadLine(int fd, int timeoutMs)
{
    std::string line;
    bigtime_t deadline = system_time() + bigtime_t(timeoutMs) * 1000;
    while (line.size() < 64 && line.find('\n') == std::string::npos) {
        int left = int((deadline - system_time()) / 1000);
        if (left <= 0)
            break;
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, left) <= 0)
            break;
        char buffer[64];
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        line.append(buffer, size_t(got));
    }
    return line;
}

bool WriteAll(int fd, const char* text)
{
    size_t length = strlen(text);
    while (length > 0) {
        ssize_t wrote = send(fd, text, length, MSG_NOSIGNAL);
        if (wrote <= 0)
            return false;
        text += wrote;
        length -= size_t(wrote);
    }
    return true;
}

} // namespace

LaunchRegistration::LaunchRegistration(std::string signature, const std::string& volume,
                                       std::function<void()> activate)
    : signature(std::move(signature)), volume(ResolvedVolume(volume)), activate(std::move(activate))
{
}

LaunchRegistration::~LaunchRegistration()
{
    if (server.joinable()) {
        uint64_t one = 1;
        (void)!write(stopFd, &one, sizeof one);
        server.join();
    }
    if (listenFd >= 0) {
        // Still holding the lock, so both files are ours to remove; the
        // lock file goes last, before the lock is let go.
        unlink(socketPath.c_str());
        close(listenFd);
        unlink(lockPath.c_str());
    }
    if (stopFd >= 0)
        close(stopFd);
    if (lockFd >= 0)
        close(lockFd);
}

std::string LaunchRegistration::RuntimeDirectory()
{
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && PrivateDirectory(runtime))
        return runtime;
    std::string fallback = "/tmp/vorn-" + std::to_string(getuid());
    if (OwnFolder(fallback))
        return fallback;
    std::string state = StateFolder();
    return !state.empty() && OwnFolder(state) ? state : std::string();
}

std::string LaunchRegistration::SocketName(const std::string& signature, const std::string& volume)
{
    std::string leaf = signature.substr(signature.rfind('/') + 1);
    for (char& c : leaf) {
        if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            c = '_';
    }
    if (leaf.size() > 40)
        leaf.resize(40);
    // FNV-1a over the signature, a zero byte and the volume.
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](const std::string& text) {
        for (unsigned char c : text) {
            hash ^= c;
            hash *= 1099511628211ull;
        }
    };
    mix(signature);
    mix(std::string(1, '\0'));
    mix(volume);
    char hex[17];
    snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return leaf + "-" + hex + ".sock";
}

std::string LaunchRegistration::ResolvedVolume(const std::string& volume)
{
    char resolved[PATH_MAX];
    if (realpath(volume.c_str(), resolved))
        return resolved;
    return volume;
}

LaunchRegistration::Result LaunchRegistration::Register(bigtime_t timeout)
{
    std::string directory = RuntimeDirectory();
    if (directory.empty()) {
        error = "no private runtime directory";
        return Result::Failed;
    }
    socketPath = directory + "/" + SocketName(signature, volume);
    sockaddr_un address;
    if (!FillAddress(socketPath, address)) {
        error = "the socket path " + socketPath + " is too long";
        return Result::Failed;
    }
    lockPath = socketPath.substr(0, socketPath.size() - 5) + ".lock";

    bigtime_t deadline = system_time() + timeout;
    for (;;) {
        if (lockFd < 0)
            lockFd =
                open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
        if (lockFd < 0) {
            error = lockPath + ": " + strerror(errno);
            return Result::Failed;
        }
        if (flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
            // The instance that ends removes its lock file; a lock taken on
            // a file removed meanwhile guards nothing, and the new file is
            // tried instead.
            struct stat held, named;
            if (fstat(lockFd, &held) == 0 && stat(lockPath.c_str(), &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino)
                return Listen() ? Result::Registered : Result::Failed;
            close(lockFd);
            lockFd = -1;
            continue;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            error = lockPath + ": " + strerror(errno);
            return Result::Failed;
        }
        // Held: the running instance answers once its socket listens.
        if (TellRunning(deadline - system_time()))
            return Result::HandedOver;
        if (system_time() >= deadline) {
            error = "the running instance did not answer";
            return Result::Failed;
        }
        usleep(kRetryPause);
    }
}

bool LaunchRegistration::Listen()
{
    // Whatever lies at the path was left by an instance that has ended.
    unlink(socketPath.c_str());
    listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address;
    FillAddress(socketPath, address);
    // The socket is made with mode 0600 by bind itself.
    mode_t previous = umask(0177);
    int bound =
        listenFd < 0 ? -1 : bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int bindError = errno;
    umask(previous);
    if (bound != 0 || listen(listenFd, 8) != 0) {
        error = socketPath + ": " + strerror(bound != 0 ? bindError : errno);
        return false;
    }
    stopFd = eventfd(0, EFD_CLOEXEC);
    if (stopFd < 0) {
        error = std::string("eventfd: ") + strerror(errno);
        return false;
    }
    server = std::thread([this] { Serve(); });
    return true;
}

bool LaunchRegistration::TellRunning(bigtime_t timeout)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address;
    FillAddress(socketPath, address);
    bool told = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && PeerIsUs(fd) &&
        WriteAll(fd, kRequest)) {
        int wait = int(timeout / 1000);
        told = ReadLine(fd, wait < kLineTimeoutMs ? kLineTimeoutMs : wait) == kAnswer;
    }
    close(fd);
    return told;
}

void LaunchRegistration::Serve()
{
    // The thread sleeps beside the whole program: with a descriptor table
    // of its own it does not slow the program's opens and listings.
    vorn::TakeOwnDescriptorTable({listenFd, stopFd});
    for (;;) {
        pollfd waits[2] = {{listenFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (waits[1].revents)
            return;
        int client = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        if (PeerIsUs(client) && ReadLine(client, kLineTimeoutMs) == kRequest) {
            activate();
            WriteAll(client, kAnswer);
        }
        close(client);
    }
}

} // namespace vorn
