#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"
#include "trust/AboutYouClient.h"
#include "trust/AboutYouDocument.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <optional>

class BackendEndpoint;



// The state and logic of one About You window: locked until the owner unlocks it, then the
// profile, its learned lines, overlaps and corrections; edits, saves and verdicts; and the lock
// again when the window closes, after ten idle minutes or when the ticket runs out.
//
// Every lock starts a new epoch: requests still under way from before it are dropped when they
// answer, so nothing of the profile comes back into a locked model. A save applies its reply
// only when the document did not change while it was under way.
class AboutYouViewModel : public QObject
{
    Q_OBJECT
public:
    enum class Phase { locked, unlocking, loading, ready };
    Q_ENUM(Phase)

    static constexpr int kRecentLimit = 12;
    static constexpr int kOverlapLimit = 6;
    static constexpr std::chrono::seconds kIdleLimit{600};
    static constexpr std::chrono::seconds kIdleCheckInterval{30};

    explicit AboutYouViewModel(QObject* parent = nullptr);
    ~AboutYouViewModel() override;

    Phase phase() const { return m_phase; }
    const AboutYouDocument& document() const { return m_document; }
    const QList<AboutYouRecentEntry>& recent() const { return m_recent; }
    const QList<AboutYouOverlapCluster>& overlapClusters() const { return m_overlapClusters; }
    const QSet<QString>& dismissedOverlapIDs() const { return m_dismissedOverlapIDs; }
    const QList<AboutYouCorrection>& corrections() const { return m_corrections; }
    std::optional<QDateTime> lastSavedAt() const { return m_lastSavedAt; }
    bool isSaving() const { return m_isSaving; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    std::optional<QString> statusMessage() const { return m_statusMessage; }
    const QString& rawMarkdown() const { return m_rawMarkdown; }
    bool showingRaw() const { return m_showingRaw; }

    BackendEndpoint* backend() const;
    void setBackend(BackendEndpoint* backend);
    QDateTime lastInteraction() const { return m_lastInteraction; }
    // Activity for the idle lock.
    void noteInteraction();
    // The raw editor's text as typed; typing counts as activity.
    void setRawMarkdown(const QString& text);
    // "Keep both": the whole cluster leaves the view.
    void dismissOverlap(const QString& clusterID);

    // The operations the views start and do not wait for.
    QCoro::Task<> unlock();
    void lock();
    QCoro::Task<> reload();
    QCoro::Task<> save();
    void toggleRaw();
    void updateItem(const QUuid& sectionID, int index, const QString& text);
    void updateSubsectionItem(const QUuid& sectionID, const QUuid& subsectionID, int index, const QString& text);
    void addItem(const QUuid& sectionID, const QString& text);
    void removeItem(const QUuid& sectionID, int index);
    QCoro::Task<> forgetRecent(AboutYouRecentEntry entry);
    QCoro::Task<> confirmRecent(AboutYouRecentEntry entry);
    // A learned line said again in the user's words: the new wording is added to the entry's
    // section (a new one under its label when there is none) and saved before the old one is forgotten.
    QCoro::Task<> rewordRecent(AboutYouRecentEntry entry, QString text);
    QCoro::Task<> removeOverlapLine(QString text);
    QCoro::Task<> exclude(QString text, bool offLimits);
    QCoro::Task<> restoreExclusion(QString text, bool offLimits);
    QCoro::Task<> removeCorrection(AboutYouCorrection correction);

    // The idle check, also run by the timer: locks after the idle limit or once the ticket has run out.
    void checkIdle();
    // Tests shorten the timer.
    void setIdleCheckInterval(std::chrono::milliseconds interval);
    bool idleTimerActive() const { return m_idleTimer.isActive(); }

    // "Won't come up again." with the count of older mentions also cleared.
    static QString exclusionMessage(qint64 purgedTotal);

signals:
    void phaseChanged();
    // The document was replaced or changed in structure (not by typing in a line).
    void documentChanged();
    void recentChanged();
    void overlapsChanged();
    void correctionsChanged();
    void messagesChanged();
    void savingChanged();
    void showingRawChanged();
    // The raw text was set by the model (not by the editor's own typing).
    void rawMarkdownChanged();

private:
    struct AboutYouAccess
    {
        AboutYouClient client;
        QString ticket;
    };

    std::optional<AboutYouClient> makeClient() const;
    // Client and valid ticket, or the lock with its message.
    std::optional<AboutYouAccess> access();
    void failWith(const AboutYouError& error);
    void startIdleTimer();
    void setPhase(Phase phase);
    void setError(std::optional<QString> text);
    void setStatus(std::optional<QString> text);
    void setDocument(AboutYouDocument document);
    void setRaw(QString text);
    void markEdited() { ++m_editRevision; }
    AboutYouDocument::Section* findSection(const QUuid& id);
    void removeRecentWhere(const std::function<bool(const AboutYouRecentEntry&)>& matches);
    void appendLine(AboutYouDocument::Section& section, const QString& text);

    QCoro::Task<> doUnlock(CancelToken token);
    QCoro::Task<> doReload(CancelToken token);
    QCoro::Task<> doSave(CancelToken token);
    QCoro::Task<> doSaveAndForget(CancelToken token, QString removed);
    QCoro::Task<> doForgetRecent(CancelToken token, AboutYouRecentEntry entry);
    QCoro::Task<> doConfirmRecent(CancelToken token, AboutYouRecentEntry entry);
    QCoro::Task<> doRewordRecent(CancelToken token, AboutYouRecentEntry entry, QString text);
    QCoro::Task<> doRemoveOverlapLine(CancelToken token, QString text);
    QCoro::Task<> doExclude(CancelToken token, QString text, bool offLimits);
    QCoro::Task<> doRestoreExclusion(CancelToken token, QString text, bool offLimits);
    QCoro::Task<> doRemoveCorrection(CancelToken token, AboutYouCorrection correction);

    Phase m_phase = Phase::locked;
    AboutYouDocument m_document = AboutYouDocument::empty();
    QList<AboutYouRecentEntry> m_recent;
    QList<AboutYouOverlapCluster> m_overlapClusters;
    QSet<QString> m_dismissedOverlapIDs;
    QList<AboutYouCorrection> m_corrections;
    std::optional<QDateTime> m_lastSavedAt;
    bool m_isSaving = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_statusMessage;
    QString m_rawMarkdown;
    bool m_showingRaw = false;
    BackendEndpointRef m_backend;
    QDateTime m_lastInteraction;
    quint64 m_editRevision = 0;
    QTimer m_idleTimer;
    // Cancelled by every lock and by destruction; each operation runs under the one current at its start.
    CancelToken m_epoch;
};
