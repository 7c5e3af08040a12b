#pragma once

#include "app/BackendReply.h"
#include "app/PreferencesEnvironment.h"
#include "app/PreferencesPage.h"
#include "platform/OwnedTask.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <list>
#include <memory>
#include <optional>

class DeclaredPreferences;
class PreferencesViewModel;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The settings pane of the mesh: identity and discovery, the handoff critic, rapport memory,
// known peers with their controls, discovered peers, pending requests, peer proposals and active
// sessions. Every action ends with a reload of the whole mesh state; each area keeps one status
// line that a reload never clears.
class MeshPrefsPane : public PreferencesPage
{
    Q_OBJECT
public:
    struct State
    {
        QList<QJsonObject> knownPeers;
        QList<QJsonObject> sessions;
        QList<QJsonObject> discovered;
        QList<QJsonObject> pending;
        QList<QJsonObject> proposals;
        bool proposalsEnabled = false;
        QString proposalStatusMessage;
        bool isLoading = false;
        QString connectStatusMessage;
        bool meshRapportMemoryEnabled = true;
        bool meshRapportDigestInMainChat = true;
        QString meshRapportDigestStyle = QStringLiteral("normal");
        qint64 meshRapportPeerCount = 0;
        QString meshRapportLastSeen;
        QString meshRapportStatusMessage;
        QJsonObject discoveryDebug;
        QHash<QString, QString> nicknameDrafts;
        QSet<QString> mutedFingerprints;
        QSet<QString> rapportMutedFingerprints;
        bool handoffCriticMeshEnabled = false;
    };

    MeshPrefsPane(PreferencesViewModel* viewModel, const PreferencesEnvironment& environment,
                  QWidget* parent = nullptr);

    const State& state() const { return m_state; }
    void setNicknameDraft(const QString& fingerprint, const QString& nickname);

    // Reloads every part of the mesh state, one read after another.
    void reload();
    QCoro::Task<> performReload(CancelToken token);

    // Actions; each runs in its own task and ends with a reload where its area says so.
    void saveRapportSettings(std::optional<bool> memoryEnabled, std::optional<bool> digestInMainChat,
                             std::optional<QString> digestStyle);
    void clearRapportMemory();
    void saveHandoffCritic(bool enabled);
    void connectToPeer(const QJsonObject& entry);
    void respondToPendingRequest(const QJsonObject& entry, const QString& answer);
    void dismissProposal(const QString& proposalID);
    void promoteProposal(const QString& proposalID);
    void clearAllProposals();
    void exportProposals();
    void removePeer(const QJsonObject& row);
    void saveNickname(const QString& fingerprint, bool clearIntroHint = false);
    void setTrustedForTasks(const QString& fingerprint, bool trusted);
    void setPeerMuted(const QString& fingerprint, bool muted);
    void setRapportPaused(const QString& fingerprint, bool paused);

    // Reads of the state and texts, also for tests.
    bool isTrustedForTasks(const QString& fingerprint) const;
    bool isPeerMuted(const QString& fingerprint) const;
    bool isRapportPaused(const QString& fingerprint) const;
    bool isPeerOnline(const QString& fingerprint) const;
    bool showsUtilityModelHint() const;
    static QString shortPeerLabel(const QString& fingerprint);
    // The lines under the discovery hint, with whether the first is an error.
    static QStringList discoveryStatusLines(const QJsonObject& identity, const QJsonObject& discovery, bool* isError = nullptr);
    static QString connectStatusText(const BackendReply& reply, const QString& address, int port);

    // Where an export is written; tests replace the save dialog.
    std::function<QString()> chooseExportPath;

signals:
    // A reload ended.
    void reloaded();
    // An action ended (after its reload, when it has one).
    void actionFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Asks before a change that forgets what the user kept; `action` runs only on the destructive answer.
    void confirmThen(const QString& question, const QString& detail, const QString& actionText,
                     std::function<void()> action);
    void startAction(std::function<QCoro::Task<>(CancelToken)> body);
    void syncHandoffCritic();
    // A change of the pane: waits for the backend, sends with a 20-second limit on the settings
    // session; the reply, or nothing when the backend never became ready.
    QCoro::Task<std::optional<BackendReply>> sendChange(CancelToken token, QString path, QByteArray method,
                                                        std::optional<QJsonObject> body);
    QCoro::Task<> performProposalAction(CancelToken token, QString path, QByteArray method,
                                        std::optional<QJsonObject> body, QString successText, QString failureFormat,
                                        bool exporting);
    QCoro::Task<> performPeerPost(CancelToken token, QString path, QJsonObject body);

    void render();
    QWidget* buildHeader(QWidget* parent);
    QWidget* buildRapport(QWidget* parent);
    QWidget* buildKnownPeers(QWidget* parent);
    QWidget* buildDiscovered(QWidget* parent);
    QWidget* buildPending(QWidget* parent);
    QWidget* buildProposals(QWidget* parent);
    QWidget* buildSessions(QWidget* parent);

    PreferencesViewModel* m_viewModel;
    PreferencesEnvironment m_environment;
    State m_state;
    DeclaredPreferences* m_preferences = nullptr;
    // The handoff critic's declared name.
    QString m_critic;
    QString m_rapportMemory;
    QString m_rapportInMainChat;
    bool m_shownOnce = false;
    // Whether each known peer's card last showed it online, so a rebuilt card springs from there.
    QHash<QString, bool> m_shownOnline;
    QVBoxLayout* m_sections = nullptr;
    std::list<std::unique_ptr<OwnedTask>> m_actions;
};
