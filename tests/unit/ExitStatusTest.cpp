// The exit status a start-up status becomes.
#include <gtest/gtest.h>

#include "VornDefs.h"

namespace {

TEST(ExitStatusTest, AFailureNeverEndsTheProcessAsSuccess)
{
    struct Case
    {
        status_t status;
        int shellSees;
    };
    const Case cases[] = {
        {B_OK, 0},
        {B_ENTRY_NOT_FOUND, 0x03},
        {B_IS_A_DIRECTORY, 0x09},
        {B_PERMISSION_DENIED, 0x02},
        // Low byte 0: these would pass for success.
        {VORN_ERROR, 1},
        {B_NO_MEMORY, 1},
        {B_FILE_ERROR, 1},
        // Exit values of a script pass through.
        {1, 1},
        {255, 255},
    };
    for (const Case& c : cases) {
        int status = exitStatusFor(c.status);
        EXPECT_EQ(status & 0xff, c.shellSees) << std::hex << c.status;
        // Where the low byte already tells failure, main returns the status
        // itself.
        if ((c.status & 0xff) != 0 || c.status == B_OK) {
            EXPECT_EQ(status, c.status);
        }
    }
    EXPECT_EQ(VORN_ERROR, status_t(0x80002000));
}

} // namespace
