#include "support/TestNetworkPath.h"

#include <algorithm>
#include <vector>

namespace {

struct TestNetworkState
{
    bool online = true;
    std::vector<TestNetworkPath*> started;
};

TestNetworkState& testNetworkState()
{
    static TestNetworkState state;
    return state;
}

} // namespace

TestNetworkPath::TestNetworkPath() = default;

TestNetworkPath::~TestNetworkPath()
{
    std::erase(testNetworkState().started, this);
}

void TestNetworkPath::start()
{
    TestNetworkState& state = testNetworkState();
    if (std::find(state.started.begin(), state.started.end(), this) == state.started.end())
        state.started.push_back(this);
    emit updated(state.online);
}

void TestNetworkPath::install(bool online)
{
    testNetworkState().online = online;
    NetworkPath::setFactory([] { return std::make_unique<TestNetworkPath>(); });
}

void TestNetworkPath::setOnline(bool online)
{
    TestNetworkState& state = testNetworkState();
    state.online = online;
    const std::vector<TestNetworkPath*> started = state.started;
    for (TestNetworkPath* path : started)
        emit path->updated(online);
}

bool TestNetworkPath::online()
{
    return testNetworkState().online;
}
