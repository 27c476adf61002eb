// The folders one application of the package tree has, shared by the
// records of all its versions during a scan: its directory in the package
// tree, open for the opens below it, and its folders in the registry and in
// the three archive folders, each listed once for all the versions instead
// of probed for each.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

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
        std::unordered_map<std::string_view, uint8> entries;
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
    void List(Folder& folder, const char* base);

    char category[256];
    char subCategory[256];
    char app[256];
    std::once_flag registryListed;
    std::once_flag archivesListed[3];
    Folder registry;
    Folder archives[3];
};
