#pragma once

#include "chat/engine/VoiceSessionState.h"

#include <QObject>

// A voice session controller as the views that only watch it see it: its current state, and a
// signal when that changes.
class VoiceSessionControlling : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual VoiceSessionState sessionState() const = 0;

signals:
    void sessionStateChanged();
};
