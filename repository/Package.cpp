// The package record: paths, disk probes, the description file reader and
// the component operations that do not work yet.
#include "Package.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>

#include <Directory.h>
#include <File.h>

#include "AppFolders.h"
#include "Components.h"
#include "utilfuncs.h"

namespace {

// Joins texts into a fixed buffer, cut to fit.
void Compose(char* out, size_t size, std::initializer_list<const char*> parts)
{
    size_t used = copyText(out, size, "");
    for (const char* part : parts)
        used += copyText(out + used, size - used, part);
}

// The test is a real open, so a file that exists but may not be read counts as absent. The local
// BFile closes again on return.
bool CanReadFile(const char* path)
{
    BFile file;
    return file.SetTo(path, B_READ_ONLY) == B_OK;
}

// The name of a component code in the log, or null for any other value.
const char* ComponentName(char component)
{
    const ComponentInfo* info = FindComponent(&ComponentInfo::code, component);
    return info ? info->codeName : nullptr;
}

// Numbers start at 1 in the tables below, because 0 in a record's field means that no line set it.
struct EnumValue
{
    const char* text;
    uint8 number;
};

constexpr EnumValue kTypes[] = {{"SINGLE", 1}, {"MULTI", 2}};
constexpr EnumValue kReverts[] = {{"YES", 1}, {"NO", 2}};
// PackageLicenseText uses these numbers as positions in its own table, so the two must keep the
// same order: "OPEN" is stored as 3 and shown as texts[2], "Open Source".
constexpr EnumValue kLicenses[] = {{"PUBLIC", 1},     {"FREE", 2},  {"OPEN", 3},
                                   {"POSTCARD", 4},   {"SHARE", 5}, {"COMMUNITY", 6},
                                   {"COMMERCIAL", 7}, {"OTHER", 8}, {"MIXED", 9}};
// The number of "NONE" is also the default that ReadInfo_1_0 fills in when the field is still 0.
constexpr EnumValue kRestarts[] = {{"NONE", 1}, {"SHELL", 2}, {"NETWORK", 3}, {"SYSTEM", 4}};

// Stores the number of the matching value text, or reports the value.
void StoreEnum(LogSink& log, uint8& field, const EnumValue* values, size_t count, const char* key,
               const char* value)
{
    for (const EnumValue& entry : std::span(values, count)) {
        if (strcmp(value, entry.text) == 0) {
            field = entry.number;
            return;
        }
    }
    log.Format("ERROR: Package::ReadInfo_1_0() unknown value in %s(): \"%s\"\n", key, value);
}

using PackageText = char (Package::*)[PACKAGE_TEXT_LENGTH];

// A key of the description file and the field it sets: a text (with the
// flag that says it was given), a value of a list, or nothing (a key that
// is known and passed over).
struct InfoKey
{
    std::string_view name;
    PackageText text = nullptr;
    uint8 Package::*flag = nullptr;
    uint8 Package::*number = nullptr;
    const EnumValue* values = nullptr;
    size_t valueCount = 0;
};

template <size_t N>
constexpr InfoKey ListKey(std::string_view name, uint8 Package::*number,
                          const EnumValue (&values)[N])
{
    return {name, nullptr, nullptr, number, values, N};
}

// Every key ReadInfo_1_0 knows, in the order a description file gives
// them.
constexpr InfoKey kInfoKeys[] = {
    {"AUTHOR_NAME", &Package::authorName},
    {"AUTHOR_EMAIL", &Package::authorEmail},
    {"AUTHOR_URL", &Package::authorURL},
    {"PORTER_NAME", &Package::porterName},
    {"PORTER_EMAIL", &Package::porterEmail},
    {"PORTER_URL", &Package::porterURL},
    {"MAINTAINER_NAME", &Package::maintainerName},
    {"MAINTAINER_EMAIL", &Package::maintainerEmail},
    {"MAINTAINER_URL", &Package::maintainerURL},
    {"PACKAGE_CATEGORY", &Package::packageCategory},
    {"PACKAGE_SUBCATEGORY", &Package::packageSubcategory},
    {"PACKAGE_NAME", &Package::packageName},
    {"PACKAGE_VERSION", &Package::packageVersion},
    {"PACKAGE_DISPLAY_NAME", &Package::packageDisplayName},
    ListKey("PACKAGE_TYPE", &Package::packageType, kTypes),
    ListKey("PACKAGE_REVERT", &Package::packageRevert, kReverts),
    ListKey("PACKAGE_LICENSE", &Package::packageLicense, kLicenses),
    ListKey("PACKAGE_RESTART", &Package::packageRestart, kRestarts),
    {"X86_BIN_URL", &Package::x86BinURL, &Package::hasX86BinURL},
    {"PPC_BIN_URL"},
    {"X86_SRC_URL", &Package::x86SrcURL, &Package::hasX86SrcURL},
    {"PPC_SRC_URL"},
    {"X86_DOC_URL", &Package::x86DocURL, &Package::hasX86DocURL},
    {"PPC_DOC_URL"},
};

// The key's entry of kInfoKeys, or null. The search starts at next, the
// entry after the last one found, and goes round: the keys of a file in
// the usual order are each found at the first comparison. The first byte
// is compared before the rest, as many keys have the same length.
const InfoKey* FindInfoKey(std::string_view key, size_t& next)
{
    constexpr size_t count = std::size(kInfoKeys);
    for (size_t tried = 0; tried < count; tried++) {
        size_t index = (next + tried) % count;
        const InfoKey& entry = kInfoKeys[index];
        if (entry.name.size() == key.size() && !key.empty() && entry.name[0] == key[0] &&
            memcmp(entry.name.data(), key.data(), key.size()) == 0) {
            next = index + 1;
            return &entry;
        }
    }
    return nullptr;
}

// The names a directory held when it was listed, with their entry types.
// When the listing fails, every name may be there, of a type not known, and
// is looked at to see.
class Listing
{
public:
    // The names' room is the caller's, kept between listings.
    struct Room
    {
        std::string names;
        std::string types;
        std::vector<std::string_view> entries;
    };

