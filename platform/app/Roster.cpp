// The preferred applications of the desktop: xdg-mime names the desktop
// entry, the entry's Exec line gives the command, and the command is started
// with an argument vector. Desktop entries and mimeapps.list are read by
// glib's GKeyFile and Exec lines split by its shell rules, as GIO does.
#include <Roster.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include <BootVolume.h>
#include <DataFolders.h>
#include <Entry.h>
#include <FileUri.h>
#include <OS.h>

extern char** environ;

namespace {

// How long xdg-mime may take to answer before we give up on it.
constexpr bigtime_t kQueryTimeout = 5'000'000;

std::string Trim(const std::string& text)
{
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos)
        return std::string();
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(start, end - start + 1);
}

bool IsRegularFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A desktop-file id is a file name ending in ".desktop", never a path.
bool IsDesktopId(const std::string& id)
{
    return id.size() > 8 && id.compare(id.size() - 8, 8, ".desktop") == 0 &&
           id.find('/') == std::string::npos && id[0] != '.';
}

// The file of a desktop-file id: applications/ID in the data directories;
// an id "vendor-app.desktop" may also be applications/vendor/app.desktop.
std::string FindDesktopEntry(const std::string& id)
{
    if (!IsDesktopId(id))
        return std::string();
    for (auto& dir : vorn::DataFolders()) {
        std::string path = dir + "/applications/" + id;
        if (IsRegularFile(path))
            return path;
        for (size_t dash = id.find('-'); dash != std::string::npos; dash = id.find('-', dash + 1)) {
            std::string nested = id;
            nested[dash] = '/';
            path = dir + "/applications/" + nested;
            if (IsRegularFile(path))
                return path;
        }
    }
    return std::string();
}

struct DesktopEntry
{
    std::string path;
    std::string name;
    std::string exec;
    std::string icon;
    bool usable = false;
};

// A key file (a desktop entry, a mimeapps.list) as GKeyFile reads it; null
// when it cannot be read or is not one.
std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> LoadKeyFile(const std::string& path)
{
    std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> file(g_key_file_new(), g_key_file_free);
    if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr))
        file.reset();
    return file;
}

// A string of the entry's main group, its escapes decoded and the blanks
// at either end dropped; empty when it is missing.
std::string EntryString(GKeyFile* file, const char* key)
{
    // An unknown escape is kept as it is written; the value still counts.
    gchar* value = g_key_file_get_string(file, "Desktop Entry", key, nullptr);
    std::string text = value ? Trim(value) : std::string();
    g_free(value);
    return text;
}

DesktopEntry ReadDesktopEntry(const std::string& path)
{
    DesktopEntry entry;
    entry.path = path;
    auto file = LoadKeyFile(path);
    if (!file)
        return entry;
    entry.exec = EntryString(file.get(), "Exec");
    entry.name = EntryString(file.get(), "Name");
    entry.icon = EntryString(file.get(), "Icon");
    bool hidden = EntryString(file.get(), "Hidden") == "true";
    entry.usable =
        !hidden && EntryString(file.get(), "Type") == "Application" && !entry.exec.empty();
    return entry;
}

