#pragma once

#include <QObject>

// The tracker of running and recently completed subagents, one per main window root.
class SubagentTracker : public QObject
{
    Q_OBJECT
public:
    explicit SubagentTracker(QObject* parent = nullptr);
};
