#pragma once

#include <QObject>
#include <QPointer>

#include "platform/Updater.h"

// Starts the software updater at most once per process, whichever caller comes first.
class UpdaterLaunchCoordinator : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    Updater* controller() const { return m_controller; }
    void setController(Updater* controller) { m_controller = controller; }
    bool started() const { return m_started; }

    // Returns without effect when already started or when no controller is known yet.
    void startIfNeeded(const QString& reason);

signals:
    void updaterStarted(const QString& reason);

private:
    QPointer<Updater> m_controller;
    bool m_started = false;
};
