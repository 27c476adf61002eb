// The synthetic package trees of the benchmarks. Everything is derived from
// the position of a version in the tree, so a tree of a given shape is the
// same on every run and every machine.
#include "TreeGenerator.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bench {

namespace {

// Bump when the generated layout changes, so cached trees are rebuilt.
constexpr int kGeneratorVersion = 1;

// GenerateTree indexes this table and the next one modulo a literal 10, so both have to keep ten
// entries.
const char* const kCategories[] = {"audio",  "development", "games",  "graphics",  "internet",
                                   "office", "science",     "system", "utilities", "video"};
const char* const kSubCategories[] = {"players", "editors", "tools",      "libraries", "servers",
                                      "viewers", "clients", "converters", "drivers",   "misc"};
// AppName uses these as the digits of a base 16 number, so there have to be sixteen, each starting
// with a lower-case letter.
const char* const kSyllables[] = {"ta",  "ko", "ri", "mu", "sel", "van", "dor", "qui",
                                  "lex", "bo", "ny", "ga", "fen", "tor", "pi",  "zu"};
// Five names, taken by v % 5; from the sixth version on GenerateTree puts a number in front to
// keep them distinct.
const char* const kVersions[] = {"0.9", "1.0", "1.0.1", "1.1b2", "2.0.1a3"};
// Repeated entries act as weights: OPEN stands twice among ten, and NONE three times among the six
// restart values below.
const char* const kLicenses[] = {"PUBLIC", "FREE",      "OPEN",       "POSTCARD", "SHARE",
                                 "OPEN",   "COMMUNITY", "COMMERCIAL", "OTHER",    "MIXED"};
const char* const kRestarts[] = {"NONE", "NONE", "NONE", "SHELL", "NETWORK", "SYSTEM"};

// Contact details for the role lines of a description. The url may be "none".
struct Person
{
    const char* name;
    const char* email;
    const char* url;
};

const Person kPeople[] = {
    {"Mara Lindqvist", "mara@example.org", "http://www.example.org/~mara/"},
    {"Tomas Okafor", "tokafor@example.com", "http://tomas.example.com/"},
    {"Ines Varga", "ines.varga@example.net", "http://www.example.net/ines/"},
    {"Kenji Arlott", "kenji@example.org", "http://www.example.org/kenji/"},
    {"Ruth Falk", "rfalk@example.com", "none"},
    {"Olek Brandt", "olek@example.net", "http://olek.example.net/"},
};

// The order matters, since GenerateTree picks by position: the first four are the install and
// remove scripts, and entries 8 and 9 are the two texts. The notes file is absent because every
// version gets one.
const char* const kOptionalFiles[] = {"preinstall",  "postinstall", "preremove",    "postremove",
                                      "preupgrade",  "postupgrade", "incompatible", "prerequisites",
                                      "installtext", "removetext"};

// Prints the current errno, so it has to follow the failed call directly, then ends the program.
// Callers need no error path of their own.
[[noreturn]] void Fail(const std::string& what)
{
    fprintf(stderr, "bench: %s: %s\n", what.c_str(), strerror(errno));
    exit(1);
}

// A directory that exists already is fine, because many paths share their parents; any other error
// ends the program.
void MakeDirectory(const std::string& path)
{
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        Fail("mkdir " + path);
}

void MakeDirectories(const std::string& path)
{
    // The search starts after the first character, so a leading slash does not yield an empty
    // path: "/a/b" makes "/a" and then "/a/b".
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        MakeDirectory(path.substr(0, at));
    MakeDirectory(path);
}

void WriteFile(const std::string& path, const std::string& text)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        Fail("create " + path);
    if (write(fd, text.data(), text.size()) != ssize_t(text.size()))
        Fail("write " + path);
    close(fd);
}

// A pronounceable application name, different for every index.
std::string AppName(int index)
{
    std::string name;
    // Writes the index in base 16, lowest digit first: 1 gives "Ko", and 16 gives digits 0 and 1,
    // so "Tako". The loop runs at least once, so index 0 still gets a name, "Ta".
    int n = index;
    do {
        name += kSyllables[n % 16];
        n /= 16;
    } while (n > 0);
    name[0] = char(name[0] - 'a' + 'A');
    return name;
}

