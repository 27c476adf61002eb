// Routes beep() to whatever bell the screen installed.
#include <Beep.h>

#include <atomic>

namespace {
std::atomic<void (*)()> beepHandler{nullptr};
std::atomic<int32> beepCount{0};
} // namespace

status_t beep()
{
    beepCount.fetch_add(1);
    if (auto handler = beepHandler.load())
        handler();
    return B_OK;
}

namespace vorn {
void SetBeepHandler(void (*handler)())
{
    beepHandler.store(handler);
}
int32 BeepCount()
{
    return beepCount.load();
}
} // namespace vorn
