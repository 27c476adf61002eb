// A desktop of its own for tests of preferred applications: temporary
// XDG configuration and data folders with a mimeapps.list, desktop entries
// and a recording script standing for the application. The environment
// points at them for the object's life.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <OS.h>

namespace vorn::test {

class TestDesktop
{
public:
    TestDesktop()
    {
        char pattern[] = "/tmp/vorn-desktop-XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        root = made ? made : "/tmp";
        for (const char* dir : {"/config", "/data", "/data/applications", "/bin", "/none"})
            mkdir((root + dir).c_str(), 0755);
        // Each launch appends its arguments, one a line, then "--".
        Write("/bin/record", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> " +
                                 Log() + "\necho -- >> " + Log() + "\n");
        chmod((root + "/bin/record").c_str(), 0755);
        Set("XDG_CONFIG_HOME", root + "/config");
        Set("XDG_DATA_HOME", root + "/data");
        Set("XDG_CONFIG_DIRS", root + "/none");
        Set("XDG_DATA_DIRS", root + "/none");
        // xdg-mime asks a running desktop first; these keep it on the files.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "XDG_SESSION_DESKTOP", "DISPLAY",
                                 "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "BROWSER"})
            Unset(name);
    }

    ~TestDesktop()
    {
        for (auto& [name, value] : saved) {
            if (value.first)
                setenv(name.c_str(), value.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::string command = "rm -rf '" + root + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }

    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;

    const std::string& Root() const { return root; }
    std::string Recorder() const { return root + "/bin/record"; }
    std::string Log() const { return root + "/launches.log"; }

    // Makes the desktop entry ID the default for the freedesktop type, with
    // the Exec line given (by default the recorder with %u) and the Name
    // (none when empty).
    void SetDefault(const std::string& type, const std::string& id, std::string exec = "",
                    const std::string& name = "Recorder")
    {
        if (exec.empty())
            exec = Recorder() + " %u";
        Write("/data/applications/" + id, "[Desktop Entry]\nType=Application\n" +
                                              (name.empty() ? "" : "Name=" + name + "\n") +
                                              "Exec=" + exec + "\n");
        defaults[type] = id;
        std::string list = "[Default Applications]\n";
        for (auto& [mime, app] : defaults)
            list += mime + "=" + app + "\n";
        Write("/config/mimeapps.list", list);
    }

    // The launches recorded so far: each one's arguments.
    std::vector<std::vector<std::string>> Launches() const
    {
        std::vector<std::vector<std::string>> launches(1);
        std::ifstream log(Log());
        std::string line;
        while (std::getline(log, line)) {
            if (line == "--")
                launches.emplace_back();
            else
                launches.back().push_back(line);
        }
        launches.pop_back();
        return launches;
    }

    // Waits (at most five seconds) until that many launches were recorded.
    bool WaitForLaunches(size_t count) const
    {
        for (bigtime_t end = system_time() + 5'000'000; system_time() < end; snooze(10'000)) {
            if (Launches().size() >= count)
                return true;
        }
        return false;
    }

    void Write(const std::string& path, const std::string& contents) const
    {
        std::ofstream file(root + path, std::ios::trunc);
        file << contents;
    }

    // Another variable of the environment, set for the object's life.
    void SetVariable(const char* name, const std::string& value) { Set(name, value); }

private:
    void Remember(const char* name)
    {
        if (saved.count(name))
            return;
        const char* value = getenv(name);
        saved[name] = {value != nullptr, value ? value : ""};
    }
    void Set(const char* name, const std::string& value)
    {
        Remember(name);
        setenv(name, value.c_str(), 1);
    }
    void Unset(const char* name)
    {
        Remember(name);
        unsetenv(name);
    }

    std::string root;
    std::map<std::string, std::string> defaults;
    std::map<std::string, std::pair<bool, std::string>> saved;
};

} // namespace vorn::test
