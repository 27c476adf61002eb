// The benchmark of the package list's work on generated trees of 1,000,
// 10,000 and 100,000 versions, each figure beside its floor:
//   - the floor: the least work with plain system calls that learns what
//     the scan learns from the disk (FloorScan.h), on one thread and on as
//     many as each threaded row of the scan; beside it the blind floor,
//     the probes of the scan's first design (BlindFloor.h);
//   - the scan: PackageList::Init into the main window's list, the log
//     going to a file, in a fresh process as at start-up;
//   - start-up: the real program on the headless screen, from its start to
//     the first `windows` answer of the remote control that shows the main
//     window and then an `idle` answer: every looper at rest;
//   - the rebuild: the main window's 'arpl' (wipe and rescan), from the post
//     to every looper idle again;
//   - peak memory per row: the rise of the peak resident size over the scan,
//     divided by the rows, at start-up and after ten rebuilds in a row;
//   - the fixed start: the program on an empty tree, to its window shown;
//   - the scan, start-up and rebuild again with the scan on worker threads,
//     as many as the program takes by default and two (a two-core
//     machine's share); every other figure is of the sequential scan
//     (VORN_SCAN_THREADS=1);
//   - at 100,000 versions, from the first row of the collapsed tree: the
//     first type-ahead key after the scan, a key that finds the last
//     application (its branch opened, the row selected and scrolled to)
//     and one that finds nothing (every row looked at, the bell);
//   - at 100,000 versions, 24 clicks on the Name header (the sort, the
//     shown list, the update), collapsed and with every row shown;
//   - at 100,000 rows, with every row shown: a redraw of the whole list and
//     a scroll by a page (a click in the bar's track);
//   each interaction given as a person gives it, through the screen and
//   the remote control's commands (`key`, `click`) to the window's queue,
//   and timed to every looper at rest with the window's update presented,
//   which `idle` must then confirm; `bench_all interactions` gives the same
//   figures alone on a larger tree, the log to a file and to /dev/null;
//   - the text view's layout of 10 KB notes of tabs, of one word, of
//     combining marks and of prose.
// Figures are medians of several runs on a warm page cache. A figure one of
// whose runs did not come to rest (the remote control's `idle` false, a
// rebuild that did not end) is given as FAILED.
//
//   bench_all [--runs N] [--sizes A,B,...]  the whole table (N runs at
//                                           100,000 versions, 2N at 10,000,
//                                           3N at 1,000; N is 5)
//   bench_all floor ROOT [THREADS]          one floor scan of a volume
//   bench_all blind-floor ROOT              one blind floor scan
//   bench_all scan ROOT LOG                 one scan of a volume, log to LOG
//   bench_all tree VERSIONS                 the cached volume's path (0: the
//                                           volume without packages)
//   bench_all clicks ROOT LOG N [shown]     N clicks on the Name header
//                                           alone, after a scan and a
//                                           rebuild, collapsed or with every
//                                           row shown, for a profiler
//   bench_all interactions VERSIONS [RUNS [CLICKS]]
//                                           the interactions alone on the
//                                           cached tree of VERSIONS, in RUNS
//                                           (3) processes each with the log
//                                           to a file and to /dev/null, the
//                                           clicks in series of CLICKS (24)
//   bench_all first-key ROOT LOG            the first type-ahead key after
//                                           a scan and a rebuild, and the
//                                           same key again
//   bench_all listing [ENTRIES]             one directory of 10,000 and of
//                                           ENTRIES (100,000) names listed
//                                           by BDirectory, which sorts them,
//                                           beside plain readdir
//   bench_all layout [BYTES]                the text layout alone (10,240
//                                           bytes)
//   bench_all start RUNS [PROGRAM...]       each program's start on the tree
//                                           without packages, in turns
//   bench_all start-on VERSIONS THREADS RUNS [PROGRAM...]
//                                           the same on a tree of VERSIONS
//                                           with the scan on THREADS (0: the
//                                           default), the floor on as many
//                                           threads in each round
//   bench_all start-cold MOUNTPOINT RUNS    start-up on the default threads
//                                           and on one beside the floor on
//                                           as many, the tree cold: on a
//                                           loop device mounted again
//                                           before each run (bench/run-large
//                                           cold mounts it)
//   bench_all start-large VERSIONS RUNS     start-up on the default threads
//                                           beside the floor on as many, in
//                                           turns (at 1,000,000 versions
//                                           the tree is larger than the
//                                           page cache)
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <malloc.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <CLVColumn.h>
#include <CLVColumnLabelView.h>
#include <CLVContainerView.h>
#include <Directory.h>
#include <Display.h>
#include <Entry.h>
#include <Looper.h>
#include <Message.h>
#include <RemoteControl.h>
#include <ScrollBar.h>
#include <View.h>
#include <Window.h>

#include "BlindFloor.h"
#include "FloorScan.h"
#include "ManagerApp.h"
#include "ManagerWindow.h"
#include "PackageList.h"
#include "Program.h"
#include "TextLayout.h"
#include "TreeGenerator.h"
#include "TreeScan.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The median, or -1 when a run failed (its value is negative).
double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    if (std::any_of(values.begin(), values.end(), [](double value) { return value < 0; }))
        return -1;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The load average over the last minute, from /proc/loadavg; -1 unknown.
double LoadAverage()
{
    double load = -1;
    if (FILE* file = fopen("/proc/loadavg", "r")) {
        if (fscanf(file, "%lf", &load) != 1)
            load = -1;
        fclose(file);
    }
    return load;
}

// The highest load average at which a table's figures stand:
// $VORN_BENCH_MAX_LOAD, else 2. Above it other work takes the cores and
// the caches, and the figures say more about the machine than the program.
double MaxLoad()
{
    const char* text = getenv("VORN_BENCH_MAX_LOAD");
    return text && *text ? atof(text) : 2.0;
}

// What the machine's processors did from one moment on: their busy time
// (all processors, from /proc/stat), the time of this process and of the
// children it waited for, and the wall clock. The rest of the busy time is
// other work's, which the load average cannot tell apart from the
// benchmark's own threads.
struct CpuMark
{
    double busy = -1;
    double own = 0;
    Clock::time_point at = Clock::now();
};

