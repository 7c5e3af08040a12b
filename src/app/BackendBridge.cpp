#include "app/BackendBridge.h"

#include <atomic>

namespace {
std::atomic<BackendBridge*> registeredBackendBridge{nullptr};
} // namespace

BackendBridge::~BackendBridge()
{
    BackendBridge* self = this;
    registeredBackendBridge.compare_exchange_strong(self, nullptr);
}

BackendBridge* BackendBridge::registered()
{
    return registeredBackendBridge.load();
}

void BackendBridge::registerBridge(BackendBridge* bridge)
{
    registeredBackendBridge.store(bridge);
}
