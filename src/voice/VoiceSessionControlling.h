#pragma once

#include "chat/engine/VoiceSessionState.h"

#include <QObject>
#include <QString>

#include <optional>

class BackendEndpoint;

// The control interface of a hands-free voice session, as the views see it: its published state
// with change signals, and the operations that steer it. A controller that only reports its
// state (a view's test double) keeps the neutral defaults of everything else.
class VoiceSessionControlling : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual VoiceSessionState sessionState() const = 0;
    virtual bool isSessionActive() const { return false; }
    virtual QString partialTranscript() const { return {}; }
    virtual QString finalTranscript() const { return {}; }
    // Microphone input level, 0 to 1.
    virtual double level() const { return 0; }
    virtual QString statusDetail() const { return {}; }
    virtual bool diagnosticsReady() const { return false; }
    virtual bool isMuted() const { return false; }
    virtual std::optional<QString> blockingSetupAlert() const { return std::nullopt; }

    virtual void start(BackendEndpoint* backend, const QString& threadID) { Q_UNUSED(backend) Q_UNUSED(threadID) }
    virtual void stop() {}
    virtual void interrupt() {}
    virtual void panicStop() {}
    virtual void setMuted(bool muted) { Q_UNUSED(muted) }
    virtual void restart(BackendEndpoint* backend, const QString& threadID) { Q_UNUSED(backend) Q_UNUSED(threadID) }
    virtual void copyDiagnostics() {}
    virtual void dismissBlockingSetupAlert() {}

signals:
    void sessionStateChanged();
    // Any published value other than the state, the level and the setup alert.
    void detailsChanged();
    void levelChanged();
    void blockingSetupAlertChanged();
};
