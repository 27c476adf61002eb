// Times the scan of a generated package tree (categories x sub-categories x
// applications x versions) into the package list, the wipe, a sort and the
// kit's work on 100,000 rows. Usage: bench_package_scan [VERSIONS] (default
// 10000, made as 10 x 10 x VERSIONS/1000 x 10).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLVColumn.h>
#include <CLVContainerView.h>
#include <CLVEasyItem.h>

#include "PackageList.h"

namespace {

// Reads the steady clock, so setting the system time during a run does not distort the result.
double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Creates or empties the file and writes the whole text. A failed open or a short write ends the
// program with status 1, so a round is not timed on a half-made tree. The parent directory has to
// exist.
void WriteFile(const std::string& path, const std::string& text)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, text.data(), text.size()) != ssize_t(text.size())) {
        perror(path.c_str());
        exit(1);
    }
    close(fd);
}

// Makes each parent in turn, then the path itself: "/tmp/a/b" tries "/", "/tmp", "/tmp/a" and
// "/tmp/a/b". Results are ignored because most parents exist already from earlier versions.
void MakeDirectories(const std::string& path)
{
    for (size_t at = 1; at != std::string::npos; at = path.find('/', at + 1))
        mkdir(path.substr(0, at).c_str(), 0755);
    mkdir(path.c_str(), 0755);
}

// The log goes to /dev/null while the work runs; the results go to stderr.
struct QuietStdout
{
    QuietStdout()
    {
        // Text still buffered belongs to the real stdout and has to leave before descriptor 1 is
        // switched.
        fflush(stdout);
        saved = dup(1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout()
    {
        // Flushing first sends the buffered log to /dev/null; after the dup2 it would appear on
        // the restored stdout.
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
    int saved;
};

} // namespace

int main(int argc, char** argv)
{
    int versions = argc > 1 ? atoi(argv[1]) : 10000;
    // One application per sub-category makes 10 x 10 x 10 = 1000 versions, so 2500 gives 2
    // applications and 2000 versions. Anything below 1000, or text that atoi reads as 0, still
    // gives 1000.
    int apps = versions / 1000 > 0 ? versions / 1000 : 1;
    char pattern[] = "/tmp/vorn-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    std::string volume = pattern;
    setenv("VORN_BOOT_VOLUME", volume.c_str(), 1);

    auto start = std::chrono::steady_clock::now();
    int made = 0;
    for (int c = 0; c < 10; c++)
        for (int s = 0; s < 10; s++)
            for (int a = 0; a < apps; a++)
                for (int v = 0; v < 10; v++, made++) {
                    // The second number is v itself, so the ten names differ: 0.0, 0.1, 0.2, 1.3
                    // and so on to 3.9.
                    std::string dir = volume + "/vorn/packages/cat" + std::to_string(c) + "/sub" +
                                      std::to_string(s) + "/app" + std::to_string(a) + "/" +
                                      std::to_string(v / 3) + "." + std::to_string(v);
                    // Making the manifest directory also makes the version directory that the info
                    // file needs.
                    MakeDirectories(dir + "/manifest");
                    WriteFile(dir + "/info", "PARSER_VERSION = 1.0\nPACKAGE_DISPLAY_NAME = App " +
                                                 std::to_string(a) +
                                                 "\nPACKAGE_LICENSE = OPEN\n"
                                                 "X86_BIN_URL = ftp://host/pub/app.zip\n");
                }
    fprintf(stderr, "generated %d versions in %.2f s\n", made, Seconds(start));

    CLVContainerView* container = nullptr;
    PackageList* list;
    {
        QuietStdout quiet;
        list = new PackageList(BRect(0, 25, 606, 484), &container);
        uint32 flags[] = {0x10A, 0x24E, 0x00B, 0x001, 0x001, 0x001, 0x001};
        for (uint32 flag : flags)
            list->AddColumn(new CLVColumn(nullptr, flag == 0x00B ? 160 : 100, flag, 20));
    }
    // Each round scans the same tree into an emptied list, so the rounds can be compared.
    for (int round = 0; round < 3; round++) {
        int status;
        double scan, sort, wipe;
        {
            QuietStdout quiet;
            auto t = std::chrono::steady_clock::now();
            status = list->Init();
            scan = Seconds(t);
            t = std::chrono::steady_clock::now();
            list->SetSortKey(2);
            list->SortItems();
            list->SetSortKey(-1);
            sort = Seconds(t);
            t = std::chrono::steady_clock::now();
            // Rows go from the end, so a category is reached only after the rows below it.
            // Removing a row does not free it, hence the delete.
            while (CLVListItem* last = list->FullListLastItem()) {
                list->RemoveItem(last);
                delete last;
            }
            wipe = Seconds(t);
        }
        fprintf(stderr, "round %d: scan %.3f s (status %d), sort by version %.3f s, wipe %.3f s\n",
                round + 1, scan, status, sort, wipe);
    }

    // The kit alone: 100,000 rows appended, every category opened, the last
    // removed one by one.
    {
        QuietStdout quiet;
        auto t = std::chrono::steady_clock::now();
        for (int i = 0; i < 100000; i++) {
            // Every hundredth row is a closed category at level 0 and the 99 after it are its
            // children at level 1, which makes 1000 categories.
            auto* row = new CLVEasyItem(i % 100 == 0 ? 0 : 1, i % 100 == 0, false, 20);
            row->SetColumnContent(2, "row");
            list->AddItem(row);
        }
        double add = Seconds(t);
        t = std::chrono::steady_clock::now();
        // The full list also counts rows hidden in closed categories, so opening one does not
        // shift the multiples of 100.
        for (int32 i = 0; i < list->FullListCountItems(); i += 100)
            list->Expand(list->FullListItemAt(i));
        double expand = Seconds(t);
        t = std::chrono::steady_clock::now();
        while (CLVListItem* last = list->FullListLastItem()) {
            list->RemoveItem(last);
            delete last;
        }
        double remove = Seconds(t);
        fflush(stdout);
        fprintf(stderr,
                "kit: 100000 rows added %.3f s, 1000 categories opened %.3f s, "
                "removed %.3f s\n",
                add, expand, remove);
    }
    {
        QuietStdout quiet;
        delete container;
    }
    std::string remove = "rm -rf '" + volume + "'";
    // The exit status reports only whether the tree was removed; a scan's status is just printed.
    return system(remove.c_str()) == 0 ? 0 : 1;
}
