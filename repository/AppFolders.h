// The folders one application of the package tree has, shared by the
// records of all its versions during a scan: its directory in the package
// tree, open for the opens below it, and its folders in the registry and in
// the three archive folders, each listed once for all the versions instead
// of probed for each.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <Directory.h>
#include <SupportDefs.h>

class AppFolders
{
public:
    // One folder below /boot/vorn and what its listing says.
    struct Folder
    {
        enum class State
        {
            // The folder could not be listed: each version probes its path.
            Probe,
            // There is no such folder: nothing below it is there.
            Absent,
            Listed
        } state = State::Probe;
        BDirectory directory;

        // True when the listing holds name; type is its entry type then.
        bool Holds(const char* name, uint8& type) const;

    private:
        friend class AppFolders;
        std::string names;
        std::string types;
        // The listed names with their types, sorted for a binary search:
        // one block where a hash map took one a name.
        std::vector<std::pair<std::string_view, uint8>> entries;
    };

    // Names longer than 255 characters are cut to 255, as a record's.
    AppFolders(const char* category, const char* subCategory, const char* app);
    AppFolders(const AppFolders&) = delete;
    AppFolders& operator=(const AppFolders&) = delete;

    // The application's directory below /boot/vorn/packages, which the
    // walk opens and lists.
    BDirectory packages;

    // The application's folder in the registry, and in the archive folder
    // of a component (ComponentInfo::archives), each listed at the first
    // call for it from any thread. Each folder is listed on its own: a
    // record asks for the registry first and for the archives last, so the
    // versions of one application read at once on several threads wait
    // for the one listing they need, not for all four.
    const Folder& Registry();
    const Folder& Archives(size_t component);

private:
    // A folder and whether it has been listed: the first caller lists it
    // under the lock while others wait, and afterwards the flag alone
    // answers. std::call_once would cost every folder a futex wake-up
    // once it ran, four calls an application even on one thread.
    struct Once
    {
        std::atomic<bool> listed{false};
        std::mutex lock;
        Folder folder;
    };
    const Folder& ListOnce(Once& once, const char* base);
    void List(Folder& folder, const char* base);

    char category[256];
    char subCategory[256];
    char app[256];
    Once registry;
    Once archives[3];
};