CpuMark MarkCpu()
{
    CpuMark mark;
    if (FILE* file = fopen("/proc/stat", "r")) {
        unsigned long long user, nice, system, idle, iowait, irq, softirq, steal;
        if (fscanf(file, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &user, &nice, &system,
                   &idle, &iowait, &irq, &softirq, &steal) == 8)
            mark.busy =
                double(user + nice + system + irq + softirq + steal) / double(sysconf(_SC_CLK_TCK));
        fclose(file);
    }
    auto seconds = [](int who) {
        rusage usage{};
        getrusage(who, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    mark.own = seconds(RUSAGE_SELF) + seconds(RUSAGE_CHILDREN);
    return mark;
}

// The processors other work kept busy on average since the mark; -1
// unknown.
double OtherWork(const CpuMark& since)
{
    CpuMark now = MarkCpu();
    double wall = std::chrono::duration<double>(now.at - since.at).count();
    if (since.busy < 0 || now.busy < 0 || wall <= 0)
        return -1;
    return std::max(0.0, (now.busy - since.busy) - (now.own - since.own)) / wall;
}

// The line beside a table: the load average when it began and when it
// ended, the machine's cores, the processors other work took meanwhile,
// and whether the machine was busy. The load average counts the
// benchmark's own threads too (the scan runs on as many as there are
// cores, and a table right after another starts with its load): what
// decides is the other work.
void PrintLoad(double before, double after, const CpuMark& since)
{
    double others = OtherWork(since);
    printf("Load average %.2f at the start, %.2f at the end, %ld cores", before, after,
           sysconf(_SC_NPROCESSORS_ONLN));
    if (others >= 0)
        printf("; other work %.2f cores on average", others);
    if (others > MaxLoad() || others < 0)
        printf("\nBUSY MACHINE: other work above %.2f cores; these figures do not stand\n",
               MaxLoad());
    else
        printf("; quiet (at most %.2f)\n", MaxLoad());
}

std::string SelfPath()
{
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return "bench_all";
    path[length] = '\0';
    return path;
}

long ResidentKilobytes()
{
    FILE* statm = fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (statm) {
        if (fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The process's peak resident size. getrusage's maximum is not used: it
// lags behind the resident size, which it may read below.
long PeakKilobytes()
{
    FILE* status = fopen("/proc/self/status", "r");
    char line[256];
    long kilobytes = 0;
    while (status && fgets(line, sizeof line, status)) {
        if (sscanf(line, "VmHWM: %ld", &kilobytes) == 1)
            break;
    }
    if (status)
        fclose(status);
    return kilobytes;
}

// Standard output to a file, fully buffered as the program has it.
void LogTo(const char* path)
{
    static char buffer[1 << 16];
    fflush(stdout);
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        perror(path);
        exit(1);
    }
    dup2(fd, 1);
    close(fd);
    setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

// One interaction as a person gives it: the remote control's command,
// answered in this process, its input going through the screen to the
// window's queue as every key and click does; then the time until every
// looper is at rest, the window's update presented. -1 (FAILED) when the
// command is refused or `idle` does not then answer true.
double Interact(const std::vector<std::string>& command)
{
    display::Display& screen = display::Get();
    auto start = Clock::now();
    std::string answer = display::HandleRequest(screen, command);
    if (answer != "{\"ok\": true}") {
        fprintf(stderr, "bench: %s answered %s\n", command[0].c_str(), answer.c_str());
        return -1;
    }
    bool rested = vorn::WaitForLoopersIdle(60'000'000) == B_OK;
    double seconds = Since(start);
    std::string idle = display::HandleRequest(screen, {"idle", "0"});
    if (!rested || idle != "{\"idle\": true}") {
        fprintf(stderr, "bench: after %s: %s\n", command[0].c_str(), idle.c_str());
        return -1;
    }
    return seconds;
}

// The same for work done in the window under its lock (nothing a person
// does): the time from it to every looper at rest, -1 when not idle.
template <typename F> double InWindow(BWindow* window, F&& work)
{
    auto start = Clock::now();
    if (!window->Lock())
        return -1;
    work();
    window->Unlock();
    bool rested = vorn::WaitForLoopersIdle(60'000'000) == B_OK;
    double seconds = Since(start);
    if (!rested || display::HandleRequest(display::Get(), {"idle", "0"}) != "{\"idle\": true}")
        return -1;
    return seconds;
}

double TypeKey(BWindow* window, char c)
{
    std::string key = c == ' ' ? "Space" : std::string(1, c);
    return Interact({"key", std::to_string(window->ScreenId()), key});
}

// A click at a point of a view, in the window's coordinates.
double ClickAt(BWindow* window, BView* view, BPoint where)
{
    if (!window->Lock())
        return -1;
    BPoint at = view->ConvertToScreen(where) - window->Frame().LeftTop();
    window->Unlock();
    return Interact(
        {"click", std::to_string(window->ScreenId()), std::to_string(at.x), std::to_string(at.y)});
}

// Clicks on the Name header, the time of each to the update presented
// (-1 for one that did not come to rest). Every click turns the order
// round.
std::vector<double> SortClicks(BWindow* window, PackageList* list, int clicks)
{
    // The expander and the icon come before it.
    constexpr int32 kNameColumn = 2;
    BPoint middle;
    if (window->Lock()) {
        middle = BPoint(list->ColumnLeft(kNameColumn) + list->ColumnAt(kNameColumn)->Width() / 2,
                        list->ColumnHeader()->Bounds().Height() / 2);
        window->Unlock();
    }
    std::vector<double> times;
    for (int click = 0; click < clicks; click++)
        times.push_back(ClickAt(window, list->ColumnHeader(), middle));
    return times;
}

// The median of the first half of a series and of the second, and its
// highest value, so that a series that rises shows it.
void Series(const std::string& name, const std::vector<double>& times,
            std::map<std::string, double>& results)
{
    size_t half = times.size() / 2;
    results[name] = Median(times);
    results[name + "_early"] = Median(std::vector<double>(times.begin(), times.begin() + half));
    results[name + "_late"] = Median(std::vector<double>(times.begin() + half, times.end()));
    bool failed = std::any_of(times.begin(), times.end(), [](double t) { return t < 0; });
    results[name + "_max"] = failed ? -1 : *std::max_element(times.begin(), times.end());
}

// Type-ahead keys into the collapsed list: the first key after the scan,
// then the median of runs of the key that finds the last application and
// of one that finds nothing, each to the update presented.
void TypeAhead(BWindow* window, PackageList* list, int runs, std::map<std::string, double>& results)
{
    std::string name;
    int32 targetIndex = -1;
    // The first key since the list was filled, as a person's first key
    // after start-up: the first letter of the last application, from the
    // first row.
    InWindow(window, [&] {
        list->MakeFocus(true);
        CLVListItem* target = list->FullListLastItem();
        while (target && target->OutlineLevel() != 2)
            target = list->Superitem(target);
        if (target) {
            name = target->ColumnText(2);
            targetIndex = list->FullListIndexOf(target);
        }
        list->Select(0);
        list->ScrollToItem(0);
    });
    if (name.empty())
        return;
    results["type_first"] = TypeKey(window, name[0]);
    // Every row collapsed again, the first one selected and in sight.
    auto reset = [&] {
        InWindow(window, [&] {
            for (int32 i = 0; i < list->FullListCountItems(); i++)
                list->Collapse(list->FullListItemAt(i));
            list->Select(0);
            list->ScrollToItem(0);
        });
    };
    std::vector<double> finds, misses;
    for (int run = 0; run < runs; run++) {
        // The name is typed a key at a time; the figure is the key with
        // which the selection first lands on the application (its branch
        // opened, the row selected and scrolled to).
        Interact({"key", std::to_string(window->ScreenId()), "Escape"});
        reset();
        double found = -1;
        for (size_t i = 0; i < name.size(); i++) {
            double seconds = TypeKey(window, name[i]);
            int32 selected = -1;
            if (window->Lock()) {
                selected = list->FullListCurrentSelection();
                window->Unlock();
            }
            if (seconds < 0 || selected == targetIndex) {
                found = seconds;
                break;
            }
        }
        finds.push_back(found);
        results["type_found_row"] = targetIndex;
        Interact({"key", std::to_string(window->ScreenId()), "Escape"});
        reset();
        misses.push_back(TypeKey(window, '~'));
    }
    results["type_find"] = Median(finds);
    results["type_miss"] = Median(misses);
}

// Every row shown: every row that has rows beneath it opened.
void ExpandAll(PackageList* list)
{
    for (int32 i = 0; i < list->FullListCountItems(); i++) {
        CLVListItem* row = list->FullListItemAt(i);
        if (row->IsSuperItem())
            list->Expand(row);
    }
}

struct MainProgram
{
    ManagerApp* app;
    ManagerWindow* window;
    PackageList* list;
};

// The application and its main window with the package list, not yet shown
// and the list not yet filled.
MainProgram MainWindow()
{
    auto* app = new ManagerApp();
    app->InitPrefs();
    auto* window =
        new ManagerWindow(BRect(25, 50, 645, 568), "Vorn Package Manager", *app->prefs, {});
    app->managerWindow = window;
    PackageList* list = vorn::BuildPackageList(window);
    app->packageList = list;
    window->packageList = list;
    return {app, window, list};
}

// The main window's list filled, its looper running and the window shown,
// then rebuilt once: the rows are those of a rebuild, as in the table.
void ShowAndRebuild(const MainProgram& program)
{
    program.list->Init();
    fflush(stdout);
    ManagerApp* app = program.app;
    std::thread loop([app] { app->Run(); });
    loop.detach();
    program.window->Show();
    if (vorn::WaitForLoopersIdle(60'000'000) != B_OK)
        fprintf(stderr, "bench: the window did not come up\n");
    program.window->PostMessage('arpl');
    if (vorn::WaitForLoopersIdle(600'000'000) != B_OK)
        fprintf(stderr, "bench: the rebuild did not end\n");
}

// The program of a profiling entry point: the volume at root scanned into
// the main window, shown and rebuilt once, its log going to logPath.
MainProgram RebuiltProgram(const char* root, const char* logPath)
{
    UseOneMallocArena();
    setenv("VORN_BOOT_VOLUME", root, 1);
    LogTo(logPath);
    MainProgram program = MainWindow();
    ShowAndRebuild(program);
    return program;
}

// The interactions, from the collapsed list after a rebuild: type-ahead
// keys, clicks on the Name header collapsed and with every row shown, then
// a redraw of the whole list and a scroll by a page (a click in the bar's
// track) from the middle of the shown rows, each to the update presented.
void Interactions(BWindow* window, PackageList* list, int runs, int clicks,
                  std::map<std::string, double>& results)
{
    TypeAhead(window, list, runs, results);
    Series("sort_collapsed", SortClicks(window, list, clicks), results);
    if (window->Lock()) {
        results["sort_collapsed_rows"] = list->CountItems();
        window->Unlock();
    }
    InWindow(window, [&] { ExpandAll(list); });
    Series("sort_shown", SortClicks(window, list, clicks), results);
    BScrollBar* bar = list->Container()->ScrollBar(B_VERTICAL);
    float small = 0, page = 0;
    InWindow(window, [&] {
        results["shown_rows"] = list->CountItems();
        float low = 0, high = 0;
        bar->GetSteps(&small, &page);
        bar->GetRange(&low, &high);
        // From the middle, where finding the first row to draw is hardest.
        bar->SetValue((low + high) / 2);
    });
    std::vector<double> redraws, scrolls;
    for (int run = 0; run < runs; run++) {
        redraws.push_back(InWindow(window, [&] { list->Invalidate(); }));
        // Below the thumb a page down, above it a page up, in turns.
        BPoint at;
        if (window->Lock()) {
            BRect thumb = bar->ThumbRect();
            BRect track = bar->TrackRect();
            float x = (track.left + track.right) / 2;
            at = run % 2 ? BPoint(x, (track.top + thumb.top) / 2)
                         : BPoint(x, (thumb.bottom + track.bottom) / 2);
            window->Unlock();
        }
        scrolls.push_back(ClickAt(window, bar, at));
    }
    results["redraw"] = Median(redraws);
    results["scroll"] = Median(scrolls);
    results["page"] = page;
}

// A measuring child's figures as "key value" lines to resultFd; then the
// process ends without tearing the windows down: that is not measured, and
// the log of the teardown is not wanted. 1 when the figures could not be
// written.
int SendResults(const std::map<std::string, double>& results, int resultFd)
{
    fflush(stdout);
    std::string text;
    for (const auto& [key, value] : results)
        text += key + " " + std::to_string(value) + "\n";
    if (write(resultFd, text.data(), text.size()) != ssize_t(text.size()))
        return 1;
    _exit(0);
}

// One run in a fresh process: the scan, the memory, the rebuild, when asked
// ten more rebuilds and the drawing. Results go to resultFd as "key value"
// lines.
int Child(const char* root, const char* logPath, bool draw, int drawRuns, int rebuilds,
          int resultFd)
{
    UseOneMallocArena();
    setenv("VORN_BOOT_VOLUME", root, 1);
    LogTo(logPath);
    std::map<std::string, double> results;

    auto [app, window, list] = MainWindow();

    long before = ResidentKilobytes();
    size_t heapBefore = mallinfo2().uordblks;
    auto start = Clock::now();
    status_t status = list->Init();
    fflush(stdout);
    results["scan"] = Since(start);
    results["status"] = status;
    results["peak_kb"] = double(PeakKilobytes() - before);
    results["heap_kb"] = double(mallinfo2().uordblks - heapBefore) / 1024;
    results["arena_kb"] = double(mallinfo2().arena) / 1024;
    results["free_kb"] = double(mallinfo2().fordblks) / 1024;
    results["top_kb"] = double(mallinfo2().keepcost) / 1024;
    results["mmap_kb"] = double(mallinfo2().hblkhd) / 1024;
    results["rows"] = list->FullListCountItems();
    list->SetSelectionMessage(new BMessage('apls'));
    list->SetInvocationMessage(new BMessage('apli'));

    std::thread loop([running = app] { running->Run(); });
    loop.detach();
    window->Show();
    if (vorn::WaitForLoopersIdle(60'000'000) != B_OK)
        fprintf(stderr, "bench: the window did not come up\n");

    start = Clock::now();
    window->PostMessage('arpl');
    bool rested = vorn::WaitForLoopersIdle(600'000'000) == B_OK;
    if (!rested)
        fprintf(stderr, "bench: the rebuild did not end\n");
    results["rebuild"] = rested ? Since(start) : -1;
    results["rebuilt_rows"] = list->FullListCountItems();
    double peakBeforeRebuilds = double(PeakKilobytes() - before);
    for (int run = 0; run < rebuilds; run++) {
        window->PostMessage('arpl');
        if (vorn::WaitForLoopersIdle(600'000'000) != B_OK)
            fprintf(stderr, "bench: a rebuild did not end\n");
    }
    if (rebuilds > 0) {
        results["rebuilt_peak_kb"] = double(PeakKilobytes() - before);
        results["rebuilds_growth_kb"] = double(PeakKilobytes() - before) - peakBeforeRebuilds;
    }

    if (draw)
        Interactions(window, list, drawRuns, std::max(24, drawRuns), results);
    return SendResults(results, resultFd);
}

// This program run again as a child with args and, last, the descriptor of
// a pipe it writes its figures to ("key value" lines): what the child
// wrote, and its status from waitpid.
std::string RunSelf(const std::vector<std::string>& args, int* status = nullptr)
{
    int fds[2];
    if (pipe(fds) != 0) {
        perror("pipe");
        exit(1);
    }
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string self = SelfPath();
        std::vector<std::string> all = args;
        all.push_back(std::to_string(fds[1]));
        std::vector<char*> argv{self.data()};
        for (std::string& arg : all)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(self.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(got));
    close(fds[0]);
    int waited = 0;
    waitpid(pid, &waited, 0);
    if (status)
        *status = waited;
    return text;
}

std::map<std::string, double> RunChild(const std::string& root, const std::string& log, bool draw,
                                       int drawRuns, int rebuilds = 0)
{
    int status = 0;
    std::string text = RunSelf(
        {"child", root, log, draw ? "1" : "0", std::to_string(drawRuns), std::to_string(rebuilds)},
        &status);
    std::map<std::string, double> results;
    std::istringstream lines(text);
    std::string key;
    double value;
    while (lines >> key >> value)
        results[key] = value;
    if (results.empty()) {
        fprintf(stderr, "bench: a measuring run failed (status %d)\n", status);
        exit(1);
    }
    return results;
}

// The scan's threads of a measuring run: 1 the sequential scan, 0 the
// program's default.
std::vector<std::string> ScanThreads(int threads)
{
    if (threads == 0)
        return {};
    return {"VORN_SCAN_THREADS=" + std::to_string(threads)};
}

void UseScanThreads(int threads)
{
    if (threads == 0)
        unsetenv("VORN_SCAN_THREADS");
    else
        setenv("VORN_SCAN_THREADS", std::to_string(threads).c_str(), 1);
}

// A process's resident anonymous memory (the heap and the stacks, not its
// files), in kilobytes; -1 when it cannot be read.
double ResidentAnonymousKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("RssAnon:", 0) == 0)
            return atof(line.c_str() + 8);
    }
    return -1;
}

// Keeps the calling thread, and the threads and processes it starts, on
// the first `cores` processors it may run on while it lives: a stand-in for
// a machine of that many cores, where the program's default threads are as
// many. No cores (0) changes nothing.
class PinnedCores
{
public:
    explicit PinnedCores(int cores)
    {
        if (cores <= 0 || sched_getaffinity(0, sizeof before, &before) != 0)
            return;
        cpu_set_t pinned;
        CPU_ZERO(&pinned);
        for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < cores; cpu++) {
            if (CPU_ISSET(cpu, &before)) {
                CPU_SET(cpu, &pinned);
                kept++;
            }
        }
        pinnedNow = sched_setaffinity(0, sizeof pinned, &pinned) == 0;
    }
    ~PinnedCores()
    {
        if (pinnedNow)
            sched_setaffinity(0, sizeof before, &before);
    }
    PinnedCores(const PinnedCores&) = delete;
    PinnedCores& operator=(const PinnedCores&) = delete;

private:
    cpu_set_t before{};
    bool pinnedNow = false;
};

// The program a start-up run has started, which a stopped benchmark ends
// (EndProgramOnSignal); -1 between runs.
volatile sig_atomic_t startedProgram = -1;

struct StartedProgram
{
    explicit StartedProgram(pid_t pid) { startedProgram = pid; }
    ~StartedProgram() { startedProgram = -1; }
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;
};

// The real program, from its start to the main window shown and every
// looper idle, given limitSeconds to show it; -1 on failure.
double StartUp(const std::string& root, int threads, const std::string& executable = {},
               double* shownAt = nullptr, double* residentKb = nullptr, int limitSeconds = 120)
{
    auto start = Clock::now();
    vorn::test::Program::Launch launch;
    launch.executable = executable;
    launch.volume = root;
    launch.environment = ScanThreads(threads);
    vorn::test::Program program(launch);
    StartedProgram started(program.Pid());
    auto deadline = start + std::chrono::seconds(limitSeconds);
    while (Clock::now() < deadline && program.Running()) {
        display::JsonValue windows = program.Send("windows")["windows"];
        for (size_t i = 0; i < windows.Size(); i++) {
            if (windows[i]["title"].AsString() == "Vorn Package Manager" &&
                windows[i]["shown"].AsBool()) {
                if (shownAt)
                    *shownAt = Since(start);
                // A start that does not come to rest is no figure.
                bool rested = program.Idle(60000);
                if (!rested)
                    fprintf(stderr, "bench: the program did not come to rest\n");
                double seconds = rested ? Since(start) : -1;
                if (residentKb)
                    *residentKb = ResidentAnonymousKb(program.Pid());
                program.Send("close " + std::to_string(windows[i]["id"].AsInt()));
                program.WaitForExit(60'000);
                return seconds;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    fprintf(stderr, "bench: the program did not show its main window:\n%s\n",
            program.Errors().c_str());
    return -1;
}

// The figures of the scan on worker threads, medians of the runs.
struct ThreadedResult
{
    int threads = 0;
    // Pinned to this many cores (0: not pinned).
    int cores = 0;
    std::vector<double> floors, scans, startUps, rebuilds, residents;
    double floor = 0, scan = 0, startUp = 0, rebuild = 0;
    // The real program's resident anonymous memory a row after start-up,
    // beyond the same program on a tree without packages: the lowest and
    // the highest of the runs.
    double residentLow = -1, residentHigh = -1;
};

struct SizeResult
{
    int versions = 0;
    int runs = 0;
    long rows = 0;
    double floor = 0, blindFloor = 0, scan = 0, startUp = 0, rebuild = 0, peakPerRow = 0;
    double rebuiltPeakPerRow = 0, rebuiltRowsPerRow = 0, rebuildsGrowthPerRow = 0;
    // Whether the interactions were measured; a figure of them is -1 when
    // one of its runs did not come to rest.
    bool interacted = false;
    double redraw = -1, scroll = -1, sortCollapsed = -1, sortShown = -1;
    double sortCollapsedMax = -1, sortShownMax = -1;
    long collapsedRows = 0;
    long shownRows = 0;
    double typeFirst = -1, typeFind = -1, typeMiss = -1;
    long typeFoundRow = 0;
    bench::FloorCounts probes;
    bench::BlindFloorCounts blindProbes;
    // As many threads as the program takes, and two.
    ThreadedResult parallel, two;
};

// A time, or FAILED for a figure one of whose runs failed.
std::string Milliseconds(double seconds)
{
    if (seconds < 0)
        return "FAILED";
    char text[64];
    snprintf(text, sizeof text, seconds * 1000 < 10 ? "%.2f ms" : "%.1f ms", seconds * 1000);
    return text;
}

std::string Ratio(double value, double base)
{
    if (value < 0 || base < 0)
        return "-";
    char text[64];
    snprintf(text, sizeof text, "%.2fx", base > 0 ? value / base : 0);
    return text;
}

// A median with its spread: the lowest and highest value and the quartiles.
std::string Spread(std::vector<double> values)
{
    if (values.empty())
        return "no runs";
    std::sort(values.begin(), values.end());
    return Milliseconds(Median(values)) + " (" + Milliseconds(values.front()) + " to " +
           Milliseconds(values.back()) + ", quartiles " + Milliseconds(values[values.size() / 4]) +
           " to " + Milliseconds(values[values.size() * 3 / 4]) + ")";
}

// The start of each program (build/VornManager when none is named) on the
// cached tree of `versions` (0: no packages, the fixed start) with the
// scan on `threads` threads (0: the program's default), the programs
// taking turns run by run, and on a tree with packages the floor on as
// many threads before them each round, so that a change of the machine's
// speed falls on all of them alike.
int Starts(int versions, int threads, int runs, std::vector<std::string> programs)
{
    if (programs.empty())
        programs.push_back({});
    setenv("VORN_DISPLAY", "headless", 1);
    unsetenv("VORN_DISPLAY_CONTROL");
    bench::TreeShape shape = bench::ShapeFor(versions);
    if (versions == 0) {
        shape = {};
        shape.categories = 0;
    }
    std::string root = bench::CachedTree(shape);
    unsetenv("VORN_SCAN_THREADS");
    int floorThreads = threads > 0 ? threads : TreeScan::Threads();
    double loadBefore = LoadAverage();
    std::vector<std::vector<double>> shown(programs.size()), idle(programs.size());
    std::vector<double> floors;
    for (const std::string& program : programs)
        StartUp(root, threads, program);
    for (int run = 0; run < runs; run++) {
        if (versions > 0) {
            auto start = Clock::now();
            bench::FloorScan(root, floorThreads);
            floors.push_back(Since(start));
        }
        for (size_t p = 0; p < programs.size(); p++) {
            double at = 0;
            double seconds = StartUp(root, threads, programs[p], &at);
            shown[p].push_back(seconds < 0 ? -1 : at);
            idle[p].push_back(seconds);
        }
    }
    printf("%d runs on %d versions, scan on %d threads; load average %.2f at the start, %.2f at "
           "the end\n",
           runs, shape.Versions(), floorThreads, loadBefore, LoadAverage());
    if (!floors.empty())
        printf("%-40s %s\n", "floor", Spread(floors).c_str());
    for (size_t p = 0; p < programs.size(); p++) {
        printf("%-40s shown %s, idle %s", programs[p].empty() ? "VornManager" : programs[p].c_str(),
               Milliseconds(Median(shown[p])).c_str(), Spread(idle[p]).c_str());
        if (!floors.empty())
            printf(" %s", Ratio(Median(idle[p]), Median(floors)).c_str());
        printf("\n");
    }
    return 0;
}

// A stopped cold or large benchmark ends the program it started, so that
// nothing is left holding the tree when the tree is unmounted, then ends.
void EndProgramOnSignal(int signal)
{
    pid_t pid = startedProgram;
    if (pid > 0) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
    }
    _exit(128 + signal);
}

void EndProgramOnSignals()
{
    struct sigaction action = {};
    action.sa_handler = EndProgramOnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

// The block device that holds path, as its directory in /sys.
std::string BlockDevice(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return {};
    return "/sys/dev/block/" + std::to_string(major(info.st_dev)) + ":" +
           std::to_string(minor(info.st_dev));
}

// The bytes read from a block device so far (its statistics' third field
// counts sectors of 512 bytes); -1 unknown.
double BytesRead(const std::string& device)
{
    std::ifstream stat(device + "/stat");
    double ios = 0, merges = 0, sectors = -1;
    if (!(stat >> ios >> merges >> sectors))
        return -1;
    return sectors * 512;
}

std::string Megabytes(double bytes)
{
    char text[64];
    snprintf(text, sizeof text, "%.0f MB", bytes / 1e6);
    return text;
}

// The tree of the cold figures: a file system on a loop device, mounted
// read-only by bench/run-large.
struct ColdTree
{
    std::string mountPoint, source, type, image;
    std::string device; // its directory in /sys
    bool directIo = false;
};

bool FindColdTree(const std::string& given, ColdTree& tree)
{
    char resolved[PATH_MAX];
    if (!realpath(given.c_str(), resolved))
        return false;
    tree.mountPoint = resolved;
    tree.device = BlockDevice(resolved);
    std::ifstream mounts("/proc/self/mounts");
    std::string source, point, type, rest;
    while (mounts >> source >> point >> type && std::getline(mounts, rest)) {
        if (point == tree.mountPoint) {
            tree.source = source;
            tree.type = type;
        }
    }
    std::ifstream backing(tree.device + "/loop/backing_file");
    std::getline(backing, tree.image);
    std::ifstream dio(tree.device + "/loop/dio");
    int direct = 0;
    dio >> direct;
    tree.directIo = direct == 1;
    return !tree.source.empty() && !tree.image.empty();
}

// The tree made cold: unmounted, which drops its pages, its inodes and its
// directory entries from the caches, the device's buffers and the image's
// own pages dropped too, and mounted again as it was. Its files are then
// read from the disk, while the program, its libraries and the floor's
// code stay in the page cache.
void Remount(const ColdTree& tree)
{
    // The program that just ended may hold the tree for a moment more.
    for (int attempt = 0; umount2(tree.mountPoint.c_str(), 0) != 0; attempt++) {
        if (errno != EBUSY || attempt == 200) {
            perror(("bench: umount " + tree.mountPoint).c_str());
            exit(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    int fd = open(tree.source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ioctl(fd, BLKFLSBUF, 0);
        close(fd);
    }
    fd = open(tree.image.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        close(fd);
    }
    if (mount(tree.source.c_str(), tree.mountPoint.c_str(), tree.type.c_str(),
              MS_RDONLY | MS_NOATIME, nullptr) != 0) {
        perror(("bench: mount " + tree.source).c_str());
        exit(1);
    }
}

// The program, its libraries and its fonts brought into the page cache
// once, on the tree without packages.
void WarmProgram()
{
    bench::TreeShape empty;
    empty.categories = 0;
    StartUp(bench::CachedTree(empty), 0);
}

// One row of the cold table: the floor or the program's start on a number
// of threads (0: the program's default), its cold runs, the bytes each read
// from the device, and the same run warm right after each.
struct ColdFigure
{
    bool program = false;
    int threads = 0;
    std::vector<double> cold, warm, coldRead, warmRead;
};

// Start-up on the default threads and on one beside the floor on as many,
// each run on the cold tree mounted at mountPoint (the tree mounted again
// before it), then once more warm, the four taking turns round by round.
int ColdStarts(const std::string& mountPoint, int runs)
{
    ColdTree tree;
    if (!FindColdTree(mountPoint, tree)) {
        fprintf(stderr, "bench: %s is no file system on a loop device\n", mountPoint.c_str());
        return 2;
    }
    EndProgramOnSignals();
    setenv("VORN_DISPLAY", "headless", 1);
    unsetenv("VORN_DISPLAY_CONTROL");
    unsetenv("VORN_SCAN_THREADS");
    const int defaultThreads = TreeScan::Threads();
    WarmProgram();
    long versions = bench::FloorScan(tree.mountPoint, defaultThreads).versions;
    double loadBefore = LoadAverage();
    CpuMark cpuBefore = MarkCpu();
    std::vector<ColdFigure> figures(4);
    figures[0].threads = defaultThreads;
    figures[1].program = true;
    figures[2].threads = 1;
    figures[3].program = true;
    figures[3].threads = 1;
    auto once = [&](const ColdFigure& figure, double* read) {
        double before = BytesRead(tree.device);
        auto start = Clock::now();
        double seconds = 0;
        if (figure.program) {
            seconds = StartUp(tree.mountPoint, figure.threads, {}, nullptr, nullptr, 600);
        } else {
            bench::FloorScan(tree.mountPoint, figure.threads);
            seconds = Since(start);
        }
        *read = BytesRead(tree.device) - before;
        return seconds;
    };
    for (int run = 0; run < runs; run++) {
        for (ColdFigure& figure : figures) {
            Remount(tree);
            double read = 0;
            figure.cold.push_back(once(figure, &read));
            figure.coldRead.push_back(read);
            figure.warm.push_back(once(figure, &read));
            figure.warmRead.push_back(read);
        }
    }
    printf("Start-up at %ld versions, cold: the tree on %s (%s%s), mounted again before each "
           "run; medians of %d rounds\n",
           versions, tree.source.c_str(), tree.image.c_str(), tree.directIo ? ", direct I/O" : "",
           runs);
    PrintLoad(loadBefore, LoadAverage(), cpuBefore);
    auto label = [&](const ColdFigure& figure, const char* state) {
        int threads = figure.threads ? figure.threads : defaultThreads;
        char text[64];
        snprintf(text, sizeof text, "%s on %d thread%s, %s", figure.program ? "start-up" : "floor",
                 threads, threads == 1 ? "" : "s", state);
        return std::string(text);
    };
    printf("\n");
    for (size_t i = 0; i < figures.size(); i++) {
        const ColdFigure& figure = figures[i];
        printf("%-34s %s", label(figure, "cold").c_str(), Spread(figure.cold).c_str());
        if (figure.program)
            printf(" %s", Ratio(Median(figure.cold), Median(figures[i - 1].cold)).c_str());
        printf("; %s read\n", Megabytes(Median(figure.coldRead)).c_str());
    }
    for (size_t i = 0; i < figures.size(); i++) {
        const ColdFigure& figure = figures[i];
        printf("%-34s %s", label(figure, "warm").c_str(), Spread(figure.warm).c_str());
        if (figure.program)
            printf(" %s", Ratio(Median(figure.warm), Median(figures[i - 1].warm)).c_str());
        printf("; %s read; cold %s warm\n", Megabytes(Median(figure.warmRead)).c_str(),
               Ratio(Median(figure.cold), Median(figure.warm)).c_str());
    }
    printf("\nStart-up's ratios are to the floor on as many threads; a warm run is the same run "
           "again right after the cold one. Read: the bytes the device gave in a run.\n");
    return 0;
}

// Start-up on the default threads beside the floor on as many, on the
// cached tree of `versions`, the two taking turns: at 1,000,000 versions
// the tree is larger than the page cache, and each run reads most of it
// from the disk again.
int LargeStarts(int versions, int runs)
{
    EndProgramOnSignals();
    setenv("VORN_DISPLAY", "headless", 1);
    unsetenv("VORN_DISPLAY_CONTROL");
    unsetenv("VORN_SCAN_THREADS");
    const int threads = TreeScan::Threads();
    bench::TreeShape shape = bench::ShapeFor(versions);
    bool generated = false;
    double generation = 0;
    std::string root = bench::CachedTree(shape, &generated, &generation);
    if (generated)
        fprintf(stderr, "bench: generated %d versions in %s (%.1f s)\n", shape.Versions(),
                root.c_str(), generation);
    std::string device = BlockDevice(root);
    WarmProgram();
    double loadBefore = LoadAverage();
    CpuMark cpuBefore = MarkCpu();
    std::vector<double> floors, floorReads, shown, idle, idleReads;
    for (int run = 0; run < runs; run++) {
        double before = BytesRead(device);
        auto start = Clock::now();
        bench::FloorScan(root, threads);
        floors.push_back(Since(start));
        floorReads.push_back(BytesRead(device) - before);
        before = BytesRead(device);
        double at = 0;
        double seconds = StartUp(root, 0, {}, &at, nullptr, 3600);
        shown.push_back(seconds < 0 ? -1 : at);
        idle.push_back(seconds);
        idleReads.push_back(BytesRead(device) - before);
    }
    printf("Start-up at %d versions, %.1f GiB of memory: medians of %d rounds, the floor and "
           "the program in turns\n",
           shape.Versions(),
           double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGESIZE)) / (1 << 30), runs);
    PrintLoad(loadBefore, LoadAverage(), cpuBefore);
    printf("\n%-34s %s; %s read\n", ("floor on " + std::to_string(threads) + " threads").c_str(),
           Spread(floors).c_str(), Megabytes(Median(floorReads)).c_str());
    printf("%-34s shown %s, idle %s %s; %s read\n",
           ("start-up on " + std::to_string(threads) + " threads").c_str(),
           Milliseconds(Median(shown)).c_str(), Spread(idle).c_str(),
           Ratio(Median(idle), Median(floors)).c_str(), Megabytes(Median(idleReads)).c_str());
    // How much of the tree the page cache held changes from one round to the
    // next, and the floor and the program of a round share it: their ratio
    // round by round is the steadier figure, and so few runs are given one
    // by one.
    std::vector<double> ratios;
    for (int run = 0; run < runs; run++) {
        if (idle[run] > 0 && floors[run] > 0)
            ratios.push_back(idle[run] / floors[run]);
    }
    std::sort(ratios.begin(), ratios.end());
    if (!ratios.empty())
        printf("  start-up to the floor round by round: median %s (%s to %s)\n",
               Ratio(Median(ratios), 1).c_str(), Ratio(ratios.front(), 1).c_str(),
               Ratio(ratios.back(), 1).c_str());
    for (int run = 0; run < runs; run++)
        printf("  round %d: floor %s, %s read; start-up %s %s, %s read\n", run + 1,
               Milliseconds(floors[run]).c_str(), Megabytes(floorReads[run]).c_str(),
               Milliseconds(idle[run]).c_str(), Ratio(idle[run], floors[run]).c_str(),
               Megabytes(idleReads[run]).c_str());
    printf("\nRead: the bytes the tree's disk gave during a run, other work's included.\n");
    return 0;
}

void PrintRow(const char* label, const std::vector<std::string>& cells)
{
    printf("%-36s", label);
    for (const std::string& cell : cells)
        printf(" %22s", cell.c_str());
    printf("\n");
}

int Table(int runs, const std::vector<int>& sizes)
{
    double loadBefore = LoadAverage();
    CpuMark cpuBefore = MarkCpu();
    std::string logDirectory = "/tmp/vorn-bench-log-" + std::to_string(getpid());
    mkdir(logDirectory.c_str(), 0755);
    std::string log = logDirectory + "/scan.log";
    setenv("FONTCONFIG_FILE", VORN_SOURCE_DIR "/tests/fonts.conf", 1);
    setenv("VORN_DISPLAY", "headless", 1);
    unsetenv("VORN_DISPLAY_CONTROL");

    // Start-up's fixed part: the program on a volume without packages.
    bench::TreeShape empty;
    empty.categories = 0;
    std::string emptyRoot = bench::CachedTree(empty);
    std::vector<double> emptyStarts, emptyResidents;
    StartUp(emptyRoot, 1);
    for (int run = 0; run < 3 * runs; run++) {
        double kb = -1;
        emptyStarts.push_back(StartUp(emptyRoot, 1, {}, nullptr, &kb));
        emptyResidents.push_back(kb);
    }
    double fixedStartUp = Median(emptyStarts);
    double emptyResidentKb = Median(emptyResidents);
    // The memory that is not the rows': the window, its surface, its fonts
    // and the caches of the rows it draws, on a tree of one version,
    // through the same ten rebuilds.
    bench::TreeShape single;
    single.categories = 1;
    single.subCategories = 1;
    single.versionsPerApp = 1;
    UseScanThreads(1);
    auto fixedChild = RunChild(bench::CachedTree(single), log, false, 0, 10);
    double fixedRebuiltKb = fixedChild["rebuilt_peak_kb"];
    double fixedRows = fixedChild["rows"];

    std::vector<SizeResult> results;
    for (int versions : sizes) {
        SizeResult result;
        result.versions = versions;
        bool generated = false;
        double generation = 0;
        bench::TreeShape shape = bench::ShapeFor(versions);
        std::string root = bench::CachedTree(shape, &generated, &generation);
        if (generated)
            fprintf(stderr, "bench: generated %d versions in %s (%.1f s)\n", shape.Versions(),
                    root.c_str(), generation);
        else
            fprintf(stderr, "bench: %d versions cached in %s\n", shape.Versions(), root.c_str());

        // Warm the page cache and the code paths once.
        result.probes = bench::FloorScan(root);
        result.blindProbes = bench::BlindFloorScan(root);
        UseScanThreads(1);
        RunChild(root, log, false, 0);
        result.parallel.threads = 0;
        // A two-core machine: the default threads, on two cores.
        result.two.threads = 0;
        result.two.cores = 2;

        std::vector<double> floors, blindFloors, scans, rebuilds, peaks, starts;
        unsetenv("VORN_SCAN_THREADS");
        // Small trees are quick and their figures the most easily disturbed
        // by the rest of the machine: they get more runs.
        result.runs = versions <= 1000 ? 3 * runs : versions <= 10000 ? 2 * runs : runs;
        for (int run = 0; run < result.runs; run++) {
            auto start = Clock::now();
            bench::FloorScan(root);
            floors.push_back(Since(start));
            start = Clock::now();
            bench::BlindFloorScan(root);
            blindFloors.push_back(Since(start));

            UseScanThreads(1);
            bool draw = versions >= 100000 && run == 0;
            // One run a size makes ten rebuilds more, for the memory they
            // leave.
            auto child = RunChild(root, log, draw, 9, run == 0 ? 10 : 0);
            if (child["status"] != 0)
                fprintf(stderr, "bench: the scan failed with %g\n", child["status"]);
            scans.push_back(child["scan"]);
            rebuilds.push_back(child["rebuild"]);
            result.rows = long(child["rows"]);
            peaks.push_back(child["peak_kb"] * 1024 / std::max(1.0, child["rows"]));
            if (run == 0) {
                result.rebuiltPeakPerRow =
                    child["rebuilt_peak_kb"] * 1024 / std::max(1.0, child["rows"]);
                result.rebuiltRowsPerRow = (child["rebuilt_peak_kb"] - fixedRebuiltKb) * 1024 /
                                           std::max(1.0, child["rows"] - fixedRows);
                result.rebuildsGrowthPerRow =
                    child["rebuilds_growth_kb"] * 1024 / std::max(1.0, child["rows"]);
            }
            if (draw) {
                result.interacted = true;
                result.redraw = child["redraw"];
                result.scroll = child["scroll"];
                result.shownRows = long(child["shown_rows"]);
                result.typeFirst = child["type_first"];
                result.typeFind = child["type_find"];
                result.typeMiss = child["type_miss"];
                result.typeFoundRow = long(child["type_found_row"]);
                result.sortCollapsed = child["sort_collapsed"];
                result.collapsedRows = long(child["sort_collapsed_rows"]);
                result.sortShown = child["sort_shown"];
                result.sortCollapsedMax = child["sort_collapsed_max"];
                result.sortShownMax = child["sort_shown_max"];
            }
            starts.push_back(StartUp(root, 1));

            // The same runs with the scan on worker threads, interleaved
            // with the sequential ones.
            for (ThreadedResult* threaded : {&result.parallel, &result.two}) {
                PinnedCores pinned(threaded->cores);
                // As many threads as the program takes by default, here.
                unsetenv("VORN_SCAN_THREADS");
                int floorThreads = threaded->threads ? threaded->threads : TreeScan::Threads();
                auto floorStart = Clock::now();
                bench::FloorScan(root, floorThreads);
                threaded->floors.push_back(Since(floorStart));
                UseScanThreads(threaded->threads);
                auto child = RunChild(root, log, false, 0);
                threaded->scans.push_back(child["scan"]);
                threaded->rebuilds.push_back(child["rebuild"]);
                double kb = -1;
                threaded->startUps.push_back(StartUp(root, threaded->threads, {}, nullptr, &kb));
                threaded->residents.push_back(kb);
            }
            UseScanThreads(1);
        }
        for (ThreadedResult* threaded : {&result.parallel, &result.two}) {
            threaded->floor = Median(threaded->floors);
            threaded->scan = Median(threaded->scans);
            threaded->startUp = Median(threaded->startUps);
            threaded->rebuild = Median(threaded->rebuilds);
            for (double kb : threaded->residents) {
                if (kb < 0 || emptyResidentKb < 0)
                    continue;
                double perRow = (kb - emptyResidentKb) * 1024 / std::max(1L, result.rows);
                if (threaded->residentLow < 0 || perRow < threaded->residentLow)
                    threaded->residentLow = perRow;
                threaded->residentHigh = std::max(threaded->residentHigh, perRow);
            }
        }
        result.floor = Median(floors);
        result.blindFloor = Median(blindFloors);
        result.scan = Median(scans);
        result.rebuild = Median(rebuilds);
        result.peakPerRow = Median(peaks);
        result.startUp = Median(starts);
        results.push_back(result);
    }
    bench::RemoveTree(logDirectory);

    printf("\nPackage list benchmark: medians of runs, warm page cache\n");
    PrintLoad(loadBefore, LoadAverage(), cpuBefore);
    printf("\n");
    std::vector<std::string> cells;
    for (const SizeResult& r : results)
        cells.push_back(std::to_string(r.versions) + " versions");
    PrintRow("", cells);
    auto row = [&](const char* label, auto cell) {
        std::vector<std::string> line;
        for (const SizeResult& r : results)
            line.push_back(cell(r));
        PrintRow(label, line);
    };
    row("runs", [](const SizeResult& r) { return std::to_string(r.runs); });
    row("rows in the list", [](const SizeResult& r) { return std::to_string(r.rows); });
    row("floor (what the scan learns)", [](const SizeResult& r) { return Milliseconds(r.floor); });
    row("  blind floor (every name opened)", [](const SizeResult& r) {
        return Milliseconds(r.blindFloor) + " " + Ratio(r.blindFloor, r.floor);
    });
    row("scan, PackageList::Init (1.15x)",
        [](const SizeResult& r) { return Milliseconds(r.scan) + " " + Ratio(r.scan, r.floor); });
    row("  scan to the blind floor",
        [](const SizeResult& r) { return Ratio(r.scan, r.blindFloor); });
    row("start-up, window idle (1.15x)", [](const SizeResult& r) {
        return Milliseconds(r.startUp) + " " + Ratio(r.startUp, r.floor);
    });
    row("  of which fixed (25 ms)", [&](const SizeResult&) { return Milliseconds(fixedStartUp); });
    row("  start-up less fixed, to floor",
        [&](const SizeResult& r) { return Ratio(r.startUp - fixedStartUp, r.floor); });
    row("rebuild after 'arpl', to scan", [](const SizeResult& r) {
        return Milliseconds(r.rebuild) + " " + Ratio(r.rebuild, r.scan);
    });
    // The scan on worker threads: each figure to the floor on as many
    // threads, and to the sequential scan's own figures.
    unsetenv("VORN_SCAN_THREADS");
    const int defaultThreads = TreeScan::Threads();
    for (const ThreadedResult SizeResult::*threaded : {&SizeResult::parallel, &SizeResult::two}) {
        bool two = threaded == &SizeResult::two;
        std::string on =
            two ? std::string(" on 2 cores") : " on " + std::to_string(defaultThreads) + " threads";
        row(("floor" + on).c_str(), [&](const SizeResult& r) {
            return Milliseconds((r.*threaded).floor) + " " + Ratio((r.*threaded).floor, r.floor);
        });
        row(("scan" + on).c_str(), [&](const SizeResult& r) {
            return Milliseconds((r.*threaded).scan) + " " +
                   Ratio((r.*threaded).scan, (r.*threaded).floor);
        });
        row(("start-up" + on + " (1.0x)").c_str(), [&](const SizeResult& r) {
            return Milliseconds((r.*threaded).startUp) + " " +
                   Ratio((r.*threaded).startUp, (r.*threaded).floor);
        });
        row("  to start-up on one thread",
            [&](const SizeResult& r) { return Ratio((r.*threaded).startUp, r.startUp); });
        row(("rebuild" + on + " (1.0x)").c_str(), [&](const SizeResult& r) {
            return Milliseconds((r.*threaded).rebuild) + " " +
                   Ratio((r.*threaded).rebuild, (r.*threaded).floor);
        });
        row("  to rebuild on one thread",
            [&](const SizeResult& r) { return Ratio((r.*threaded).rebuild, r.rebuild); });
        row(("resident memory a row" + on + " (2.8 KB)").c_str(), [&](const SizeResult& r) {
            const ThreadedResult& t = r.*threaded;
            if (t.residentLow < 0)
                return std::string("-");
            char text[64];
            snprintf(text, sizeof text, "%.0f-%.0f B %.2fx", t.residentLow, t.residentHigh,
                     t.residentHigh / 2800);
            return std::string(text);
        });
    }
    row("scan per version", [](const SizeResult& r) {
        char text[64];
        snprintf(text, sizeof text, "%.1f us", r.scan * 1e6 / r.versions);
        return std::string(text);
    });
    row("floor per version", [](const SizeResult& r) {
        char text[64];
        snprintf(text, sizeof text, "%.1f us", r.floor * 1e6 / r.versions);
        return std::string(text);
    });
    row("peak memory per row (3 KB)", [](const SizeResult& r) {
        char text[64];
        snprintf(text, sizeof text, "%.0f B %.2fx", r.peakPerRow, r.peakPerRow / 3072);
        return std::string(text);
    });
    row("  after ten rebuilds more", [](const SizeResult& r) {
        char text[64];
        snprintf(text, sizeof text, "%.0f B %.2fx", r.rebuiltPeakPerRow,
                 r.rebuiltPeakPerRow / 3072);
        return std::string(text);
    });
    row("  the same beyond a tree of one (3 KB)", [](const SizeResult& r) {
        char text[64];
        snprintf(text, sizeof text, "%.0f B %.2fx", r.rebuiltRowsPerRow,
                 r.rebuiltRowsPerRow / 3072);
        return std::string(text);
    });
    row("  of which the ten rebuilds", [](const SizeResult& r) {
        char text[64];
        snprintf(text, sizeof text, "%.0f B", r.rebuildsGrowthPerRow);
        return std::string(text);
    });
    for (const SizeResult& r : results) {
        if (!r.interacted)
            continue;
        printf("\nClicks on the Name header at %d versions, the median of 24 and the highest, "
               "ratios to 16 ms:\n",
               r.versions);
        printf("  %-7ld rows shown (collapsed)     %s %s, highest %s\n", r.collapsedRows,
               Milliseconds(r.sortCollapsed).c_str(), Ratio(r.sortCollapsed, 0.016).c_str(),
               Milliseconds(r.sortCollapsedMax).c_str());
        printf("  %-7ld rows shown (all)           %s %s, highest %s\n", r.shownRows,
               Milliseconds(r.sortShown).c_str(), Ratio(r.sortShown, 0.016).c_str(),
               Milliseconds(r.sortShownMax).c_str());
    }
    for (const SizeResult& r : results) {
        if (!r.interacted)
            continue;
        printf("\nType-ahead at %ld rows (%d versions), from the first row, ratios to 16 ms:\n",
               r.rows, r.versions);
        printf("  the first key after the scan      %s %s\n", Milliseconds(r.typeFirst).c_str(),
               Ratio(r.typeFirst, 0.016).c_str());
        printf("  a key that finds row %-8ld      %s %s\n", r.typeFoundRow,
               Milliseconds(r.typeFind).c_str(), Ratio(r.typeFind, 0.016).c_str());
        printf("  a key that finds nothing          %s %s\n", Milliseconds(r.typeMiss).c_str(),
               Ratio(r.typeMiss, 0.016).c_str());
    }
    for (const SizeResult& r : results) {
        if (!r.interacted)
            continue;
        printf("\nAt %ld rows shown (%d versions), ratios to 2 ms:\n", r.shownRows, r.versions);
        printf("  redraw of the whole list view     %s %s\n", Milliseconds(r.redraw).c_str(),
               Ratio(r.redraw, 0.002).c_str());
        printf("  scroll by a page                  %s %s\n", Milliseconds(r.scroll).c_str(),
               Ratio(r.scroll, 0.002).c_str());
    }
    bench::TextLayoutTable(3 * runs, 10240);
    printf("\nRows without a number of threads are of the sequential scan "
           "(VORN_SCAN_THREADS=1); the ratios of the threaded rows are to the floor on as "
           "many threads.\n");
    printf("Peak memory per row is shown with its ratio to 3 KB.\n");
    const SizeResult& last = results.back();
    double versionCount = std::max(1L, last.probes.versions);
    printf("Per version, floor: %.2f directories listed, %.2f opened only, %.2f checks without a "
           "descriptor, %.2f reads of the description\n",
           double(last.probes.directoriesListed) / versionCount,
           double(last.probes.directoriesOpened) / versionCount,
           double(last.probes.checks) / versionCount,
           double(last.probes.descriptionReads) / versionCount);
    printf("Per version, blind floor: %.2f directory opens, %.2f file opens\n",
           double(last.blindProbes.directoryProbes + last.blindProbes.directoriesWalked) /
               versionCount,
           double(last.blindProbes.fileProbes) / versionCount);
    return 0;
}

// Lists one flat directory of each size, made in an order unlike the names'
// own, with BDirectory and with readdir alone; medians of five runs.
int Listing(int entries)
{
    double loadBefore = LoadAverage();
    CpuMark cpuBefore = MarkCpu();
    char line[256];
    snprintf(line, sizeof line, "%-12s %16s %16s %10s\n", "entries", "BDirectory", "readdir",
             "ratio");
    std::string lines = line;
    for (int size : {entries / 10, entries}) {
        std::string root = "/tmp/vorn-bench-listing-" + std::to_string(getpid());
        mkdir(root.c_str(), 0755);
        for (int i = 0; i < size; i++) {
            // Multiplying by a prime spreads the names over the whole range.
            std::string name = root + "/entry-" + std::to_string((long(i) * 7919) % size);
            close(open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        }
        setenv("VORN_BOOT_VOLUME", "/nonexistent", 1);
        std::vector<double> listed, floors;
        for (int run = 0; run < 5; run++) {
            auto start = Clock::now();
            BDirectory directory(root.c_str());
            BEntry entry;
            int count = 0;
            while (directory.GetNextEntry(&entry) == B_OK)
                count++;
            listed.push_back(Since(start));
            if (count != size)
                fprintf(stderr, "listing: %d of %d entries\n", count, size);

            start = Clock::now();
            DIR* dir = opendir(root.c_str());
            while (dir && readdir(dir)) {
            }
            if (dir)
                closedir(dir);
            floors.push_back(Since(start));
        }
        snprintf(line, sizeof line, "%-12d %16s %16s %10s\n", size,
                 Milliseconds(Median(listed)).c_str(), Milliseconds(Median(floors)).c_str(),
                 Ratio(Median(listed), Median(floors)).c_str());
        lines += line;
        bench::RemoveTree(root);
    }
    printf("Listing one directory, medians of 5 runs, warm page cache\n");
    PrintLoad(loadBefore, LoadAverage(), cpuBefore);
    printf("\n%s", lines.c_str());
    return 0;
}

// Clicks on the Name header alone, for a profiler: the volume scanned and
// rebuilt once, every row shown when asked, then each click's time to the
// update presented on stderr, and their median.
int Clicks(const char* root, const char* logPath, int clicks, bool shown)
{
    auto [app, window, list] = RebuiltProgram(root, logPath);
    if (shown)
        InWindow(window, [list = list] { ExpandAll(list); });
    std::vector<double> times = SortClicks(window, list, clicks);
    for (size_t click = 0; click < times.size(); click++)
        fprintf(stderr, "click %zu: %s\n", click, Milliseconds(times[click]).c_str());
    fprintf(stderr, "%d rows, %d shown, median %s\n", int(list->FullListCountItems()),
            int(list->CountItems()), Milliseconds(Median(times)).c_str());
    fflush(stdout);
    _exit(0);
}

// The first type-ahead key after a scan and a rebuild, for a profiler and
// for paired figures: its time to the update presented on stderr, then the
// same key again after the search has ended.
int FirstKey(const char* root, const char* logPath)
{
    auto [app, window, list] = RebuiltProgram(root, logPath);
    InWindow(window, [list = list] {
        list->MakeFocus(true);
        list->Select(0);
    });
    for (int key = 0; key < 2; key++) {
        double seconds = TypeKey(window, 'g');
        fprintf(stderr, "%s key: %s\n", key == 0 ? "first" : "again",
                Milliseconds(seconds).c_str());
        Interact({"key", std::to_string(window->ScreenId()), "Escape"});
        InWindow(window, [list = list] { list->Select(0); });
    }
    fflush(stdout);
    _exit(0);
}

// The interactions alone in a fresh process, for the section of a large
// tree: results as "key value" lines to resultFd.
int InteractionsChild(const char* root, const char* logPath, int runs, int clicks, int resultFd)
{
    auto [app, window, list] = RebuiltProgram(root, logPath);
    std::map<std::string, double> results;
    results["rows"] = list->FullListCountItems();
    Interactions(window, list, runs, clicks, results);
    return SendResults(results, resultFd);
}

// The interactions on the cached tree of `versions`, in fresh processes
// that take turns, the comparison log going to a file and to /dev/null: the
// type-ahead keys, the clicks on Name (every one of a series of `clicks`,
// its first and second half), the redraw and the scroll, each to the
// update presented and beside 16 ms, a frame.
int InteractionTable(int versions, int runs, int clicks)
{
    setenv("VORN_DISPLAY", "headless", 1);
    std::string root = bench::CachedTree(bench::ShapeFor(versions));
    std::string logFile = root + ".interactions.log";
    double loadBefore = LoadAverage();
    CpuMark cpuBefore = MarkCpu();
    struct Figures
    {
        std::map<std::string, std::vector<double>> values;
    } toFile, toNull;
    for (int round = 0; round < runs; round++) {
        for (Figures* figures : {&toFile, &toNull}) {
            std::string log = figures == &toFile ? logFile : "/dev/null";
            std::string text = RunSelf(
                {"interactions-child", root, log, std::to_string(runs), std::to_string(clicks)});
            std::istringstream lines(text);
            std::string key;
            double value;
            bool any = false;
            while (lines >> key >> value) {
                figures->values[key].push_back(value);
                any = true;
            }
            // A process that did not answer failed every figure.
            if (!any)
                figures->values["failed"].push_back(-1);
        }
    }
    unlink(logFile.c_str());
    auto figure = [](Figures& figures, const std::string& key) {
        if (figures.values.count("failed"))
            return -1.0;
        return Median(figures.values[key]);
    };
    auto row = [&](const char* label, const std::string& key) {
        double file = figure(toFile, key), null = figure(toNull, key);
        printf("  %-38s %10s %6s %10s %6s\n", label, Milliseconds(file).c_str(),
               Ratio(file, 0.016).c_str(), Milliseconds(null).c_str(), Ratio(null, 0.016).c_str());
    };
    long rows = long(figure(toNull, "rows"));
    printf("Interactions at %d versions (%ld rows), each to the update presented, medians of %d "
           "processes, ratios to 16 ms\n",
           versions, rows, runs);
    PrintLoad(loadBefore, LoadAverage(), cpuBefore);
    printf("\n  %-38s %17s %17s\n", "", "log to a file", "log to /dev/null");
    row("the first type-ahead key after the scan", "type_first");
    row("a key that finds the last application", "type_find");
    row("a key that finds nothing", "type_miss");
    std::string series = std::to_string(clicks) + " clicks on Name";
    printf("  %s, collapsed (%ld rows shown):\n", series.c_str(),
           long(figure(toNull, "sort_collapsed_rows")));
    row("  median", "sort_collapsed");
    row("  first half", "sort_collapsed_early");
    row("  second half", "sort_collapsed_late");
    row("  highest", "sort_collapsed_max");
    printf("  %s, every row shown (%ld):\n", series.c_str(), long(figure(toNull, "shown_rows")));
    row("  median", "sort_shown");
    row("  first half", "sort_shown_early");
    row("  second half", "sort_shown_late");
    row("  highest", "sort_shown_max");
    row("a redraw of the whole list view", "redraw");
    row("a scroll by a page", "scroll");
    return 0;
}

std::vector<int> ParseSizes(const char* text)
{
    std::vector<int> sizes;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, ','))
        if (!part.empty())
            sizes.push_back(atoi(part.c_str()));
    return sizes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 8 && strcmp(argv[1], "child") == 0)
        return Child(argv[2], argv[3], strcmp(argv[4], "1") == 0, atoi(argv[5]), atoi(argv[6]),
                     atoi(argv[7]));
    if ((argc == 3 || argc == 4 || (argc == 5 && strcmp(argv[4], "shared") == 0)) &&
        strcmp(argv[1], "floor") == 0) {
        auto start = Clock::now();
        bench::FloorCounts counts =
            bench::FloorScan(argv[2], argc >= 4 ? atoi(argv[3]) : 1, argc == 5);
        fprintf(stderr, "floor: %ld versions in %s\n", counts.versions,
                Milliseconds(Since(start)).c_str());
        return 0;
    }
    if (argc == 3 && strcmp(argv[1], "blind-floor") == 0) {
        auto start = Clock::now();
        bench::BlindFloorCounts counts = bench::BlindFloorScan(argv[2]);
        fprintf(stderr, "blind floor: %ld versions in %s\n", counts.versions,
                Milliseconds(Since(start)).c_str());
        return 0;
    }
    if (argc == 4 && strcmp(argv[1], "scan") == 0) {
        setenv("VORN_BOOT_VOLUME", argv[2], 1);
        setenv("VORN_DISPLAY", "headless", 1);
        LogTo(argv[3]);
        auto* window =
            new BWindow(BRect(25, 50, 645, 568), "Vorn Package Manager", B_DOCUMENT_WINDOW, 0);
        PackageList* list = vorn::BuildPackageList(window);
        auto start = Clock::now();
        status_t status = list->Init();
        fflush(stdout);
        fprintf(stderr, "scan: %d rows, status %d, in %s\n", int(list->FullListCountItems()),
                int(status), Milliseconds(Since(start)).c_str());
        _exit(0);
    }
    if (argc == 4 && strcmp(argv[1], "first-key") == 0)
        return FirstKey(argv[2], argv[3]);
    if (argc == 7 && strcmp(argv[1], "interactions-child") == 0)
        return InteractionsChild(argv[2], argv[3], atoi(argv[4]), atoi(argv[5]), atoi(argv[6]));
    if (argc >= 3 && argc <= 5 && strcmp(argv[1], "interactions") == 0)
        return InteractionTable(atoi(argv[2]), argc >= 4 ? std::max(1, atoi(argv[3])) : 3,
                                argc >= 5 ? std::max(2, atoi(argv[4])) : 24);
    if ((argc == 5 || argc == 6) && strcmp(argv[1], "clicks") == 0)
        return Clicks(argv[2], argv[3], std::max(1, atoi(argv[4])), argc == 6);
    if ((argc == 2 || argc == 3) && strcmp(argv[1], "listing") == 0)
        return Listing(argc == 3 ? std::max(10, atoi(argv[2])) : 100000);
    if ((argc == 2 || argc == 3) && strcmp(argv[1], "layout") == 0) {
        setenv("FONTCONFIG_FILE", VORN_SOURCE_DIR "/tests/fonts.conf", 1);
        bench::TextLayoutTable(15, argc == 3 ? atoi(argv[2]) : 10240);
        return 0;
    }
    if (argc >= 3 && strcmp(argv[1], "start") == 0)
        return Starts(0, 1, std::max(1, atoi(argv[2])),
                      std::vector<std::string>(argv + 3, argv + argc));
    if (argc >= 5 && strcmp(argv[1], "start-on") == 0)
        return Starts(atoi(argv[2]), atoi(argv[3]), std::max(1, atoi(argv[4])),
                      std::vector<std::string>(argv + 5, argv + argc));
    if (argc == 4 && strcmp(argv[1], "start-cold") == 0)
        return ColdStarts(argv[2], std::max(1, atoi(argv[3])));
    if (argc == 4 && strcmp(argv[1], "start-large") == 0)
        return LargeStarts(atoi(argv[2]), std::max(1, atoi(argv[3])));
    if (argc == 3 && strcmp(argv[1], "tree") == 0) {
        // Tree 0 is the volume without packages of the fixed start.
        bench::TreeShape shape = bench::ShapeFor(atoi(argv[2]));
        if (atoi(argv[2]) == 0) {
            shape = {};
            shape.categories = 0;
        }
        printf("%s\n", bench::CachedTree(shape).c_str());
        return 0;
    }

    int runs = 5;
    std::vector<int> sizes = {1000, 10000, 100000};
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, atoi(argv[++i]));
        } else if (strcmp(argv[i], "--sizes") == 0 && i + 1 < argc) {
            sizes = ParseSizes(argv[++i]);
        } else {
            fprintf(stderr, "usage: bench_all [--runs N] [--sizes A,B,...]\n"
                            "       bench_all floor ROOT [THREADS] | blind-floor ROOT\n"
                            "       bench_all scan ROOT LOG | tree VERSIONS\n"
                            "       bench_all clicks ROOT LOG CLICKS [shown]\n"
                            "       bench_all interactions VERSIONS [RUNS [CLICKS]]\n"
                            "       bench_all listing [ENTRIES]\n"
                            "       bench_all layout [BYTES]\n"
                            "       bench_all start RUNS [PROGRAM...]\n"
                            "       bench_all start-on VERSIONS THREADS RUNS [PROGRAM...]\n"
                            "       bench_all start-cold MOUNTPOINT RUNS\n"
                            "       bench_all start-large VERSIONS RUNS\n");
            return 2;
        }
    }
    return Table(runs, sizes);
}