// Builds the info text from its arguments alone, so equal arguments give equal bytes. base has to
// be the same name GenerateTree uses for the downloaded archives, or the URLs would not lead to
// those files.
std::string Description(const std::string& category, const std::string& subCategory,
                        const std::string& app, const std::string& display,
                        const std::string& version, int seed, bool hasSource, bool hasDocs,
                        const std::string& base)
{
    std::string info =
        "# Vorn package description of " + display + " " + version + "\nPARSER_VERSION = 1.0\n\n";
    const char* roles[] = {"AUTHOR", "PORTER", "MAINTAINER"};
    for (int i = 0; i < 3; i++) {
        // Steps of two around six people give the three roles three different ones: seed 1 takes
        // entries 1, 3 and 5.
        const Person& who = kPeople[(seed + i * 2) % 6];
        info += std::string(roles[i]) + "_NAME = " + who.name + "\n";
        info += std::string(roles[i]) + "_EMAIL = " + who.email + "\n";
        info += std::string(roles[i]) + "_URL = " + who.url + "\n";
    }
    // MULTI marks a version with sources or documentation besides its binary. One seed in four,
    // such as 3 or 7, refuses to revert.
    info += "\nPACKAGE_CATEGORY = " + category + "\nPACKAGE_SUBCATEGORY = " + subCategory +
            "\nPACKAGE_NAME = " + app + "\nPACKAGE_VERSION = " + version +
            "\nPACKAGE_DISPLAY_NAME = " + display +
            "\nPACKAGE_TYPE = " + (hasSource || hasDocs ? "MULTI" : "SINGLE") +
            "\nPACKAGE_REVERT = " + (seed % 4 == 3 ? "NO" : "YES") +
            "\nPACKAGE_LICENSE = " + kLicenses[seed % 10] +
            "\nPACKAGE_RESTART = " + kRestarts[seed % 6] + "\n\n";
    // The floor scan takes the part after the last slash as the archive's file name, so for base
    // "tako-1.0" it looks for "tako-1.0-x86.zip".
    std::string mirror =
        "ftp://ftp.example.org/pub/vorn/" + category + "/" + subCategory + "/" + app + "/" + base;
    info += "X86_BIN_URL = " + mirror + "-x86.zip\nPPC_BIN_URL = none\n";
    // The floor scan reads "none" as no URL and makes no probe for that archive.
    info += "X86_SRC_URL = " + (hasSource ? mirror + "-src.zip" : std::string("none")) +
            "\nPPC_SRC_URL = none\n";
    info += "X86_DOC_URL = " + (hasDocs ? mirror + "-doc.zip" : std::string("none")) +
            "\nPPC_DOC_URL = none\n";
    return info;
}

} // namespace

// Fits the number of applications to the wanted versions, rounding down but never below one, so
// the tree can be smaller or larger than asked. With 10 categories and 5 versions per application,
// 10000 gives 10 x 10 x 5 = 500 and therefore 20 applications.
TreeShape ShapeFor(int versions)
{
    TreeShape shape;
    shape.subCategories = versions <= 1000 ? 5 : 10;
    int perApp = shape.categories * shape.subCategories * shape.versionsPerApp;
    shape.appsPerSubCategory = versions / perApp > 0 ? versions / perApp : 1;
    return shape;
}

