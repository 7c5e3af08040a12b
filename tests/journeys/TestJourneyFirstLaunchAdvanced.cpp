#include "journeys/FirstLaunchJourney.h"

// The first launch on the Advanced path, in a home of its own.
class TestJourneyFirstLaunchAdvanced : public FirstLaunchJourney
{
    Q_OBJECT
public:
    TestJourneyFirstLaunchAdvanced()
        : FirstLaunchJourney("TestJourneyFirstLaunchAdvanced", FirstLaunchPath::advanced)
    {
    }
};

KAVO_JOURNEY_TEST(TestJourneyFirstLaunchAdvanced)
#include "TestJourneyFirstLaunchAdvanced.moc"
