#include "journeys/FirstLaunchJourney.h"

// The first launch on the Recommended path, in a home of its own.
class TestJourneyFirstLaunchRecommended : public FirstLaunchJourney
{
    Q_OBJECT
public:
    TestJourneyFirstLaunchRecommended()
        : FirstLaunchJourney("TestJourneyFirstLaunchRecommended", FirstLaunchPath::recommended)
    {
    }
};

KAVO_JOURNEY_TEST(TestJourneyFirstLaunchRecommended)
#include "TestJourneyFirstLaunchRecommended.moc"
