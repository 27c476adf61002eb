// The remote control server and its commands.
#include <RemoteControl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <Automation.h>
#include <Descriptors.h>
#include <Display.h>
#include <InputModifiers.h>
#include <Json.h>
#include <Utf8.h>

namespace display {

namespace {

// Serves a text protocol on a Unix stream socket: a request line is split into words, run against
// the Display and answered with JSON text and a newline. One Server thread polls the listener, two
// wake-up pipes and the clients; bytes go from Read through Take and Request to HandleRequest, and
// answers leave through Answer and Flush. An `idle` request that cannot be answered at once marks
// its client as waiting, and AnswerWaiting replies later. Handlers and the idle probe are shared
// under registryLock, the pipe that reports idleness under recheckLock. StartRemoteControl must
// succeed before anything is served, and StopRemoteControl joins the thread.
constexpr bigtime_t kDefaultIdleWait = 5000;
// Longest request line in bytes, without its newline. Take throws away a longer one up to its end
// and answers with an error, so a cut-off command is not run.
constexpr size_t kMaxLine = 64 * 1024;
// How often a waiting `idle` asks again, for changes that nobody reports
// through IdleMayHaveChanged.
constexpr std::chrono::milliseconds kIdlePoll(5);
// A client with more than this of its answers unread when another one is
// ready has fallen too far behind and is dropped.
constexpr size_t kMaxUnread = 1024 * 1024;
// How long the listener rests after accept ran out of descriptors or memory.
constexpr std::chrono::milliseconds kAcceptBackOff(50);

// Guards Commands() and idleProbe. It is held only to store or copy an entry and is released
// before the entry is called, so a handler may itself register commands without a deadlock.
std::mutex registryLock;
// The map is built on first use, which lets static initializers elsewhere register commands before
// this file's own objects are ready. Callers hold registryLock.
std::map<std::string, CommandHandler>& Commands()
{
    static std::map<std::string, CommandHandler> commands;
    return commands;
}
IdleProbe idleProbe;

// A waiting `idle` is answered as soon as the application may have become
// idle, not at the probe's next interval: IdleMayHaveChanged writes a byte
// to the server's pipe while a request waits (at most one byte until the
// server has read it). The write end is -1 while no server runs.
std::mutex recheckLock;
// A copy of the running server's recheck[1], guarded by recheckLock. Stop sets it to -1 before
// closing the pipe, so that a report cannot write to a descriptor number that has been reused.
int recheckFd = -1;
// Lets a report return after one atomic load when no request waits. Serve recomputes it each
// round, and Request sets it early.
std::atomic<bool> idleAwaited{false};
// Set by the report that writes the byte and cleared by Serve; of several reports at the same
// time, the exchange lets just one through to the pipe.
std::atomic<bool> recheckPending{false};

std::string Ok()
{
    return "{\"ok\": true}";
}

// The whole word must be a finite number: "12.5" and "1e3" pass, while "12px", "inf" and "nan"
// fail. On failure value may already have been overwritten.
bool ParseNumber(const std::string& word, double& value)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    value = strtod(word.c_str(), &end);
    // Comparing with the word's full size also refuses a word with a zero byte inside, where
    // strtod stops early.
    return end == word.c_str() + word.size() && std::isfinite(value);
}

// Reads through a double, so "3.0" gives 3 and "1e3" gives 1000, while "2.5" is refused. The limit
// of 1e9 keeps the cast within int32, and value is left untouched on failure.
bool ParseInt(const std::string& word, int32& value)
{
    double number;
    if (!ParseNumber(word, number) || number != std::floor(number) || std::fabs(number) > 1e9)
        return false;
    value = int32(number);
    return true;
}

bool ParseWindow(Display& display, const std::string& word, int32& id, std::string& error)
{
    if (!ParseInt(word, id)) {
        error = Error("bad window id: " + word);
        return false;
    }
    for (auto& info : Automation(display).Windows()) {
        if (info.id == id)
            return true;
    }
    error = Error("no window " + word);
    return false;
}

// Turns a display status into the answer. B_NOT_ALLOWED reads as a hidden window here, so Menu,
// where it means a disabled item, deals with it before coming here.
std::string StatusAnswer(status_t status)
{
    if (status == B_OK)
        return Ok();
    if (status == B_NOT_ALLOWED)
        return Error("window is hidden");
    if (status == B_BUSY)
        return Error("busy");
    if (status == B_NAME_NOT_FOUND)
        return Error("not found");
    return Error("failed with status " + std::to_string(status));
}

// Adds the bit to those already set, so naming a modifier twice does no harm. Names must match in
// case, and an unknown one leaves modifiers as they were.
bool ParseModifier(const std::string& word, uint32& modifiers)
{
    static const std::map<std::string, uint32> names = {{"command", kCommandKey},
                                                        {"shift", kShiftKey},
                                                        {"control", kControlKey},
                                                        {"option", kOptionKey}};
    auto found = names.find(word);
    if (found == names.end())
        return false;
    modifiers |= found->second;
    return true;
}

// The byte values of the interface kit's special keys.
bool ParseKey(const std::string& word, KeyEvent& key)
{
    static const std::map<std::string, char> names = {
        {"Enter", 10},  {"Escape", 27},   {"Tab", 9},       {"Space", ' '}, {"Up", 30},
        {"Down", 31},   {"Left", 28},     {"Right", 29},    {"Home", 1},    {"End", 4},
        {"PageUp", 11}, {"PageDown", 12}, {"Backspace", 8}, {"Delete", 127}};
    auto found = names.find(word);
    if (found != names.end()) {
        key.bytes = std::string(1, found->second);
        key.key = found->second;
        return true;
    }
    // F1 to F12: the function key byte, with the key's code (F1 is 2).
    if (word.size() >= 2 && word.size() <= 3 && word[0] == 'F' && isdigit(uint8(word[1])) &&
        (word.size() == 2 || isdigit(uint8(word[2])))) {
        int number = atoi(word.c_str() + 1);
        if (number >= 1 && number <= 12 && word[1] != '0') {
            key.bytes = std::string(1, char(16));
            key.key = 0x02 + number - 1;
            return true;
        }
    }
    // One valid character, in UTF-8.
    size_t length = vorn::utf8::ValidLength(word, 0);
    if (length == 0 || length != word.size())
        return false;
    uint8 lead = uint8(word[0]);
    key.bytes = word;
    key.key = lead < 0x80 ? lead : 0;
    return true;
}

std::string Windows(Display& display)
{
    JsonWriter out;
    out.BeginObject().Key("windows").BeginArray();
    for (auto& info : Automation(display).Windows()) {
        bool busy = false;
        Automation(display).WithAutomated(
            info.id, [&](AutomatedWindow* client) { busy = client->DisplayBusy(); });
        out.BeginObject();
        out.Key("id").Int(info.id);
        out.Key("title").String(info.title);
        out.Key("frame").Frame(info.frame);
        out.Key("shown").Bool(info.shown);
        out.Key("active").Bool(info.active);
        out.Key("busy").Bool(busy);
        out.EndObject();
    }
    out.EndArray().EndObject();
    return out.Text();
}

bool DefaultIdle(Display& display, std::vector<int32>& busy)
{
    for (auto& info : Automation(display).Windows()) {
        Automation(display).WithAutomated(info.id, [&](AutomatedWindow* client) {
            if (client->DisplayBusy())
                busy.push_back(info.id);
        });
    }
    return busy.empty();
}

// Asks the idle probe once.
bool IdleNow(Display& display, std::vector<int32>& busy)
{
    // Copied under the lock and called without it, so a slow probe does not hold up
    // RegisterCommand or SetIdleProbe.
    IdleProbe probe;
    {
        std::lock_guard guard(registryLock);
        probe = idleProbe;
    }
    // Emptied on each call, because callers reuse the list and a window that was busy last time
    // may have finished.
    busy.clear();
    return probe ? probe(display, busy) : DefaultIdle(display, busy);
}

std::string IdleAnswer(bool idle, std::vector<int32> busy)
{
    if (idle)
        return "{\"idle\": true}";
    // A probe may name a window more than once and in any order; 3, 1, 3 is answered as [1, 3].
    std::sort(busy.begin(), busy.end());
    busy.erase(std::unique(busy.begin(), busy.end()), busy.end());
    JsonWriter out;
    out.BeginObject().Key("idle").Bool(false).Key("busy").BeginArray();
    for (int32 id : busy)
        out.Int(id);
    out.EndArray().EndObject();
    return out.Text();
}

// The wait of an `idle [MS]` request, or false for words that are not a
// valid one.
bool IdleWait(const std::vector<std::string>& words, int32& waitMs)
{
    // Set first, so a plain `idle` waits the default 5000 milliseconds.
    waitMs = int32(kDefaultIdleWait);
    if (words.empty() || words[0] != "idle")
        return false;
    // 0 is allowed and means one look without waiting; a negative wait is refused.
    return words.size() == 1 || (words.size() == 2 && ParseInt(words[1], waitMs) && waitMs >= 0);
}

// The blocking form, reached through HandleRequest. Server::Request takes valid `idle` requests
// itself, because sleeping here on the server's thread would stall the other clients.
std::string Idle(Display& display, bigtime_t waitMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    std::vector<int32> busy;
    for (;;) {
        if (IdleNow(display, busy))
            return IdleAnswer(true, busy);
        // Tested after the probe, so even a wait of 0 looks once.
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(kIdlePoll);
    }
    return IdleAnswer(false, busy);
}

std::string Pointer(Display& display, const std::vector<std::string>& words)
{
    const std::string& command = words[0];
    size_t most = command == "click" ? 6 : command == "down" ? 5 : 4;
    if (words.size() < 4 || words.size() > most)
        return Error("usage: " + command + " ID X Y" +
                     (command == "click"  ? " [BUTTONS [CLICKS]]"
                      : command == "down" ? " [BUTTONS]"
                                          : ""));
    int32 id;
    std::string error;
    if (!ParseWindow(display, words[1], id, error))
        return error;
    double x, y;
    if (!ParseNumber(words[2], x) || !ParseNumber(words[3], y))
        return Error("bad coordinates");
    BPoint where{float(x), float(y)};
    int32 buttons = 1;
    int32 clicks = 1;
    if (words.size() > 4 && (!ParseInt(words[4], buttons) || buttons <= 0 || buttons > 7))
        return Error("bad buttons: " + words[4]);
    if (words.size() > 5 && (!ParseInt(words[5], clicks) || clicks <= 0 || clicks > 10))
        return Error("bad clicks: " + words[5]);
    status_t status = B_OK;
    if (command == "move") {
        status = Automation(display).MovePointer(id, where, 0);
    } else if (command == "down") {
        status = Automation(display).PressPointer(id, where, uint32(buttons), 1, 0);
    } else if (command == "up") {
        status = Automation(display).ReleasePointer(id, where, 0);
    } else {
        // A double click is two presses, the second one counted as such.
        for (int32 click = 1; click <= clicks && status == B_OK; click++) {
            status = Automation(display).PressPointer(id, where, uint32(buttons), click, 0);
            if (status == B_OK)
                status = Automation(display).ReleasePointer(id, where, 0);
        }
    }
    return StatusAnswer(status);
}

std::string Key(Display& display, const std::vector<std::string>& words)
{
    if (words.size() < 3)
        return Error("usage: key ID KEY [MODIFIER...]");
    int32 id;
    std::string error;
    if (!ParseWindow(display, words[1], id, error))
        return error;
    KeyEvent key;
    if (!ParseKey(words[2], key))
        return Error("bad key: " + words[2]);
    for (size_t i = 3; i < words.size(); i++) {
        if (!ParseModifier(words[i], key.modifiers))
            return Error("bad modifier: " + words[i]);
    }
    key.down = true;
    status_t status = Automation(display).TypeKey(id, key);
    if (status == B_OK) {
        key.down = false;
        status = Automation(display).TypeKey(id, key);
    }
    return StatusAnswer(status);
}

std::string Describe(Display& display, const std::vector<std::string>& words)
{
    const std::string& command = words[0];
    if (words.size() != 2)
        return Error("usage: " + command + " ID");
    int32 id;
    std::string error;
    if (!ParseWindow(display, words[1], id, error))
        return error;
    std::optional<std::string> answer;
    bool found = Automation(display).WithAutomated(id, [&](AutomatedWindow* client) {
        answer = command == "views" ? client->DisplayDescribeViews(kLockTimeout)
                                    : client->DisplayDescribeMenus(kLockTimeout);
    });
    if (!found)
        return Error("no window " + words[1]);
    if (!answer)
        return Error("busy");
    JsonWriter out;
    out.BeginObject().Key("id").Int(id).Key(command).Raw(*answer).EndObject();
    return out.Text();
}

std::string Menu(Display& display, const std::vector<std::string>& words)
{
    if (words.size() != 4)
        return Error("usage: menu ID MENU ITEM");
    int32 id;
    std::string error;
    if (!ParseWindow(display, words[1], id, error))
        return error;
    status_t status = B_BAD_VALUE;
    Automation(display).WithAutomated(id, [&](AutomatedWindow* client) {
        status = client->DisplayInvokeMenu(words[2], words[3], kLockTimeout);
    });
    if (status == B_NAME_NOT_FOUND)
        return Error("no menu item " + words[2] + " / " + words[3]);
    if (status == B_NOT_ALLOWED)
        return Error("menu item is disabled");
    return StatusAnswer(status);
}

std::string Screenshot(Display& display, const std::vector<std::string>& words)
{
    if (words.size() != 3)
        return Error("usage: screenshot ID|screen PATH");
    status_t status;
    if (words[1] == "screen") {
        status = Automation(display).ScreenshotScreen(words[2]);
    } else {
        int32 id;
        std::string error;
        if (!ParseWindow(display, words[1], id, error))
            return error;
        status = Automation(display).Screenshot(id, words[2]);
    }
    if (status != B_OK)
        return Error("cannot write " + words[2]);
    JsonWriter out;
    out.BeginObject().Key("ok").Bool(true).Key("path").String(words[2]).EndObject();
    return out.Text();
}

std::string Cursor(Display& display)
{
    auto cursor = Automation(display).Cursor();
    JsonWriter out;
    out.BeginObject();
    if (!cursor) {
        out.Key("cursor").String("default");
    } else {
        out.Key("cursor").String("custom");
        out.Key("size").BeginArray().Int(cursor->width).Int(cursor->height).EndArray();
        out.Key("hotspot").BeginArray().Int(cursor->hotX).Int(cursor->hotY).EndArray();
    }
    out.EndObject();
    return out.Text();
}

} // namespace

