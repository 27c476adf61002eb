// The remote control: a line protocol on a Unix socket through which tests
// and people drive the screen. docs/remote-control.md describes it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <SupportDefs.h>

namespace display {

class Display;

// Splits a request line into words: spaces separate them, a word in double
// quotes may hold spaces, and inside quotes \" and \\ stand for " and \.
// Returns false for an unterminated quote.
bool SplitRequest(const std::string& line, std::vector<std::string>& words);

// Answers one request (without its line end) with one JSON object.
std::string HandleRequest(Display& display, const std::vector<std::string>& words);

// How long a request waits for a window's lock before it answers "busy".
constexpr bigtime_t kLockTimeout = 500'000;

// The answer to a request that failed: {"error": message}.
std::string Error(const std::string& message);

// Further commands, added by the kits that know their answers (list rows,
// clipboard, drag and drop). The handler gets all words, the command name
// first, and returns one JSON object.
typedef std::function<std::string(Display&, const std::vector<std::string>&)> CommandHandler;
void RegisterCommand(const std::string& name, CommandHandler handler);

// Tells whether the application is idle: every looper's queue empty and no
// looper inside a handler. Fills busy with the ids of busy windows (0 for a
// looper that is not a window). Installed by the application kit; without
// it the windows' own busy flags decide.
typedef std::function<bool(Display&, std::vector<int32>& busy)> IdleProbe;
void SetIdleProbe(IdleProbe probe);
// Tells the remote control that the probe's answer may have changed to
// idle, so that a waiting `idle` request asks it now. Cheap when no request
// waits; callable from any thread.
void IdleMayHaveChanged();

// Serves the protocol on a socket at path (mode 0600) on a thread of its
// own; the socket is removed when the server stops or the process exits.
status_t StartRemoteControl(Display& display, const std::string& path);
void StopRemoteControl();

} // namespace display
