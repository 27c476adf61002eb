// The roster: the desktop's preferred application for a kind of document or
// link, found the freedesktop way (xdg-mime and the applications' desktop
// entries), and starting it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <SupportDefs.h>

struct entry_ref;

typedef int32 team_id;

class BRoster
{
public:
    // Starts the preferred application for the type with the arguments (the
    // URLs or files to open), each as one argument of its command line, never
    // through a shell. The process id goes to appTeam. B_LAUNCH_FAILED when
    // the desktop has no application for the type; the process is not waited
    // for.
    status_t Launch(const char* mimeType, int argc, const char* const* args,
                    team_id* appTeam = nullptr) const;
    // The preferred application's desktop entry: the ref names the entry's
    // file, so its leaf is the desktop-entry name ("firefox-esr.desktop").
    // B_LAUNCH_FAILED when there is none.
    status_t FindApp(const char* mimeType, entry_ref* app) const;
};

extern const BRoster* be_roster;

namespace vorn {

// The freedesktop types asked for a type of the application: web pages by
// the http scheme handler, then text/html; e-mail by the mailto handler; FTP
// by the ftp handler; any other type as it is.
std::vector<std::string> DesktopTypesFor(const char* mimeType);

// The command line a desktop entry's Exec value gives for the arguments:
// quoting and escapes undone, field codes (%u %U %f %F %i %c %k %%)
// expanded, the arguments appended when it has no field code for them.
// False when the value is malformed or empty.
bool ExpandExec(const std::string& exec, const std::vector<std::string>& arguments,
                const std::string& name, const std::string& icon, const std::string& entryPath,
                std::vector<std::string>& command);

// The readable name of the application a FindApp ref names: its desktop
// entry's Name, else the entry's file name without ".desktop".
std::string ApplicationName(const entry_ref& app);

// Called by every Launch that found an application, before it returns, with
// the type asked for, the command line and the result: lets tests and logs
// see launches as they happen. Null removes it.
typedef std::function<void(const char* mimeType, const std::vector<std::string>& command,
                           status_t result)>
    LaunchObserver;
void SetLaunchObserver(LaunchObserver observer);

} // namespace vorn