    Listing(BDirectory& directory, Room& room)
        : room(room), listed(directory.GetNames(room.names, &room.types) == B_OK)
    {
        // Each name is measured once, not again for every name looked for.
        room.entries.clear();
        if (!listed)
            return;
        const char* name = room.names.data();
        for (size_t i = 0; i < room.types.size(); i++) {
            size_t length = strlen(name);
            room.entries.emplace_back(name, length);
            name += length + 1;
        }
    }

    // True when name may be there; type is its entry type as listed.
    bool MayHold(std::string_view name, uint8& type) const
    {
        type = DT_UNKNOWN;
        if (!listed)
            return true;
        for (size_t i = 0; i < room.entries.size(); i++) {
            if (room.entries[i] == name) {
                type = uint8(room.types[i]);
                return true;
            }
        }
        return false;
    }

private:
    Room& room;
    bool listed;
};

// Only the first character is looked at: '#' marks a comment and a newline an empty line. A line
// that begins with a space counts as data.
bool IsDataLine(const char* line)
{
    return line[0] != '#' && line[0] != '\n';
}

// Where the first " = " of a text starts, or npos. The '=' is looked for,
// the rarer of its bytes.
size_t FindSeparator(std::string_view text)
{
    for (size_t at = 1; at + 1 < text.size();) {
        const void* found = memchr(text.data() + at, '=', text.size() - 1 - at);
        if (!found)
            break;
        size_t equals = size_t(static_cast<const char*>(found) - text.data());
        if (text[equals - 1] == ' ' && text[equals + 1] == ' ')
            return equals - 1;
        at = equals + 1;
    }
    return std::string_view::npos;
}

// The storage objects of the last record this thread let go of, closed,
// for its next record: a scan makes a record a version, and taking them
// from here spares each record three objects from the heap and the room
// of their paths.
struct SpareStorage
{
    std::unique_ptr<BDirectory> directories[2];
    std::unique_ptr<BFile> file;
};
thread_local SpareStorage spare;

template <typename Object> std::unique_ptr<Object> TakeSpare(std::unique_ptr<Object>& kept)
{
    return kept ? std::move(kept) : std::make_unique<Object>();
}

template <typename Object>
void KeepSpare(std::unique_ptr<Object>& kept, std::unique_ptr<Object> object)
{
    if (!object)
        return;
    object->Unset();
    if (!kept)
        kept = std::move(object);
}

void KeepSpareDirectory(std::unique_ptr<BDirectory> directory)
{
    KeepSpare(spare.directories[spare.directories[0] ? 1 : 0], std::move(directory));
}

} // namespace

