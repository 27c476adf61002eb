// Lets a test meet file permissions as an ordinary user does, also when it
// runs as root (as CI does).
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

// While it lives, the calling thread lacks the two capabilities that let
// the superuser read, write and search past permission bits
// (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH). Capabilities belong to a thread,
// so the rest of the process keeps them; they stay permitted, so the
// destructor takes them back. For a process without them it changes nothing.
class Unprivileged
{
public:
    Unprivileged()
    {
        if (!Get(saved))
            return;
        __user_cap_data_struct dropped[2] = {saved[0], saved[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            dropped[cap / 32].effective &= ~(1u << (cap % 32));
        changed = Set(dropped);
        EXPECT_TRUE(changed) << "cannot drop the file capabilities";
    }

    ~Unprivileged()
    {
        if (changed) {
            EXPECT_TRUE(Set(saved)) << "cannot take the file capabilities back";
        }
    }

    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

private:
    static bool Get(__user_cap_data_struct (&data)[2])
    {
        __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
        return syscall(SYS_capget, &header, data) == 0;
    }

    static bool Set(__user_cap_data_struct (&data)[2])
    {
        __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
        return syscall(SYS_capset, &header, data) == 0;
    }

    __user_cap_data_struct saved[2] = {};
    bool changed = false;
};
