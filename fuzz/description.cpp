// The description file reader, through Package::Init as the package list
// scan calls it: the input is the info file of one package version on a
// scratch boot volume.
#include <cstring>
#include <string>

#include <stdlib.h>

#include <File.h>
#include <VornDefs.h>

#include "FuzzSupport.h"
#include "Package.h"
#include "utilfuncs.h"

using fuzz::Check;

namespace {

std::string infoPath;

// What a reading leaves in the record, for comparing two readings.
struct Snapshot
{
    std::string texts;
    std::string numbers;
};

Snapshot Take(const Package& package)
{
    Snapshot snapshot;
    for (const char* text :
         {package.authorName, package.authorEmail, package.authorURL, package.porterName,
          package.porterEmail, package.porterURL, package.maintainerName, package.maintainerEmail,
          package.maintainerURL, package.packageCategory, package.packageSubcategory,
          package.packageName, package.packageVersion, package.packageDisplayName,
          package.x86BinURL, package.x86SrcURL, package.x86DocURL}) {
        // Every text stays terminated inside its field.
        Check(strnlen(text, PACKAGE_TEXT_LENGTH) < PACKAGE_TEXT_LENGTH, "text field unterminated");
        snapshot.texts += text;
        snapshot.texts += '\0';
    }
    for (uint8 number :
         {package.packageType, package.packageRevert, package.packageLicense,
          package.packageRestart, package.hasX86BinURL, package.hasX86SrcURL, package.hasX86DocURL,
          package.binPresent, package.srcPresent, package.docPresent})
        snapshot.numbers += char(number);
    return snapshot;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::QuietLog();
    const std::string& root = fuzz::ScratchDirectory();
    setenv("VORN_BOOT_VOLUME", root.c_str(), 1);
    fuzz::MakeDirectories(root + "/vorn/packages/net/web/tool/1.2/manifest");
    // An archive the URL values may name.
    fuzz::MakeDirectories(root + "/vorn/distfiles/net/web/tool");
    fuzz::WriteWholeFile(root + "/vorn/distfiles/net/web/tool/tool.zip", nullptr, 0);
    infoPath = root + "/vorn/packages/net/web/tool/1.2/info";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteWholeFile(infoPath, data, size);

    // The reader alone first, on a record fresh from its constructor.
    Package package("net", "web", "tool", "1.2");
    Check(package.infoFile->SetTo(infoPath.c_str(), B_READ_ONLY) == B_OK, "cannot open info");
    status_t status = package.ReadInfo();
    Check(status == B_OK || status == VORN_ERROR, "Init gave a status other than 0 or VORN_ERROR");
    Snapshot first = Take(package);

    Check(package.packageType <= 2, "packageType out of range");
    Check(package.packageRevert <= 2, "packageRevert out of range");
    Check(package.packageLicense <= 9, "packageLicense out of range");
    Check(package.packageRestart <= 4, "packageRestart out of range");
    if (status == B_OK) {
        Check(package.packageRestart >= 1, "packageRestart unset after a reading");
    } else {
        // A refused format version reads no key line.
        Check(first.texts == std::string(17, '\0'), "fields filled although the version failed");
        Check(first.numbers == std::string(10, '\0'), "values set although the version failed");
    }
    // A URL field is only ever written together with its flag.
    Check(package.hasX86BinURL || !package.x86BinURL[0], "binary URL without its flag");
    Check(package.hasX86SrcURL || !package.x86SrcURL[0], "source URL without its flag");
    Check(package.hasX86DocURL || !package.x86DocURL[0], "documentation URL without its flag");

    // Init, which probes the disk and reads the file again, gives the same
    // record; the one archive it can find is there when the URL names it.
    status_t again = package.Init();
    Check(again == status, "Init gave another status than the reader");
    Snapshot second = Take(package);
    Check(first.texts == second.texts, "Init gave other texts than the reader");
    Check(first.numbers.substr(0, 7) == second.numbers.substr(0, 7),
          "Init gave other values than the reader");
    char name[PACKAGE_TEXT_LENGTH];
    url2file(package.x86BinURL, name, sizeof name);
    Check(package.binPresent == (package.hasX86BinURL && strcmp(name, "tool.zip") == 0),
          "binary archive found wrongly");
    return 0;
}
