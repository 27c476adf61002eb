// The folders of one application, listed once for all its versions.
#include "AppFolders.h"

#include <cstring>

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
    auto found = entries.find(name);
    if (found == entries.end())
        return false;
    type = found->second;
    return true;
}

const AppFolders::Folder& AppFolders::Registry()
{
    std::call_once(registryListed, [this] { List(registry, "registry"); });
    return registry;
}

const AppFolders::Folder& AppFolders::Archives(size_t component)
{
    std::call_once(archivesListed[component], [this, component] {
        List(archives[component], PACKAGE_COMPONENT_TABLE[component].archives);
    });
    return archives[component];
}

void AppFolders::List(Folder& folder, const char* base)
{
    char path[2048];
    snprintf(path, sizeof path, "/boot/vorn/%s/%s/%s/%s", base, category, subCategory, app);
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
        folder.entries.emplace(std::string_view(name, length), uint8(type));
        name += length + 1;
    }
}