// Writes the tree below root and returns what it made. It adds to whatever is there and clears
// nothing, so CachedTree removes an unfinished tree first.
TreeCounts GenerateTree(const std::string& root, const TreeShape& shape)
{
    TreeCounts counts;
    const std::string vorn = root + "/vorn";
    // CVS directories are put on the levels above the versions as entries that a scan has to read
    // and pass over.
    MakeDirectories(vorn + "/packages/CVS");
    MakeDirectories(vorn + "/scripts/CVS");
    MakeDirectories(vorn + "/servers/CVS");
    MakeDirectories(vorn + "/config");
    // The tools the start-up check only opens.
    MakeDirectories(root + "/beos/apps");
    MakeDirectories(root + "/beos/bin");
    WriteFile(root + "/beos/apps/Terminal", "#!/bin/sh\n");
    for (const char* tool : {"cvs", "ssh", "wget", "zip", "unzip", "perl"})
        WriteFile(root + "/beos/bin/" + tool, "#!/bin/sh\n");
    MakeDirectories(root + "/home/config");

    // Runs on through the whole tree instead of restarting in each sub-category, so names and
    // seeds vary between them.
    int appIndex = 0;
    for (int c = 0; c < shape.categories; c++) {
        // Past the tenth category the names repeat with a number: c = 12 gives "games1".
        std::string category = kCategories[c % 10];
        if (c >= 10)
            category += std::to_string(c / 10);
        std::string categoryPath = vorn + "/packages/" + category;
        MakeDirectories(categoryPath + "/CVS");
        for (int s = 0; s < shape.subCategories; s++) {
            std::string subCategory = kSubCategories[s % 10];
            if (s >= 10)
                subCategory += std::to_string(s / 10);
            std::string subPath = categoryPath + "/" + subCategory;
            MakeDirectories(subPath + "/CVS");
            for (int a = 0; a < shape.appsPerSubCategory; a++, appIndex++) {
                std::string app = AppName(appIndex);
                // Every third application shows a name that differs from its directory name.
                std::string display = appIndex % 3 == 0 ? app + " Studio" : app;
                std::string relative = category + "/" + subCategory + "/" + app;
                std::string appPath = vorn + "/packages/" + relative;
                MakeDirectories(appPath + "/CVS");
                for (int v = 0; v < shape.versionsPerApp; v++) {
                    // The seed decides what the description says, while n, the running number of
                    // the version, decides which files lie on disk. The factor 7 makes
                    // neighbouring applications start at different remainders.
                    int seed = appIndex * 7 + v;
                    long n = counts.versions++;
                    std::string version = kVersions[v % 5];
                    if (v >= 5)
                        version = std::to_string(v / 5 + 2) + "." + version;
                    // Of ten seeds in a row five have sources and four have documentation; those
                    // ending in 0 or 6 have both.
                    bool hasSource = seed % 2 == 0;
                    bool hasDocs = seed % 5 < 2;
                    std::string base = app + "-" + version;
                    // Only archive names are lower case; the directories keep the capital letter
                    // of the application.
                    for (char& ch : base)
                        ch = char(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);

                    std::string versionPath = appPath + "/" + version;
                    // One level is enough here, since the application's directory was made
                    // together with its CVS directory.
                    MakeDirectory(versionPath);
                    MakeDirectory(versionPath + "/manifest");
                    std::string info = Description(category, subCategory, app, display, version,
                                                   seed, hasSource, hasDocs, base);
                    counts.infoBytes += long(info.size());
                    WriteFile(versionPath + "/info", info);
                    WriteFile(versionPath + "/notes",
                              display + " " + version + "\n\nA build of " + display +
                                  " for the Vorn package tree.\nSee the documentation for what "
                                  "changed in this release.\n");
                    // Install scripts for one version in ten, all optional files
                    // for one in fifty.
                    int optional = n % 50 == 7 ? 10 : n % 10 == 3 ? 4 : n % 20 == 5 ? 2 : 0;
                    // The last digit of n keeps the cases apart: 57 gets all ten files, 13 the
                    // first four, 25 the two texts, and 20 none.
                    for (int i = 0; i < optional; i++) {
                        // With two files the index starts at 8, which selects installtext and
                        // removetext.
                        const char* name =
                            optional == 2 ? kOptionalFiles[8 + i] : kOptionalFiles[i];
                        WriteFile(versionPath + "/" + name,
                                  std::string("#!/bin/sh\necho '") + app + ": " + name + "'\n");
                        counts.optionalFiles++;
                    }

                    if (n % 5 == 0) {
                        // Installed: the binary always, with its revert archive
                        // one time in two; the sources when there are any; a
                        // documentation directory left without its marker.
                        counts.registered++;
                        std::string registry = vorn + "/registry/" + relative + "/" + version;
                        // Nothing else makes the registry path, so all its parents are made here.
                        // SRC and DOC below then need only a single mkdir.
                        MakeDirectories(registry + "/BIN");
                        // The marker is empty because its presence is what the scan tests.
                        WriteFile(registry + "/BIN/install", "");
                        if (n % 10 == 0)
                            WriteFile(registry + "/BIN/revert.zip", "PK\5\6");
                        if (hasSource) {
                            MakeDirectory(registry + "/SRC");
                            WriteFile(registry + "/SRC/install", "");
                        }
                        // The scan finds this directory, misses the install marker and goes on
                        // without looking for a revert archive.
                        if (hasDocs)
                            MakeDirectory(registry + "/DOC");
                    } else if (n % 5 == 1) {
                        // Downloaded, not installed.
                        counts.downloaded++;
                        // The versions of an application share this directory; the version in base
                        // keeps their archives apart.
                        std::string dist = vorn + "/distfiles/" + relative;
                        MakeDirectories(dist);
                        WriteFile(dist + "/" + base + "-x86.zip", "PK\5\6");
                        // Documentation archives are not written, so a version that names one
                        // makes the scan probe for a missing file.
                        if (hasSource) {
                            std::string sources = vorn + "/sourcefiles/" + relative;
                            MakeDirectories(sources);
                            WriteFile(sources + "/" + base + "-src.zip", "PK\5\6");
                        }
                    }
                }
            }
        }
    }
    return counts;
}

