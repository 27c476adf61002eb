// The one observer of the windows' changes.
#include <AccessEvents.h>

namespace vorn::access {

std::atomic<Observer*> observer{nullptr};

void SetObserver(Observer* newObserver)
{
    observer.store(newObserver, std::memory_order_release);
}

} // namespace vorn::access
