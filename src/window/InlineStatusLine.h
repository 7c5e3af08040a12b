#pragma once

#include "app/TrustSeverity.h"
#include "design/InlineStatusBanner.h"
#include "platform/OwnedTask.h"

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
    // How long each status stays (tests shorten it).
    void setLifetime(std::chrono::milliseconds lifetime) { m_lifetime = lifetime; }

signals:
    void changed();

private:
    std::optional<InlineStatusBanner::Status> m_status;
    std::chrono::milliseconds m_lifetime{5000};
    quint64 m_generation = 0;
    OwnedTask m_dismissTask;
};