Package::Package(const char* newCategory, const char* newSubCategory, const char* newApp,
                 const char* newVersion, LogSink newLog)
    : log(newLog)
{
    log.Put("Creating Object: Package\n");
    copyText(category, newCategory);
    copyText(subCategory, newSubCategory);
    copyText(app, newApp);
    copyText(version, newVersion);
    Compose(packagePath, sizeof packagePath,
            {"/boot/vorn/packages/", category, "/", subCategory, "/", app, "/", version});
    Compose(registryPath, sizeof registryPath,
            {"/boot/vorn/registry/", category, "/", subCategory, "/", app, "/", version});
    systemPackage = strcmp(category, "system") == 0 ? 1 : 2;

    for (char* text :
         {authorName, authorEmail, authorURL, porterName, porterEmail, porterURL, maintainerName,
          maintainerEmail, maintainerURL, packageCategory, packageSubcategory, packageName,
          packageVersion, packageDisplayName, x86BinURL, x86SrcURL, x86DocURL})
        text[0] = '\0';
    packageType = 0;
    packageRevert = 0;
    packageLicense = 0;
    packageRestart = 0;
    ClearFlags();

    packageDirectory = TakeSpare(spare.directories[0]);
    manifestDirectory = TakeSpare(spare.directories[1]);
    infoFile = TakeSpare(spare.file);
}

Package::~Package()
{
    log.Put("Destroying Object: Package\n");
    KeepSpareDirectory(std::move(packageDirectory));
    KeepSpareDirectory(std::move(manifestDirectory));
    KeepSpare(spare.file, std::move(infoFile));
}

// Resets all that Init finds out by probing, and the URL flags that ReadInfo_1_0 sets. A new flag
// must join this list, or it starts with an undefined value and survives a second Init.
void Package::ClearFlags()
{
    for (uint8* flag :
         {&hasX86BinURL,   &hasX86SrcURL,    &hasX86DocURL,     &binPresent,     &srcPresent,
          &docPresent,     &binInstalled,    &srcInstalled,     &docInstalled,   &hasNotes,
          &hasPreinstall,  &hasPostinstall,  &hasPreremove,     &hasPostremove,  &hasPreupgrade,
          &hasPostupgrade, &hasIncompatible, &hasPrerequisites, &hasInstalltext, &hasRemovetext,
          &binCanRevert,   &srcCanRevert,    &docCanRevert})
        *flag = 0;
}

status_t Package::Init()
{
    return InitRecord(nullptr);
}

status_t Package::Init(std::unique_ptr<BDirectory> versionDirectory, AppFolders& folders)
{
    KeepSpareDirectory(std::move(packageDirectory));
    packageDirectory = std::move(versionDirectory);
    return InitRecord(&folders);
}

