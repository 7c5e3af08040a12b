#pragma once

#include <QObject>
#include <QString>

// The tracker of running and recently completed subagents, one per main window root.
class SubagentTracker : public QObject
{
    Q_OBJECT
public:
    explicit SubagentTracker(QObject* parent = nullptr);

    // The name shown for an agent profile: the given display text when it is not blank, else a
    // known profile's name, else the id unchanged.
    static QString displayName(const QString& profileID, const QString& displayText);
};