namespace {

// Called by nftw for each entry; a result other than 0 stops the walk and becomes its result.
int RemoveOne(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path) == 0 ? 0 : -1;
}

} // namespace

// True when nothing is there to remove or everything was removed. lstat looks at the path itself,
// so a dangling link counts as present.
bool RemoveTree(const std::string& path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return true;
    // FTW_DEPTH hands over a directory after its contents, as remove needs it empty. FTW_PHYS
    // keeps the walk from following links out of the tree. At most 64 descriptors are held open.
    return nftw(path.c_str(), RemoveOne, 64, FTW_DEPTH | FTW_PHYS) == 0;
}

// Returns the root of a finished tree of this shape and generates it only if needed. Both pointers
// may be null; a tree found in the cache gives false and 0 seconds. Errors end the program.
std::string CachedTree(const TreeShape& shape, bool* generated, double* seconds)
{
    std::string cache;
    // A variable that is set but empty counts as unset and the next choice is tried.
    if (const char* own = getenv("VORN_BENCH_CACHE"); own && own[0])
        cache = own;
    else if (const char* xdg = getenv("XDG_CACHE_HOME"); xdg && xdg[0])
        cache = std::string(xdg) + "/vorn-bench";
    else
        cache = "/tmp/vorn-bench-cache";
    MakeDirectories(cache);

    // The name holds the generator version and all four numbers of the shape, for example
    // "tree-v1-10x10x20x5", so different trees do not share a directory.
    std::string name =
        "tree-v" + std::to_string(kGeneratorVersion) + "-" + std::to_string(shape.categories) +
        "x" + std::to_string(shape.subCategories) + "x" + std::to_string(shape.appsPerSubCategory) +
        "x" + std::to_string(shape.versionsPerApp);
    std::string root = cache + "/" + name;
    // The marker lies beside the tree, so the scan being measured does not meet it.
    std::string marker = cache + "/" + name + ".complete";
    if (generated)
        *generated = false;
    if (seconds)
        *seconds = 0;
    struct stat info;
    // A marker whose tree is gone does not count.
    if (stat(marker.c_str(), &info) == 0 && stat(root.c_str(), &info) == 0)
        return root;

    // An interrupted generation leaves no marker: start again.
    if (!RemoveTree(root))
        Fail("remove " + root);
    auto start = std::chrono::steady_clock::now();
    GenerateTree(root, shape);
    // Flushes the tree to disk before the marker is written, and the reported time includes this.
    sync();
    if (seconds)
        *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Written last, because its presence says the generation ran to the end.
    WriteFile(marker, "");
    if (generated)
        *generated = true;
    return root;
}

} // namespace bench
