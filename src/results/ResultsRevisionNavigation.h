#pragma once

#include "app/BackendEndpointRef.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class BackendEndpoint;
class QLabel;
class QToolButton;
class QPushButton;
class ResultsSession;

// The header's revision bar: Previous, "Revision N of M" (or "N/M" when narrow), Next and, on an
// older revision, Latest. It keeps no state: it follows the session and calls its stepping.
class ResultsRevisionNavigation : public QWidget
{
    Q_OBJECT
public:
    ResultsRevisionNavigation(ResultsSession* session, BackendEndpoint* backend, QWidget* parent = nullptr);

    // Whether the header shows the bar: a committed item of a project with several revisions.
    static bool isOffered(const ResultsSession& session);
    // "Revision N of M" or "N/M".
    static QString positionLabel(qint64 number, qint64 count, bool compact);
    static bool isAtLatestRevision(const std::optional<qint64>& number, const std::optional<qint64>& count);

    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    // The width the full form needs.
    int fullWidthHint() const;

    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QLabel* positionText() const { return m_position; }
    QPushButton* latestButton() const { return m_latest; }

    void refresh();

private:
    QPointer<ResultsSession> m_session;
    BackendEndpointRef m_backend;
    QToolButton* m_previous;
    QLabel* m_position;
    QToolButton* m_next;
    QPushButton* m_latest;
    bool m_compact = false;
};