// Splits at spaces and tabs; a word that begins with a quote runs to the closing quote and may
// hold blanks. For example, menu 3 File "Save as" gives four words, and "" gives an empty one.
// False means a quote was never closed; words then holds only what came before it.
bool SplitRequest(const std::string& line, std::vector<std::string>& words)
{
    words.clear();
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            i++;
        if (i >= line.size())
            break;
        std::string word;
        if (line[i] == '"') {
            i++;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // A backslash escapes just a quote or another backslash. Before any other
                // character it stays, so \n remains two characters.
                if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\'))
                    c = line[i++];
                word += c;
            }
            if (!closed)
                return false;
            words.push_back(word);
            // A closing quote ends the word even without a blank after it: "a"b gives the two
            // words a and b.
            continue;
        }
        // Outside quotes nothing is special, so a quote or backslash in the middle of a word is
        // kept as it stands.
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            word += line[i++];
        words.push_back(word);
    }
    return true;
}

std::string HandleRequest(Display& display, const std::vector<std::string>& words)
{
    if (words.empty())
        return Error("empty request");
    const std::string& command = words[0];
    if (command == "windows")
        return words.size() == 1 ? Windows(display) : Error("usage: windows");
    if (command == "views" || command == "menus")
        return Describe(display, words);
    if (command == "move" || command == "down" || command == "up" || command == "click")
        return Pointer(display, words);
    if (command == "key")
        return Key(display, words);
    if (command == "menu")
        return Menu(display, words);
    if (command == "close" || command == "activate") {
        if (words.size() != 2)
            return Error("usage: " + command + " ID");
        int32 id;
        std::string error;
        if (!ParseWindow(display, words[1], id, error))
            return error;
        if (command == "close")
            return StatusAnswer(Automation(display).RequestClose(id));
        for (auto& info : Automation(display).Windows()) {
            if (info.id == id && !info.shown)
                return Error("window is hidden");
        }
        display.Activate(id, true);
        return Ok();
    }
    if (command == "screenshot")
        return Screenshot(display, words);
    if (command == "beeps") {
        JsonWriter out;
        out.BeginObject().Key("beeps").Int(Automation(display).Beeps()).EndObject();
        return out.Text();
    }
    if (command == "cursor")
        return Cursor(display);
    if (command == "idle") {
        int32 waitMs;
        if (!IdleWait(words, waitMs))
            return Error("usage: idle [MS]");
        return Idle(display, waitMs);
    }
    CommandHandler handler;
    {
        std::lock_guard guard(registryLock);
        auto found = Commands().find(command);
        if (found != Commands().end())
            handler = found->second;
    }
    if (handler)
        return handler(display, words);
    return Error("unknown command: " + command);
}

