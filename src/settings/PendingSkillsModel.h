#pragma once

#include "app/BackendReply.h"
#include "app/PaneAction.h"
#include "app/PaneAlert.h"
#include "platform/OwnedTask.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class PreferencesViewModel;

// The pending workflow updates: the list, the proposal shown in the detail sheet and the
// decisions on it. Widgets show `state()`; every change emits changed().
class PendingSkillsModel : public QObject
{
    Q_OBJECT
public:
    struct State
    {
        QList<QJsonObject> proposals;
        bool isLoading = true;
        std::optional<QString> errorMessage;
        std::optional<QJsonObject> selectedProposal;
        bool showDetail = false;
        // The detail's decision in progress and the outcome of its last accept.
        bool isAccepting = false;
        bool isRejecting = false;
        std::optional<QString> resultMessage;
        // The outcome of the last decision, kept on the list after the detail closed.
        std::optional<QString> lastDecision;
        // Asks before an accept replaces the workflow file.
        PaneAlert alert;
    };

    explicit PendingSkillsModel(PreferencesViewModel* viewModel, QObject* parent = nullptr);

    const State& state() const { return m_state; }

    void loadProposals();
    void cancelLoad();
    void openProposal(const QJsonObject& record);
    void rejectAll();
    // Asks to replace the workflow file; answerAlert() with "replace" accepts.
    void askToAccept();
    void answerAlert(const QString& answer);
    void accept();
    void reject();
    void closeDetail();

    // The record's "id", or a fresh upper-case UUID when it has none.
    static QString proposalID(const QJsonObject& record);
    // The record's text under `key`, empty when missing or not text.
    static QString stringValue(const QJsonObject& record, const QString& key);
    static bool isStale(const QJsonObject& record);
    // The origin line of a "metrics" value; nothing for unknown sources.
    static std::optional<QString> outcomeSourceLabel(const QJsonValue& metrics);
    // "62.5%": a fraction as a percentage with one decimal.
    static QString scorePercent(double fraction);
    // The replace confirmation's message for a workflow name.
    static QString confirmationMessage(const QString& skillName);

signals:
    void changed();
    void proposalsLoaded();
    void proposalOpenEnded(bool opened);
    void decisionEnded();

private:
    QCoro::Task<> loadBody(CancelToken token);
    // Sends `decision` on the selected proposal, `inProgress` set meanwhile; a reply that went
    // out goes to `conclude`.
    void decide(const QString& decision, bool State::*inProgress,
                std::function<void(const BackendReply& reply)> conclude);
    void afterDecision();
    void update() { emit changed(); }

    QPointer<PreferencesViewModel> m_viewModel;
    State m_state;
    OwnedTask m_loadTask;
    OwnedTask m_openTask;
    PaneAction* m_decision = nullptr;
    PaneAction* m_rejectAll = nullptr;
    OwnedTask m_reloadTask;
};