// The registry directory's components: each listed folder that opens, its
// install marker and its revert archive.
void Package::ReadRegistry(AppFolders* folders)
{
    BDirectory registryDirectory;
    if (!folders) {
        registryDirectory.SetTo(registryPath);
    } else {
        // The application's registry folder, listed once, says which
        // versions have a directory there; a version it does not list
        // has none.
        const AppFolders::Folder& registry = folders->Registry();
        uint8 type;
        if (registry.state == AppFolders::Folder::State::Listed) {
            if (registry.Holds(version, type))
                registryDirectory.SetTo(&registry.directory, version);
        } else if (registry.state == AppFolders::Folder::State::Probe) {
            registryDirectory.SetTo(registryPath);
        }
    }
    if (registryDirectory.InitCheck() != B_OK)
        return;

    // The names' room is the thread's own and kept between records.
    thread_local Listing::Room room;
    Listing listing(registryDirectory, room);
    for (char code : PACKAGE_COMPONENTS) {
        PackageComponent component = Component(code);
        const char* folder = component.info.folder;
        uint8 type;
        if (!listing.MayHold(folder, type))
            continue;
        BDirectory componentDirectory(&registryDirectory, folder);
        if (componentDirectory.InitCheck() != B_OK)
            continue;
        log.Format("\tfound %s directory\n", component.info.word);
        if (!componentDirectory.CanOpen("install", B_FILE_NODE))
            continue;
        log.Put("\tfound install\n");
        component.installed = 1;
        if (componentDirectory.CanOpen("revert.zip", B_FILE_NODE)) {
            log.Put("\tcan revert\n");
            component.canRevert = 1;
        }
    }
}

status_t Package::InitRecord(AppFolders* folders)
{
    ClearFlags();
    log.Put("Package::Init(): reading registry directory\n");

    // The scan's record opened its directory already.
    if (!folders && packageDirectory->SetTo(packagePath) != B_OK) {
        log.Put("ERROR: Package::Init() cannot SetTo packageDirectory\n");
    } else {
        ReadRegistry(folders);

        log.Put("Package::Init(): reading package directory\n");
        struct OptionalFile
        {
            const char* name;
            uint8* flag;
        } files[] = {
            {"notes", &hasNotes},
            {"preinstall", &hasPreinstall},
            {"postinstall", &hasPostinstall},
            {"preremove", &hasPreremove},
            {"postremove", &hasPostremove},
            {"preupgrade", &hasPreupgrade},
            {"postupgrade", &hasPostupgrade},
            {"incompatible", &hasIncompatible},
            {"prerequisites", &hasPrerequisites},
            {"installtext", &hasInstalltext},
            {"removetext", &hasRemovetext},
        };
        // One listing of the directory says which names are there and what
        // each is; only those are looked at, below the directory's own
        // descriptor, and what does not open still counts as absent.
        thread_local Listing::Room room;
        BDirectory& directory = *packageDirectory;
        Listing listing(directory, room);
        uint8 type;
        for (const OptionalFile& file : files) {
            if (listing.MayHold(file.name, type) &&
                directory.CanOpen(file.name, B_FILE_NODE, type)) {
                log.Format("\tfound %s file\n", file.name);
                *file.flag = 1;
            }
        }

        // The description file is opened whether listed or not: its
        // failure, whatever it is, is what Init returns.
        if (infoFile->SetTo(&directory, "info", B_READ_ONLY) != B_OK) {
            log.Put("ERROR: Package::Init() cannot SetTo infoFile\n");
        } else if (folders) {
            if (!listing.MayHold("manifest", type) ||
                !directory.CanOpen("manifest", B_DIRECTORY_NODE, type))
                log.Put("ERROR: Package::Init() cannot SetTo manifestDirectory\n");
        } else if (manifestDirectory->SetTo(&directory, "manifest") != B_OK) {
            log.Put("ERROR: Package::Init() cannot SetTo manifestDirectory\n");
        }
    }

    status_t status = ReadInfo();
    if (status != B_OK)
        log.Put("ERROR: Package::Init() error in ReadInfo()\n");
    FindFiles(folders);
    return status;
}

const char* PackageStateText(uint8 installed, uint8 present, uint8 hasURL)
{
    // The order of the tests is the ranking: a component that is installed, downloaded and has a
    // URL reads "installed".
    if (installed)
        return "installed";
    if (present)
        return "present";
    if (hasURL)
        return "available";
    return "";
}

const char* PackageLicenseText(uint8 license)
{
    static const char* const texts[] = {"Public Domain", "Free Software", "Open Source",
                                        "Postcardware",  "Shareware",     "Community",
                                        "Commercial",    "Other",         "Mixed"};
    // The range check keeps 0, the value of a record without a licence line, from indexing before
    // the table. Its upper bound must follow the table's length.
    return license >= 1 && license <= 9 ? texts[license - 1] : nullptr;
}