// Built with JsonWriter rather than by joining text, because messages often repeat words from the
// request.
std::string Error(const std::string& message)
{
    JsonWriter out;
    out.BeginObject().Key("error").String(message).EndObject();
    return out.Text();
}

// A second registration under the same name replaces the first.
void RegisterCommand(const std::string& name, CommandHandler handler)
{
    std::lock_guard guard(registryLock);
    Commands()[name] = std::move(handler);
}

// An empty probe brings back DefaultIdle.
void SetIdleProbe(IdleProbe probe)
{
    std::lock_guard guard(registryLock);
    idleProbe = std::move(probe);
}

// May be called from any thread. It wakes the server to probe again and does not itself decide
// whether the application is idle.
void IdleMayHaveChanged()
{
    // The order counts: recheckPending is claimed only while a request waits. Claimed with nobody
    // waiting, it would mark a byte as pending for no purpose.
    if (!idleAwaited.load() || recheckPending.exchange(true))
        return;
    // Held across the test and the write, so Stop cannot close the pipe in between.
    std::lock_guard guard(recheckLock);
    if (recheckFd >= 0) {
        // The pipe does not block, so the reporting thread is not held up. A failed write costs
        // little, since a waiting request is probed again at the next interval anyway.
        ssize_t ignored = write(recheckFd, "r", 1);
        (void)ignored;
    }
}

