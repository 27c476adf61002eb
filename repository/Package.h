// The record of one package version: its names and paths, what its
// description file says, and what the disk holds for it (registry markers,
// downloaded archives, optional files).
#pragma once

#include <memory>
#include <string_view>

#include <SupportDefs.h>

#include "LogSink.h"

class AppFolders;
class BDirectory;
class BFile;
class BTextView;

// Component codes; what each component is, the table in Components.h says.
inline constexpr char PACKAGE_BINARY = 1;
inline constexpr char PACKAGE_SOURCE = 2;
inline constexpr char PACKAGE_DOCUMENTATION = 3;
// Every component code, in the order the program shows them.
inline constexpr char PACKAGE_COMPONENTS[] = {PACKAGE_BINARY, PACKAGE_SOURCE,
                                              PACKAGE_DOCUMENTATION};

// Sizes of the record's texts, terminator included.
inline constexpr size_t PACKAGE_TEXT_LENGTH = 256;
inline constexpr size_t PACKAGE_PATH_LENGTH = 2048;
// How much of a description file is read: what lies beyond counts as the
// end of the file, so a huge or sparse file cannot hold up a scan.
inline constexpr off_t PACKAGE_INFO_LIMIT = 1 << 20;

// The state word of a component, first match wins: "installed" (the
// registry's install marker), "present" (the archive is downloaded),
// "available" (the description file gives its URL), else "". The package
// list and the package window show the same words.
const char* PackageStateText(uint8 installed, uint8 present, uint8 hasURL);
// The display text of a licence value 1 to 9, or null for any other value.
const char* PackageLicenseText(uint8 license);

struct ComponentInfo;

// One component's fields of a record (Package::Component).
struct PackageComponent
{
    // What the component is (Components.h).
    const ComponentInfo& info;
    char* url;
    uint8& hasURL;
    uint8& present;
    uint8& installed;
    uint8& canRevert;

    // The component's state word (PackageStateText).
    const char* StateText() const;
};

class Package
{
public:
    // Names longer than 255 characters are cut to 255. The record's log
    // lines go to the sink, standard output unless one is given.
    Package(const char* category, const char* subCategory, const char* app, const char* version,
            LogSink log = {});
    ~Package();
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    // Probes the registry and the package directory and reads the
    // description file; 0 when that file was read.
    status_t Init();
    // Init for a scan of the tree: the package directory is the one given,
    // already open, and the registry and archive folders are read from
    // the listings the application's versions share (AppFolders). The
    // record keeps no handle on its manifest, which is only checked: a
    // scan's record goes once its row has what it shows.
    status_t Init(std::unique_ptr<BDirectory> versionDirectory, AppFolders& folders);
    // Fills the view with the notes file.
    status_t ReadNotes(BTextView* view);

    status_t Install(char component);
    status_t UnInstall(char component);
    status_t ReadManifest(char component);
    status_t ReadPreinstall();
    status_t ReadPostinstall();
    status_t ReadIncompatible();
    status_t ReadPrerequisites();

    // The description file, from infoFile's current position.
    status_t ReadInfo();
    status_t ReadInfo_1_0();

    // Looks for the downloaded archives of the components that have a URL;
    // with folders, in the listings of the application's archive folders.
    status_t FindFiles(AppFolders* folders = nullptr);

    // The fields of a component by its code, PACKAGE_BINARY to
    // PACKAGE_DOCUMENTATION; any other code gives the documentation.
    PackageComponent Component(char component);

    char category[PACKAGE_TEXT_LENGTH];
    char subCategory[PACKAGE_TEXT_LENGTH];
    char app[PACKAGE_TEXT_LENGTH];
    char version[PACKAGE_TEXT_LENGTH];
    char packagePath[PACKAGE_PATH_LENGTH];
    char registryPath[PACKAGE_PATH_LENGTH];
    // 1 installs into the system area, 2 into the user area.
    uint8 systemPackage;

    char authorName[PACKAGE_TEXT_LENGTH];
    char authorEmail[PACKAGE_TEXT_LENGTH];
    char authorURL[PACKAGE_TEXT_LENGTH];
    char porterName[PACKAGE_TEXT_LENGTH];
    char porterEmail[PACKAGE_TEXT_LENGTH];
    char porterURL[PACKAGE_TEXT_LENGTH];
    char maintainerName[PACKAGE_TEXT_LENGTH];
    char maintainerEmail[PACKAGE_TEXT_LENGTH];
    char maintainerURL[PACKAGE_TEXT_LENGTH];
    char packageCategory[PACKAGE_TEXT_LENGTH];
    char packageSubcategory[PACKAGE_TEXT_LENGTH];
    char packageName[PACKAGE_TEXT_LENGTH];
    char packageVersion[PACKAGE_TEXT_LENGTH];
    char packageDisplayName[PACKAGE_TEXT_LENGTH];

    // 0 while no line set them.
    uint8 packageType;
    uint8 packageRevert;
    uint8 packageLicense;
    uint8 packageRestart;

    char x86BinURL[PACKAGE_TEXT_LENGTH];
    char x86SrcURL[PACKAGE_TEXT_LENGTH];
    char x86DocURL[PACKAGE_TEXT_LENGTH];

    uint8 hasX86BinURL;
    uint8 hasX86SrcURL;
    uint8 hasX86DocURL;

    uint8 binPresent;
    uint8 srcPresent;
    uint8 docPresent;

    uint8 binInstalled;
    uint8 srcInstalled;
    uint8 docInstalled;

    uint8 hasNotes;
    uint8 hasPreinstall;
    uint8 hasPostinstall;
    uint8 hasPreremove;
    uint8 hasPostremove;
    uint8 hasPreupgrade;
    uint8 hasPostupgrade;
    uint8 hasIncompatible;
    uint8 hasPrerequisites;
    uint8 hasInstalltext;
    uint8 hasRemovetext;

    uint8 binCanRevert;
    uint8 srcCanRevert;
    uint8 docCanRevert;

    std::unique_ptr<BDirectory> packageDirectory;
    std::unique_ptr<BDirectory> manifestDirectory;
    std::unique_ptr<BFile> infoFile;

private:
    LogSink log;

    // Both Inits: folders only for the scan's.
    status_t InitRecord(AppFolders* folders);
    void ReadRegistry(AppFolders* folders);
    void ClearFlags();
    void ReportInfoLimit(const char* reader, off_t start);
    // ReadInfo_1_0's lines read in the read-ahead buffer, and what a line
    // sets; next is where the search for a line's key starts.
    void ReadBufferedInfo(size_t& next);
    void StoreInfo(std::string_view key, std::string_view value, size_t& next);
    status_t ReadScript(const char* name, const char* operation);
};