PackageComponent Package::Component(char component)
{
    const ComponentInfo* info = FindComponent(&ComponentInfo::code, component);
    if (!info)
        info = &PACKAGE_COMPONENT_TABLE[std::size(PACKAGE_COMPONENT_TABLE) - 1];
    return {*info,
            this->*info->url,
            this->*info->hasURL,
            this->*info->present,
            this->*info->installed,
            this->*info->canRevert};
}

const char* PackageComponent::StateText() const
{
    return PackageStateText(installed, present, hasURL);
}

status_t Package::FindFiles(AppFolders* folders)
{
    for (size_t i = 0; i < std::size(PACKAGE_COMPONENTS); i++) {
        PackageComponent component = Component(PACKAGE_COMPONENTS[i]);
        if (!component.hasURL)
            continue;
        char fileName[PACKAGE_TEXT_LENGTH];
        url2file(component.url, fileName, sizeof fileName);
        if (folders) {
            // The application's archive folder, listed once: an archive it
            // does not list is not there.
            const AppFolders::Folder& archives = folders->Archives(i);
            uint8 type;
            if (archives.state == AppFolders::Folder::State::Absent)
                continue;
            if (archives.state == AppFolders::Folder::State::Listed) {
                if (archives.Holds(fileName, type) &&
                    archives.directory.CanOpen(fileName, B_FILE_NODE, type))
                    component.present = 1;
                continue;
            }
        }
        char path[PACKAGE_PATH_LENGTH];
        Compose(path, sizeof path,
                {"/boot/vorn/", component.info.archives, "/", category, "/", subCategory, "/", app,
                 "/", fileName});
        if (CanReadFile(path))
            component.present = 1;
    }
    return B_OK;
}

// Takes the first data line for the version and leaves the file just behind it, where ReadInfo_1_0
// picks up. The two share infoFile's position, so neither rewinds.
status_t Package::ReadInfo()
{
    if (infoFile->InitCheck() != B_OK) {
        log.Put("ERROR: Package::ReadInfo() cannot open file\n");
        return infoFile->InitCheck();
    }

    const off_t start = infoFile->Position();
    char line[UTIL_LINE_LENGTH];
    while (ReadLine(infoFile.get(), line, sizeof line, PACKAGE_INFO_LIMIT) > 0) {
        if (IsDataLine(line)) {
            log.Put("Package::ReadInfo() found line:\n");
            log.Put(line);
            break;
        }
    }
    ReportInfoLimit("ReadInfo", start);
    log.Put("Package::ReadInfo() checking for PARSER_VERSION\n");

    char key[UTIL_TOKEN_LENGTH];
    char value[UTIL_TOKEN_LENGTH];
    SplitLine(line, key, value, '=', sizeof key, sizeof value);
    // A value shorter than three characters has no minor digit.
    size_t length = strlen(value);
    // One character is read for each part, at positions 0 and 2: "1.0" gives major 1 and minor 0,
    // while "1.10" gives minor 1 and is refused as unknown.
    char digit[2] = {length > 0 ? value[0] : '\0', '\0'};
    int versionMajor = str2num(digit);
    digit[0] = length > 2 ? value[2] : '\0';
    int versionMinor = str2num(digit);

    if (versionMajor == 1) {
        if (versionMinor == 0)
            return ReadInfo_1_0();
        log.Put("ERROR: Package::ReadInfo() found unknown versionMinor\n");
        return VORN_ERROR;
    }
    if (versionMajor == 0) {
        log.Put("ERROR: Package::ReadInfo() could not find version\n");
        return VORN_ERROR;
    }
    log.Put("ERROR: Package::ReadInfo() found unknown versionMajor\n");
    return VORN_ERROR;
}

