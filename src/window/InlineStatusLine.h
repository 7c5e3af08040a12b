#pragma once

#include "app/TrustSeverity.h"
#include "design/InlineStatusBanner.h"
#include "platform/AppClock.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

// The main window's one transient status line: a status shows for its whole lifetime, and a
// later one takes its place with a lifetime of its own.
class InlineStatusLine : public QObject
{
    Q_OBJECT
public:
    explicit InlineStatusLine(QObject* parent = nullptr);

    const std::optional<InlineStatusBanner::Status>& status() const { return m_status; }
    void show(const QString& message, TrustSeverity severity);
    void dismiss();
    // How long each status stays, and the clock that counts it (tests step their own).
    void setLifetime(std::chrono::milliseconds lifetime) { m_lifetime = lifetime; }
    void setClock(AppClock& clock) { m_clock = &clock; }

signals:
    void changed();

private:
    std::optional<InlineStatusBanner::Status> m_status;
    std::chrono::milliseconds m_lifetime{5000};
    AppClock* m_clock = &AppClock::system();
    // Each status's end checks it is still the one shown.
    quint64 m_generation = 0;
};
