#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"
#include "trust/TrustCenterRecords.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class BackendEndpoint;
class QLabel;

class QNetworkAccessManager;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class TrustCapsuleLabel;
class TrustDisclosureGroup;
class TrustPlate;

// The trust section of the Diagnostics pane: what the agent may do (each allowance can be turned
// off), the decisions the user made and the agent's recent actions. It loads its three lists
// each time it comes on screen and after a revoke; a failed reload keeps what is shown.
class TrustDiagnosticsSection : public QWidget
{
    Q_OBJECT
public:
    explicit TrustDiagnosticsSection(BackendEndpoint* backend, QWidget* parent = nullptr);

    const QList<TrustAllowancesResponse::AllowanceRow>& allowances() const { return m_allowances; }
    const QList<TrustConsentEventsResponse::ConsentEvent>& consentEvents() const { return m_consentEvents; }
    const QList<TrustReceiptsResponse::Receipt>& receipts() const { return m_receipts; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& fetchError() const { return m_fetchError; }
    qint64 pendingBadge() const { return m_pendingBadge; }
    const std::optional<QString>& revokeTarget() const { return m_revokeTarget; }
    bool isRevoking() const { return m_isRevoking; }

    // Starts a load of the three lists; a newer load supersedes a running one.
    void refresh();
    // An allowance row's "Turn off": records the pending revoke and asks for confirmation.
    void askToRevoke(const QString& target, const TrustAllowancesResponse::AllowanceRow& row);
    // The confirmation's "Turn off": sends the revoke when one is pending.
    void confirmRevoke();
    // The confirmation's "Cancel" or any other dismissal.
    void cancelRevoke();

    // The confirmation's title and message for the pending revoke.
    QString revokeDialogTitle() const;
    QString revokeDialogMessage() const;

    // The link a row without "Turn off" offers for its settings pane: button title and the
    // notification it posts; nothing for an unknown pane (compared exactly).
    struct PaneLink
    {
        QString title;
        QString notification;
    };
    static std::optional<PaneLink> linkedPane(const QString& settingsPane);

    // The standard phrase of an HTTP status ("Internal Server Error").
    static QString httpStatusPhrase(int status);

    // Layout parts, for tests.
    QLabel* errorLabel() const { return m_errorLabel; }
    TrustCapsuleLabel* badgeLabel() const { return m_badge; }
    QProgressBar* loadingIndicator() const { return m_loadingIndicator; }
    QPushButton* refreshButton() const { return m_refreshButton; }
    TrustDisclosureGroup* allowancesGroup() const { return m_allowancesGroup; }
    TrustDisclosureGroup* decisionsGroup() const { return m_decisionsGroup; }
    TrustDisclosureGroup* actionsGroup() const { return m_actionsGroup; }
    QMessageBox* revokeDialog() const { return m_revokeDialog; }

signals:
    void stateChanged();
    // A load ended (applied, failed or superseded).
    void loadFinished();
    // A revoke ended and its clean-up ran.
    void revokeFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QCoro::Task<> load(CancelToken token);
    QCoro::Task<> revoke(CancelToken token, QString target);
    void endRevoke();
    void setFetchError(const std::optional<QString>& error);
    void backendConnectionChanged();
    void presentRevokeDialog();

    void buildLayout();
    void restyle();
    void rebuildRows();
    QWidget* makeAllowanceRow(const TrustAllowancesResponse::AllowanceRow& row);
    QWidget* makeDecisionRow(const TrustConsentEventsResponse::ConsentEvent& event);
    // A command (a decision's, an allowance's) as the question showed it.
    QWidget* makeCommandLines(const QString& command, QWidget* parent) const;
    QWidget* makeActionRow(const TrustReceiptsResponse::Receipt& receipt);

    BackendEndpointRef m_backend;
    QPointer<QNetworkAccessManager> m_session;
    std::optional<QString> m_seenBaseURL;

    QList<TrustAllowancesResponse::AllowanceRow> m_allowances;
    QList<TrustConsentEventsResponse::ConsentEvent> m_consentEvents;
    QList<TrustReceiptsResponse::Receipt> m_receipts;
    bool m_isLoading = false;
    std::optional<QString> m_fetchError;
    qint64 m_pendingBadge = 0;
    std::optional<QString> m_revokeTarget;
    QString m_revokeLabel;
    QString m_revokeLimit;
    bool m_isRevoking = false;
    quint64 m_loadGeneration = 0;

    TrustPlate* m_plate = nullptr;
    QLabel* m_shield = nullptr;
    QLabel* m_title = nullptr;
    TrustCapsuleLabel* m_badge = nullptr;
    QPushButton* m_refreshButton = nullptr;
    QWidget* m_errorLine = nullptr;
    QLabel* m_errorLabel = nullptr;
    QProgressBar* m_loadingIndicator = nullptr;
    TrustDisclosureGroup* m_allowancesGroup = nullptr;
    TrustDisclosureGroup* m_decisionsGroup = nullptr;
    TrustDisclosureGroup* m_actionsGroup = nullptr;
    QPointer<QMessageBox> m_revokeDialog;

    // Last: cancelled before the state above goes away.
    OwnedTask m_loadTask;
    OwnedTask m_revokeTask;
};