status_t Package::ReadInfo_1_0()
{
    if (infoFile->InitCheck() != B_OK) {
        log.Put("ERROR: Package::ReadInfo_1_0() cannot open file\n");
        return infoFile->InitCheck();
    }
    log.Put("Package::ReadInfo_1_0() reading infoFile\n");

    const off_t start = infoFile->Position();
    char line[UTIL_LINE_LENGTH];
    char key[UTIL_TOKEN_LENGTH];
    char value[UTIL_TOKEN_LENGTH];
    // Where the search for the next line's key starts (FindInfoKey).
    size_t next = 0;
    for (;;) {
        ReadBufferedInfo(next);
        // The line the read-ahead buffer does not hold whole, or one that
        // is not plain, as ReadLine and SplitLine take it.
        if (ReadLine(infoFile.get(), line, sizeof line, PACKAGE_INFO_LIMIT) <= 0)
            break;
        if (!IsDataLine(line))
            continue;
        SplitLengths lengths = SplitLineLengths(line, key, value, '=', sizeof key, sizeof value);
        StoreInfo(std::string_view(key, lengths.key), std::string_view(value, lengths.value), next);
    }
    ReportInfoLimit("ReadInfo_1_0", start);
    if (packageRestart == 0)
        packageRestart = 1;
    return B_OK;
}

// Reads the lines that lie whole in the file's read-ahead buffer where they
// are, with no copy of a line, its key and its value, for as long as they
// are plain: below the limit, no longer than a line's buffer, without a
// zero byte, a data line with exactly one " = " or none at all. It stops
// before the first other line, which ReadLine and SplitLine then take as
// they take every line: the outcome is theirs. A description file's lines
// are nearly all plain, and this reads one in about half the time.
void Package::ReadBufferedInfo(size_t& next)
{
    const char* bytes = nullptr;
    size_t available = infoFile->Buffered(&bytes);
    off_t position = infoFile->Position();
    if (available == 0 || position >= PACKAGE_INFO_LIMIT)
        return;
    available = std::min(available, size_t(PACKAGE_INFO_LIMIT - position));
    // ReadLine drops a zero byte from its line: such a line is left to it.
    if (const void* zero = memchr(bytes, '\0', available))
        available = size_t(static_cast<const char*>(zero) - bytes);

    size_t used = 0;
    while (used < available) {
        const char* text = bytes + used;
        const auto* newline = static_cast<const char*>(memchr(text, '\n', available - used));
        if (!newline)
            break;
        const size_t length = size_t(newline - text);
        // ReadLine keeps two bytes of its buffer for the newline and the
        // terminator; a longer line is cut.
        if (length > UTIL_LINE_LENGTH - 2)
            break;
        std::string_view line(text, length);
        if (length == 0 || text[0] == '#') {
            used += length + 1;
            continue;
        }
        // The first " = " is the separator; a second one, or a key or value
        // longer than its buffer, is SplitLine's to cut.
        std::string_view key = line;
        std::string_view value;
        if (size_t group = FindSeparator(line); group != std::string_view::npos) {
            key = line.substr(0, group);
            value = line.substr(group + 3);
            if (FindSeparator(value) != std::string_view::npos)
                break;
        }
        if (key.size() >= UTIL_TOKEN_LENGTH || value.size() >= UTIL_TOKEN_LENGTH)
            break;
        used += length + 1;
        StoreInfo(key, value, next);
    }
    infoFile->Seek(off_t(used), SEEK_CUR);
}

// What one line's key and value set, their buffers' cuts made.
void Package::StoreInfo(std::string_view key, std::string_view value, size_t& next)
{
    if (value == "none" || value == "NONE")
        return;
    // The texts the log shows, and a list's value compared whole.
    // An empty view may have no data at all, which memcpy must not be given.
    auto text = [](std::string_view view, char(&buffer)[UTIL_TOKEN_LENGTH]) {
        if (!view.empty())
            memcpy(buffer, view.data(), view.size());
        buffer[view.size()] = '\0';
        return buffer;
    };
    char keyText[UTIL_TOKEN_LENGTH];
    char valueText[UTIL_TOKEN_LENGTH];
    const InfoKey* known = FindInfoKey(key, next);
    if (!known) {
        log.Format("ERROR: Package::ReadInfo_1_0() unknown token in SplitLine(): \"%s\"\n",
                   text(key, keyText));
        return;
    }
    if (known->text) {
        // The value has no zero byte: it is cut to the field as copyText
        // would cut it.
        char* field = this->*known->text;
        size_t length = std::min(value.size(), PACKAGE_TEXT_LENGTH - 1);
        if (length)
            memcpy(field, value.data(), length);
        field[length] = '\0';
        if (known->flag)
            this->*known->flag = 1;
    } else if (known->values) {
        StoreEnum(log, this->*known->number, known->values, known->valueCount, text(key, keyText),
                  text(value, valueText));
    }
}