namespace {

class Server
{
public:
    ~Server() { Stop(); }

    // Sets everything up before the thread starts. On failure listener is -1, so the destructor's
    // Stop has nothing to undo.
    status_t Start(Display& target, const std::string& socketPath)
    {
        display = &target;
        path = socketPath;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // A path as long as sun_path is refused too, because the terminating zero must fit and is
        // copied below.
        if (path.empty() || path.size() >= sizeof(address.sun_path)) {
            fprintf(stderr, "display: control socket path too long: %s\n", path.c_str());
            return B_NAME_TOO_LONG;
        }
        memcpy(address.sun_path, path.c_str(), path.size() + 1);

        // Only a stale socket is replaced; any other file at the path is left
        // alone and the remote control stays off.
        struct stat info;
        // lstat looks at the path itself, so a symbolic link is refused as not being a socket
        // instead of being followed.
        if (lstat(path.c_str(), &info) == 0) {
            if (!S_ISSOCK(info.st_mode)) {
                fprintf(stderr, "display: %s exists and is not a socket\n", path.c_str());
                return B_FILE_EXISTS;
            }
            int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // A connection that succeeds proves that a server still listens there. If it fails,
            // the file is taken for a leftover and removed, as bind would fail on an existing
            // path.
            bool alive = probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&address),
                                               sizeof(address)) == 0;
            if (probe >= 0)
                close(probe);
            if (alive) {
                fprintf(stderr, "display: %s is in use\n", path.c_str());
                return B_BUSY;
            }
            unlink(path.c_str());
        }

        listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (listener < 0)
            return status_from_errno(errno);
        // The socket is created with mode 0600 from the start (bind gives
        // 0777 less the mask), so it is never open to others, not even for
        // the moment before the chmod below.
        mode_t previous = umask(0177);
        // 0777 less 0177 is 0600. The mask belongs to the whole process, so it is put back
        // straight after the bind.
        int bound = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        // Kept now, before later calls can change errno.
        int bindError = errno;
        umask(previous);
        if (bound != 0 || chmod(path.c_str(), 0600) != 0 || listen(listener, 8) != 0) {
            status_t status = status_from_errno(bound != 0 ? bindError : errno);
            fprintf(stderr, "display: cannot listen on %s\n", path.c_str());
            close(listener);
            listener = -1;
            return status;
        }
        // Non-blocking at both ends: neither Stop nor a report can hang on a write, and draining
        // ends when the pipe is empty.
        if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
            close(listener);
            listener = -1;
            unlink(path.c_str());
            return status_from_errno(errno);
        }
        if (pipe2(recheck, O_CLOEXEC | O_NONBLOCK) != 0) {
            close(wake[0]);
            close(wake[1]);
            close(listener);
            listener = -1;
            unlink(path.c_str());
            return status_from_errno(errno);
        }
        {
            // A byte a server before this one was sent and never read
            // would keep every report from writing.
            std::lock_guard guard(recheckLock);
            recheckFd = recheck[1];
            recheckPending = false;
        }
        // Last, because Serve uses the listener and both pipes from its first round.
        thread = std::thread([this] { Serve(); });
        return B_OK;
    }

    void Stop()
    {
        if (listener < 0)
            return;
        stopping = true;
        ssize_t ignored = write(wake[1], "x", 1);
        (void)ignored;
        if (thread.joinable())
            thread.join();
        {
            std::lock_guard guard(recheckLock);
            recheckFd = -1;
        }
        idleAwaited = false;
        close(listener);
        close(wake[0]);
        close(wake[1]);
        close(recheck[0]);
        close(recheck[1]);
        listener = -1;
        unlink(path.c_str());
    }

