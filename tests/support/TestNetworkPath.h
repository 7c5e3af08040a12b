#pragma once

#include "platform/NetworkPath.h"

// The network path a test sets by hand instead of the machine's: every path the features make
// while it is installed reports `online()` when started and each change `setOnline` makes. Each
// test environment installs it online, so no test depends on the machine's network.
class TestNetworkPath final : public NetworkPath
{
public:
    TestNetworkPath();
    ~TestNetworkPath() override;

    void start() override;

    static void install(bool online);
    static void setOnline(bool online);
    static bool online();
};
