#pragma once

#include "app/BackendEndpointRef.h"
#include "app/TrustSeverity.h"
#include "platform/OwnedTask.h"
#include "trust/TrustSummaryPayload.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <optional>

class ActivityViewModel;
class BackendEndpoint;
class QLabel;
class QNetworkAccessManager;
class QPushButton;
class QVBoxLayout;
class TrustCapsuleLabel;
class TrustPlate;

// The "System status" card of the session status card: the trust summary of the agent's runs,
// schedules and services as rows with a severity each. It fetches "activity/trust_summary" when
// it comes on screen, 45 s after each fetch, 0.75 s after activity changes and when the backend
// becomes ready; a summary once shown stays when later fetches fail.
class TrustSummaryCardView : public QWidget
{
    Q_OBJECT
public:
    struct Row
    {
        QString id;
        QString label;
        QString detail;
        TrustSeverity severity = TrustSeverity::info;
        bool operator==(const Row&) const = default;
    };

    struct ScheduleLine
    {
        QString title;
        QString shortID;
        QString nextRun;
        QString lastRun;
        bool operator==(const ScheduleLine&) const = default;
    };

    TrustSummaryCardView(ActivityViewModel* activity, BackendEndpoint* backend, QWidget* parent = nullptr);

    ActivityViewModel* activity() const { return m_activity; }

    // --- rows and texts, pure functions of the payload ----------------------------------------
    static QList<Row> rows(const std::optional<TrustSummaryPayload>& payload);
    static TrustSeverity overallSeverity(const QList<Row>& rows);
    static qsizetype attentionCount(const QList<Row>& rows);
    static QString statusSummaryText(const std::optional<QString>& fetchError,
                                     const std::optional<TrustSummaryPayload>& payload, const QList<Row>& rows);
    static QString engineLabel(const std::optional<QString>& engine);
    static QString meshDetail(const TrustSummaryPayload::MeshPayload& mesh);
    static QString memoryDetail(std::optional<bool> workspaceReachable, const QString& trimmedFolderName);
    static void appendMemoryRow(const TrustSummaryPayload::MemoryPayload& memory, QList<Row>& rows);
    static void appendKnowledgeRow(const TrustSummaryPayload::KnowledgePayload& knowledge, QList<Row>& rows);
    // The lines of the first three schedule hints.
    static QList<ScheduleLine> scheduleLines(const std::optional<TrustSummaryPayload>& payload);
    static ScheduleLine scheduleLine(const TrustSummaryPayload::ScheduleHint& hint);
    // "MM-dd HH:mm" in the local zone for an internet date-time; "—" when blank; else the
    // first 16 characters.
    static QString scheduleTimeText(const QString& text);
    // The accessibility word of a row's severity: "OK", "Info", "Needs attention", "Blocked".
    static QString severityWord(TrustSeverity severity);
    // "now", "1 minute ago", "3 hours ago", "2 days ago".
    static QString relativeUpdateText(const QDateTime& date, const QDateTime& now);

    // --- state ----------------------------------------------------------------------------------
    const std::optional<TrustSummaryPayload>& payload() const { return m_payload; }
    const std::optional<QString>& fetchError() const { return m_fetchError; }
    const std::optional<QString>& staleRefreshError() const { return m_staleRefreshError; }
    const std::optional<QDateTime>& lastUpdatedAt() const { return m_lastUpdatedAt; }
    quint64 refreshGeneration() const { return m_refreshGeneration; }

    // Cancels the running fetch and starts a new one.
    void refresh();
    // The "Trust & history" button: marks the trust section to be scrolled to and opens Diagnostics.
    void openTrustHistory();
    // The current signature of the activity lists.
    qint64 activitySignature() const;

    void setRequestTimeout(std::chrono::milliseconds timeout) { m_requestTimeout = timeout; }
    void setDebounceInterval(std::chrono::milliseconds interval) { m_debounce.setInterval(interval); }
    void setRefreshInterval(std::chrono::milliseconds interval) { m_periodic.setInterval(interval); }

    // Shown parts, for tests.
    TrustCapsuleLabel* badge() const { return m_badge; }
    QLabel* statusLabel() const { return m_statusLabel; }
    QLabel* staleErrorLabel() const { return m_staleErrorLabel; }
    QLabel* updatedLabel() const { return m_updatedLabel; }
    QPushButton* historyButton() const { return m_historyButton; }
    QList<QWidget*> rowViews() const { return m_rowViews; }
    QList<QWidget*> scheduleViews() const { return m_scheduleViews; }

signals:
    void stateChanged();
    // A fetch ended, whatever its outcome.
    void fetchFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QCoro::Task<> fetch(CancelToken token, quint64 generation);
    void setFailure(bool payloadOnScreen, const QString& stale, const QString& fresh);
    void apply(quint64 generation, const TrustSummaryPayload& payload);
    void cancelTasks();
    void activityChanged();
    void backendConnectionChanged();

    // What the card's body shows: while it stays the same, the body is not built again.
    struct BodyShown
    {
        bool hasPayload = false;
        std::optional<QString> fetchError;
        QList<Row> rows;
        std::optional<QString> staleRefreshError;
        QList<ScheduleLine> schedules;
        bool hasUpdatedLine = false;
        bool operator==(const BodyShown&) const = default;
    };

    void buildLayout();
    void rebuild();
    void refreshUpdatedLine();
    void showBodyNow();

    ActivityViewModel* m_activity;
    BackendEndpointRef m_backend;
    QPointer<QNetworkAccessManager> m_session;
    bool m_backendWasReady = false;
    qint64 m_lastSignature = 0;

    std::optional<TrustSummaryPayload> m_payload;
    std::optional<QString> m_fetchError;
    std::optional<QString> m_staleRefreshError;
    std::optional<QDateTime> m_lastUpdatedAt;
    quint64 m_refreshGeneration = 0;
    std::chrono::milliseconds m_requestTimeout{45000};

    QTimer m_debounce;
    QTimer m_periodic;
    QTimer m_updatedTicker;

    TrustPlate* m_plate = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_note = nullptr;
    TrustCapsuleLabel* m_badge = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QLabel* m_statusLabel = nullptr;
    QLabel* m_staleErrorLabel = nullptr;
    QLabel* m_updatedLabel = nullptr;
    QPushButton* m_historyButton = nullptr;
    QList<QWidget*> m_rowViews;
    QList<QWidget*> m_scheduleViews;
    std::optional<BodyShown> m_bodyShown;

    // Last: cancelled before the state above goes away.
    OwnedTask m_fetchTask;
};
