#include "activity/SubagentTracker.h"

SubagentTracker::SubagentTracker(QObject* parent)
    : QObject(parent)
{
}