private:
    using Clock = std::chrono::steady_clock;

    // One connection's state. Input moves from unread to line to words, and answers gather in
    // output. It does not close fd itself; Serve or Stop does.
    struct Client
    {
        int fd = -1;
        // The request line being read, and whether it grew too long and is
        // skipped up to its end.
        std::string line;
        bool skipping = false;
        // What was read but not yet taken while an earlier request waits.
        std::string unread;
        // Answers not yet sent.
        std::string output;
        // An `idle` request waits until the application is idle or this
        // time has come; later requests of the client wait behind it.
        bool waiting = false;
        // Has meaning only while waiting is true.
        Clock::time_point idleDeadline;
        // The client sends no more: it is closed once answered.
        bool ended = false;
        // Marked for closing at the end of the round, even with answers unsent. It is not erased
        // on the spot, because callers still hold references into the clients list.
        bool dropped = false;
    };

    // On a screen whose calls use only what they open, the server's thread
    // keeps a descriptor table of its own, with its socket and pipes, so
    // that the program's own opens and listings (the scan at start-up) are
    // not slowed by sharing theirs with it; the clients' sockets are opened
    // and closed in it. (The sdl screen's thread shares the process's table
    // anyway.)
    void Serve()
    {
        if (!display->SharesDescriptors())
            vorn::TakeOwnDescriptorTable({listener, wake[0], wake[1], recheck[0], recheck[1]});
        ServeClients();
        for (auto& client : clients)
            close(client.fd);
        clients.clear();
    }

    // One thread serves every client without blocking: sockets are
    // non-blocking, answers wait in each client's buffer until the client
    // reads them, and an `idle` wait is a deadline checked between polls.
    void ServeClients()
    {
        Clock::time_point listenAgain = Clock::now();
        Clock::time_point lastProbe;
        while (!stopping) {
            Clock::time_point now = Clock::now();
            bool waiting = std::any_of(clients.begin(), clients.end(),
                                       [](const Client& c) { return c.waiting; });
            idleAwaited = waiting;
            int timeout = -1;
            if (waiting)
                timeout = int(kIdlePoll.count());
            bool listening = now >= listenAgain;
            if (!listening) {
                auto rest = std::chrono::ceil<std::chrono::milliseconds>(listenAgain - now);
                timeout = timeout < 0 ? int(rest.count()) : std::min(timeout, int(rest.count()));
            }
            std::vector<pollfd> fds;
            fds.push_back({listening ? listener : -1, POLLIN, 0});
            fds.push_back({wake[0], POLLIN, 0});
            fds.push_back({recheck[0], POLLIN, 0});
            for (auto& client : clients) {
                short events = client.waiting || client.ended ? 0 : POLLIN;
                if (!client.output.empty())
                    events |= POLLOUT;
                fds.push_back({client.fd, events, 0});
            }
            if (poll(fds.data(), fds.size(), timeout) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (fds[1].revents)
                break;
            bool recheckNow = fds[2].revents != 0;
            if (recheckNow) {
                // Cleared before the probe: a change reported from now on
                // writes again and wakes the next poll.
                recheckPending = false;
                char drained[64];
                while (read(recheck[0], drained, sizeof drained) > 0) {
                }
            }
            for (size_t i = 0; i < clients.size(); i++) {
                Client& client = clients[i];
                short revents = fds[i + 3].revents;
                if (revents & POLLIN)
                    Read(client);
                else if (revents & (POLLERR | POLLHUP | POLLNVAL))
                    client.dropped = true;
                if ((revents & POLLOUT) && !client.dropped)
                    Flush(client);
            }
            if (waiting && (recheckNow || Clock::now() - lastProbe >= kIdlePoll)) {
                lastProbe = Clock::now();
                AnswerWaiting(lastProbe);
            }
            for (auto& client : clients)
                Take(client);
            for (size_t i = clients.size(); i-- > 0;) {
                const Client& client = clients[i];
                if (client.dropped || (client.ended && !client.waiting && client.output.empty())) {
                    close(client.fd);
                    clients.erase(clients.begin() + long(i));
                }
            }
            if (listening && (fds[0].revents & POLLIN) && !Accept())
                listenAgain = Clock::now() + kAcceptBackOff;
        }
    }

    // Takes every waiting connection; false when accept ran out of
    // descriptors or memory: the listener rests a while instead of waking
    // the loop at once again.
    bool Accept()
    {
        // Goes on until the non-blocking listener has nothing left, which ends in the return below
        // with true.
        for (;;) {
            int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                Client client;
                client.fd = fd;
                clients.push_back(std::move(client));
                continue;
            }
            // A connection given up by its peer before it was accepted is no reason to stop taking
            // the others.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return errno != EMFILE && errno != ENFILE && errno != ENOBUFS && errno != ENOMEM;
        }
    }

    // Reads at most 4096 bytes a round, so one busy client cannot keep the others waiting; poll
    // reports the remainder next time.
    void Read(Client& client)
    {
        char buffer[4096];
        ssize_t count = read(client.fd, buffer, sizeof(buffer));
        if (count > 0)
            client.unread.append(buffer, size_t(count));
        else if (count == 0)
            client.ended = true;
        else if (errno != EINTR && errno != EAGAIN)
            client.dropped = true;
    }

    // Answers the complete request lines read, in order, up to one that
    // waits.
    void Take(Client& client)
    {
        size_t used = 0;
        // The flags are checked again for each byte, as a request may set them. If `idle` and
        // `windows` arrive together and the application is busy, `windows` stays in unread until
        // the `idle` is answered.
        while (used < client.unread.size() && !client.waiting && !client.dropped) {
            char c = client.unread[used++];
            if (c != '\n') {
                if (client.skipping)
                    continue;
                // A line of exactly kMaxLine bytes still passes; the next byte starts the
                // skipping, and the error is sent once the newline comes.
                if (client.line.size() >= kMaxLine) {
                    client.line.clear();
                    client.skipping = true;
                } else {
                    client.line += c;
                }
                continue;
            }
            if (client.skipping) {
                Answer(client, Error("request too long"));
            } else {
                // Accepts lines that end in CR LF as well.
                if (!client.line.empty() && client.line.back() == '\r')
                    client.line.pop_back();
                std::vector<std::string> words;
                if (!SplitRequest(client.line, words))
                    Answer(client, Error("unterminated quote"));
                else
                    Request(client, words);
            }
            client.line.clear();
            client.skipping = false;
        }
        // Only what was used is removed; the rest is for a later call.
        client.unread.erase(0, used);
    }

    // Keeps valid `idle` requests away from HandleRequest, which would sleep. Everything else, a
    // malformed `idle` included, goes there and is answered at once.
    void Request(Client& client, const std::vector<std::string>& words)
    {
        int32 waitMs;
        if (!IdleWait(words, waitMs)) {
            Answer(client, HandleRequest(*display, words));
            return;
        }
        // Announced before the probe: a looper that becomes idle after it
        // looked reports so and wakes the wait.
        idleAwaited = true;
        std::vector<int32> busy;
        bool idle = IdleNow(*display, busy);
        if (idle || waitMs == 0) {
            Answer(client, IdleAnswer(idle, busy));
            return;
        }
        // No answer yet: from here on Take leaves this client's further requests alone until
        // AnswerWaiting clears the flag.
        client.waiting = true;
        client.idleDeadline = Clock::now() + std::chrono::milliseconds(waitMs);
    }

    // One probe for every waiting `idle`: all are answered when the
    // application is idle, else those whose time has come.
    void AnswerWaiting(Clock::time_point now)
    {
        std::vector<int32> busy;
        bool idle = IdleNow(*display, busy);
        for (auto& client : clients) {
            // When the application is busy and two clients have deadlines 100 and 500 ms away, a
            // look after 200 ms answers only the first, with idle false.
            if (!client.waiting || (!idle && now < client.idleDeadline))
                continue;
            // Cleared so that Take, later in the same round, goes on with the requests held back.
            client.waiting = false;
            Answer(client, IdleAnswer(idle, busy));
        }
    }

    void Answer(Client& client, const std::string& answer)
    {
        // Measures what is already unsent, not the new answer, so a single answer above the limit
        // can still go to a client that keeps up.
        if (client.output.size() > kMaxUnread) {
            fprintf(stderr, "display: a remote-control client that reads no answers is dropped\n");
            client.dropped = true;
            return;
        }
        client.output += answer;
        client.output += '\n';
        // Tried at once, which mostly spares a round; what the socket does not take waits for
        // POLLOUT.
        Flush(client);
    }

    // Sends what the socket takes now.
    void Flush(Client& client)
    {
        size_t done = 0;
        while (done < client.output.size()) {
            // MSG_NOSIGNAL turns writing to a closed connection into an error for this client,
            // where SIGPIPE would by default end the process.
            ssize_t written = send(client.fd, client.output.data() + done,
                                   client.output.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (written > 0) {
                done += size_t(written);
                continue;
            }
            if (written < 0 && errno == EINTR)
                continue;
            // A full socket gives EAGAIN and only ends this attempt; other errors give the client
            // up.
            if (written < 0 && errno != EAGAIN)
                client.dropped = true;
            break;
        }
        // After a partial send the unsent tail stays at the front, so answers keep their order.
        client.output.erase(0, done);
    }

    // Not owned; it must outlive the server, whose thread uses it until Stop has joined.
    Display* display = nullptr;
    std::string path;
    // Also tells whether the server runs: Stop returns at once when it is negative.
    int listener = -1;
    // Written once by Stop to end the poll; Serve leaves the loop without reading it.
    int wake[2] = {-1, -1};
    // Serve reads the first end; the second is lent to IdleMayHaveChanged through recheckFd.
    int recheck[2] = {-1, -1};
    std::atomic<bool> stopping{false};
    std::thread thread;
    std::vector<Client> clients;
};