// The reading that gets to the limit, begun below it, says so when the file
// goes on beyond it; a file is reported once, and never when it fits.
void Package::ReportInfoLimit(const char* reader, off_t start)
{
    // If ReadInfo stops at byte 40, it is silent; ReadInfo_1_0 then starts at 40, and if it gets
    // to 1048576 it goes on to the test below. Had ReadInfo itself got that far, ReadInfo_1_0
    // would start at the limit and return here.
    if (start >= PACKAGE_INFO_LIMIT || infoFile->Position() < PACKAGE_INFO_LIMIT)
        return;
    // Reading one byte more tells a file that ends exactly at the limit, which gives 0 bytes, from
    // a longer one. It moves the position on, but never back below the limit.
    char byte;
    if (infoFile->Read(&byte, 1) == 1)
        log.Format("ERROR: Package::%s() file longer than %lld bytes, the rest is not read\n",
                   reader, static_cast<long long>(PACKAGE_INFO_LIMIT));
}

// The code is checked before the manifest is touched, so a bad one gives VORN_ERROR whatever the
// state of the directory. Otherwise the result is ReadManifest's.
status_t Package::Install(char component)
{
    const char* name = ComponentName(component);
    if (!name) {
        log.Put("ERROR: Package::Install() called bith bad component\n");
        return VORN_ERROR;
    }
    status_t status = ReadManifest(component);
    log.Format("ERROR: Package::Install(%s) not implemented\n", name);
    return status;
}

status_t Package::UnInstall(char component)
{
    const char* name = ComponentName(component);
    if (!name) {
        log.Put("ERROR: Package::UnInstall() called bith bad component\n");
        return VORN_ERROR;
    }
    log.Format("ERROR: Package::UnInstall(%s) not implemented\n", name);
    return B_OK;
}

// Here the directory is checked first: if Init did not open it, its status is returned even for a
// bad component code.
status_t Package::ReadManifest(char component)
{
    if (manifestDirectory->InitCheck() != B_OK) {
        log.Put("ERROR: Package::ReadManifest() cannot open directory\n");
        return manifestDirectory->InitCheck();
    }
    const char* name = ComponentName(component);
    if (!name) {
        log.Put("ERROR: Package::ReadManifest() called bith bad component\n");
        return VORN_ERROR;
    }
    log.Format("ERROR: Package::ReadManifest(%s) not implemented\n", name);
    return B_OK;
}

// Shared by the four readers below: name is the file under packagePath, operation the method name
// for the log. It opens the file itself and does not look at the has flags, so it needs only the
// paths from the constructor, not Init.
status_t Package::ReadScript(const char* name, const char* operation)
{
    log.Format("Package::%s(): reading %s file\n", operation, name);
    char path[PACKAGE_PATH_LENGTH];
    Compose(path, sizeof path, {packagePath, "/", name});
    BFile file;
    status_t status = file.SetTo(path, B_READ_ONLY);
    if (status != B_OK)
        log.Format("ERROR: Package::%s() cannot open file\n", operation);
    else
        log.Format("ERROR: Package::%s() not implemented\n", operation);
    return status;
}

status_t Package::ReadPreinstall()
{
    return ReadScript("preinstall", "ReadPreinstall");
}

status_t Package::ReadPostinstall()
{
    return ReadScript("postinstall", "ReadPostinstall");
}

status_t Package::ReadIncompatible()
{
    return ReadScript("incompatible", "ReadIncompatible");
}

status_t Package::ReadPrerequisites()
{
    return ReadScript("prerequisites", "ReadPrerequisites");
}
