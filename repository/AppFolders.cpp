// The folders of one application, listed once for all its versions.
#include "AppFolders.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "Components.h"
#include "utilfuncs.h"

AppFolders::AppFolders(const char* newCategory, const char* newSubCategory, const char* newApp)
{
    copyText(category, newCategory);
    copyText(subCategory, newSubCategory);
    copyText(app, newApp);
}

bool AppFolders::Folder::Holds(const char* name, uint8& type) const
{
    std::string_view wanted(name);
    auto found =
        std::lower_bound(entries.begin(), entries.end(), wanted,
                         [](const auto& entry, std::string_view key) { return entry.first < key; });
    if (found == entries.end() || found->first != wanted)
        return false;
    type = found->second;
    return true;
}

const AppFolders::Folder& AppFolders::Registry()
{
    return ListOnce(registry, "registry");
}

const AppFolders::Folder& AppFolders::Archives(size_t component)
{
    return ListOnce(archives[component], PACKAGE_COMPONENT_TABLE[component].archives);
}

const AppFolders::Folder& AppFolders::ListOnce(Once& once, const char* base)
{
    if (!once.listed.load(std::memory_order_acquire)) {
        std::lock_guard hold(once.lock);
        if (!once.listed.load(std::memory_order_relaxed)) {
            List(once.folder, base);
            once.listed.store(true, std::memory_order_release);
        }
    }
    return once.folder;
}

void AppFolders::List(Folder& folder, const char* base)
{
    // Joined without printf, which took the most of the path's making.
    char path[2048];
    size_t used = 0;
    for (const char* part : std::initializer_list<const char*>{"/boot/vorn/", base, "/", category,
                                                               "/", subCategory, "/", app})
        used += copyText(path + used, sizeof path - used, part);
    status_t status = folder.directory.SetTo(path);
    if (status == B_ENTRY_NOT_FOUND) {
        folder.state = Folder::State::Absent;
        return;
    }
    // Any other failure (no right to list it, a link, a file there) leaves
    // each version to open its own path, as without the listing.
    if (status != B_OK || folder.directory.GetNames(folder.names, &folder.types) != B_OK)
        return;
    folder.state = Folder::State::Listed;
    const char* name = folder.names.data();
    folder.entries.reserve(folder.types.size());
    for (char type : folder.types) {
        size_t length = strlen(name);
        folder.entries.emplace_back(std::string_view(name, length), uint8(type));
        name += length + 1;
    }
    std::sort(folder.entries.begin(), folder.entries.end());
}