// Guards the server pointer and the one-time registration of the exit handler.
std::mutex serverLock;
Server* server = nullptr;

} // namespace

// Allows one server per process; a second start gets B_ALREADY_RUNNING until the first is stopped.
// The server is published only once it has started.
status_t StartRemoteControl(Display& display, const std::string& path)
{
    std::lock_guard guard(serverLock);
    if (server)
        return B_ALREADY_RUNNING;
    auto* started = new Server;
    status_t status = started->Start(display, path);
    if (status != B_OK) {
        delete started;
        return status;
    }
    server = started;
    // Starting again after a stop must not add another exit handler, so this is remembered for the
    // life of the process.
    static bool registered = false;
    if (!registered) {
        registered = true;
        // A normal exit then joins the thread and removes the socket's file even if nobody stopped
        // the server.
        atexit(StopRemoteControl);
    }
    return B_OK;
}

// Takes the pointer out under the lock and deletes outside it. Deleting joins the server's thread,
// and a handler there that called StartRemoteControl would otherwise wait for this lock forever.
void StopRemoteControl()
{
    Server* stopped;
    {
        std::lock_guard guard(serverLock);
        stopped = server;
        server = nullptr;
    }
    // Deleting null does nothing, so stopping without a server, or twice, is harmless.
    delete stopped;
}

} // namespace display
