// A thread's own descriptor table: what it keeps, what it no longer sees, and
// that the process's table is left as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Descriptors.h>

namespace {

bool IsOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// Whether fd is open on the file whose inode is ino.
bool IsOpenOn(int fd, ino_t ino)
{
    struct stat info;
    return fstat(fd, &info) == 0 && info.st_ino == ino;
}

} // namespace

TEST(Descriptors, AThreadsOwnTableKeepsOnlyWhatItWasGiven)
{
    int kept[2], dropped[2];
    ASSERT_EQ(pipe(kept), 0);
    ASSERT_EQ(pipe(dropped), 0);
    // Well above the descriptors the test holds, so that no open lands on
    // it by chance.
    constexpr int kLater = 900;
    std::string file =
        std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/vorn-descriptors-XXXXXX";
    int fileFd = mkstemp(file.data());
    ASSERT_GE(fileFd, 0);
    struct stat fileInfo;
    ASSERT_EQ(fstat(fileFd, &fileInfo), 0);
    close(fileFd);

    std::promise<bool> taken;
    std::promise<void> laterOpened, looked;
    bool keptOpen = false, droppedOpen = true, stdoutOpen = false, laterSeen = true;
    bool keptWrites = false;
    int openedThere = -1;
    std::thread thread([&] {
        bool own = vorn::TakeOwnDescriptorTable({kept[1]});
        taken.set_value(own);
        if (!own)
            return;
        keptOpen = IsOpen(kept[1]);
        droppedOpen = IsOpen(dropped[0]) || IsOpen(dropped[1]) || IsOpen(kept[0]);
        stdoutOpen = IsOpen(STDOUT_FILENO);
        keptWrites = write(kept[1], "x", 1) == 1;
        close(kept[1]);
        openedThere = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        laterOpened.get_future().wait();
        laterSeen = IsOpen(kLater);
        looked.set_value();
    });
    if (!taken.get_future().get()) {
        thread.join();
        unlink(file.c_str());
        GTEST_SKIP() << "the system (or ThreadSanitizer) keeps one table for the process";
    }
    // Opened by this thread after the other took its table: not in that one.
    ASSERT_EQ(dup2(dropped[0], kLater), kLater);
    laterOpened.set_value();
    looked.get_future().wait();
    // While the thread lives, what it opened is in its table alone.
    EXPECT_GE(openedThere, 0);
    EXPECT_FALSE(IsOpenOn(openedThere, fileInfo.st_ino))
        << "the thread's own descriptor is in the process's table";
    thread.join();
    unlink(file.c_str());

    EXPECT_TRUE(keptOpen);
    EXPECT_FALSE(droppedOpen) << "descriptors not kept are closed in the thread's table";
    EXPECT_TRUE(stdoutOpen);
    EXPECT_TRUE(keptWrites);
    EXPECT_FALSE(laterSeen);
    // The process's table still holds all it held, the kept pipe's end too,
    // though the thread closed its copy.
    for (int fd : {kept[0], kept[1], dropped[0], dropped[1], kLater})
        EXPECT_TRUE(IsOpen(fd)) << fd;
    char byte = 0;
    EXPECT_EQ(read(kept[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'x');
    for (int fd : {kept[0], kept[1], dropped[0], dropped[1], kLater})
        close(fd);
}