// Runs xdg-mime query default TYPE. False when it could not be run or did
// not answer in time; an empty id means no handler is set.
bool QueryXdgMime(const std::string& type, std::string& id)
{
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const char* argv[] = {"xdg-mime", "query", "default", type.c_str(), nullptr};
    pid_t child;
    fflush(stdout);
    int error =
        posix_spawnp(&child, "xdg-mime", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (error != 0) {
        close(pipeEnds[0]);
        return false;
    }

    std::string output;
    bool timedOut = false;
    bigtime_t deadline = system_time() + kQueryTimeout;
    for (;;) {
        bigtime_t left = deadline - system_time();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd waiting = {pipeEnds[0], POLLIN, 0};
        int ready = poll(&waiting, 1, int(left / 1000) + 1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        char buffer[512];
        ssize_t got = read(pipeEnds[0], buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (output.size() < 4096)
            output.append(buffer, size_t(got));
    }
    close(pipeEnds[0]);
    if (timedOut)
        kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (timedOut)
            fprintf(stderr, "roster: xdg-mime did not answer for %s\n", type.c_str());
        return false;
    }
    // The first line; an unset default is an empty line.
    id = Trim(output.substr(0, output.find('\n')));
    return true;
}

// Without xdg-mime: the [Default Applications] of the mimeapps.list files,
// in the order the freedesktop lookup reads them.
std::string ReadMimeappsLists(const std::string& type)
{
    std::vector<std::string> lists;
    for (auto& dir : vorn::ConfigFolders())
        lists.push_back(dir + "/mimeapps.list");
    for (auto& dir : vorn::DataFolders())
        lists.push_back(dir + "/applications/mimeapps.list");
    for (auto& path : lists) {
        auto file = LoadKeyFile(path);
        if (!file)
            continue;
        gchar** ids = g_key_file_get_string_list(file.get(), "Default Applications", type.c_str(),
                                                 nullptr, nullptr);
        std::string found;
        for (gchar** id = ids; id && *id && found.empty(); id++) {
            std::string name = Trim(*id);
            if (!name.empty() && !FindDesktopEntry(name).empty())
                found = name;
        }
        g_strfreev(ids);
        if (!found.empty())
            return found;
    }
    return std::string();
}

// The preferred application's desktop entry for a type of ours.
bool FindPreferred(const char* mimeType, DesktopEntry& entry)
{
    for (auto& type : vorn::DesktopTypesFor(mimeType)) {
        std::string id;
        if (!QueryXdgMime(type, id))
            id = ReadMimeappsLists(type);
        if (id.empty())
            continue;
        std::string path = FindDesktopEntry(id);
        if (path.empty())
            continue;
        entry = ReadDesktopEntry(path);
        if (entry.usable)
            return true;
    }
    return false;
}

// The local path of a file: URL; any other URL is handed on unchanged.
std::string FileUrlToPath(const std::string& url)
{
    std::string path = vorn::LocalPathOfUri(url);
    return path.empty() ? url : path;
}

// Splits an Exec value into words by the shell's quoting rules, as GIO
// does: blanks separate them, double quotes group, and inside quotes a
// backslash escapes " ` $ and itself.
bool SplitExec(const std::string& exec, std::vector<std::string>& words)
{
    words.clear();
    gint count = 0;
    gchar** parsed = nullptr;
    if (!g_shell_parse_argv(exec.c_str(), &count, &parsed, nullptr))
        return false;
    for (gint i = 0; i < count; i++)
        words.push_back(parsed[i]);
    g_strfreev(parsed);
    return !words.empty();
}

thread_id Spawn(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (auto& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The application lives on in a session of its own when we end.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    fflush(stdout);
    fflush(stderr);
    pid_t child;
    int error = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return status_from_errno(error);
    // Nobody waits for the application; this keeps it from lingering as a
    // zombie after it ends.
    std::thread([child] {
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return thread_id(child);
}

const BRoster systemRoster;

std::mutex observerLock;
vorn::LaunchObserver launchObserver;

void Observe(const char* mimeType, const std::vector<std::string>& command, status_t result)
{
    vorn::LaunchObserver observer;
    {
        std::lock_guard guard(observerLock);
        observer = launchObserver;
    }
    if (observer)
        observer(mimeType, command, result);
}

} // namespace

const BRoster* be_roster = &systemRoster;

namespace vorn {

std::vector<std::string> DesktopTypesFor(const char* mimeType)
{
    std::string type = mimeType ? mimeType : "";
    if (type == "text/html")
        return {"x-scheme-handler/http", "text/html"};
    if (type == "text/x-email")
        return {"x-scheme-handler/mailto"};
    const std::string urlPrefix = "application/x-vnd.Be.URL.";
    if (type.compare(0, urlPrefix.size(), urlPrefix) == 0 && type.size() > urlPrefix.size())
        return {"x-scheme-handler/" + type.substr(urlPrefix.size())};
    if (type.empty())
        return {};
    return {type};
}

bool ExpandExec(const std::string& exec, const std::vector<std::string>& arguments,
                const std::string& name, const std::string& icon, const std::string& entryPath,
                std::vector<std::string>& command)
{
    command.clear();
    std::vector<std::string> words;
    if (!SplitExec(exec, words))
        return false;
    bool usedArguments = false;
    for (auto& word : words) {
        if (word == "%U" || word == "%F") {
            for (auto& argument : arguments)
                command.push_back(word == "%F" ? FileUrlToPath(argument) : argument);
            usedArguments = true;
            continue;
        }
        if (word == "%i") {
            if (!icon.empty()) {
                command.push_back("--icon");
                command.push_back(icon);
            }
            continue;
        }
        std::string out;
        bool onlyCodes = true;
        for (size_t i = 0; i < word.size(); i++) {
            if (word[i] != '%' || i + 1 == word.size()) {
                out += word[i];
                onlyCodes = false;
                continue;
            }
            char code = word[++i];
            switch (code) {
            case 'u':
            case 'f':
                // A single-argument code takes the first argument.
                if (!arguments.empty())
                    out += code == 'f' ? FileUrlToPath(arguments[0]) : arguments[0];
                usedArguments = true;
                break;
            case 'c':
                out += name;
                break;
            case 'k':
                out += entryPath;
                break;
            case '%':
                out += '%';
                onlyCodes = false;
                break;
            default:
                // Deprecated and unknown codes stand for nothing.
                break;
            }
        }
        if (!out.empty() || !onlyCodes)
            command.push_back(out);
    }
    if (!usedArguments)
        command.insert(command.end(), arguments.begin(), arguments.end());
    return !command.empty() && !command[0].empty();
}

std::string ApplicationName(const entry_ref& app)
{
    std::string name = ReadDesktopEntry(app.path).name;
    if (!name.empty())
        return name;
    name = app.Name();
    const std::string suffix = ".desktop";
    if (name.size() > suffix.size() && name.ends_with(suffix))
        name.resize(name.size() - suffix.size());
    return name;
}

} // namespace vorn

void vorn::SetLaunchObserver(LaunchObserver observer)
{
    std::lock_guard guard(observerLock);
    launchObserver = std::move(observer);
}

status_t BRoster::Launch(const char* mimeType, int argc, const char* const* args,
                         team_id* appTeam) const
{
    if (!mimeType || argc < 0 || (argc > 0 && !args))
        return B_BAD_VALUE;
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; i++) {
        if (!args[i])
            return B_BAD_VALUE;
        // The desktop's programs know nothing of /boot.
        arguments.push_back(vorn::DesktopAddress(args[i]));
    }
    DesktopEntry entry;
    if (!FindPreferred(mimeType, entry))
        return B_LAUNCH_FAILED;
    std::vector<std::string> command;
    if (!vorn::ExpandExec(entry.exec, arguments, entry.name, entry.icon, entry.path, command)) {
        fprintf(stderr, "roster: bad Exec line in %s\n", entry.path.c_str());
        return B_LAUNCH_FAILED;
    }
    thread_id team = Spawn(command);
    Observe(mimeType, command, team < 0 ? team : B_OK);
    if (team < 0)
        return team;
    if (appTeam)
        *appTeam = team;
    return B_OK;
}

status_t BRoster::FindApp(const char* mimeType, entry_ref* app) const
{
    if (!mimeType || !app)
        return B_BAD_VALUE;
    DesktopEntry entry;
    if (!FindPreferred(mimeType, entry))
        return B_LAUNCH_FAILED;
    *app = entry_ref(entry.path.c_str());
    return B_OK;
}
