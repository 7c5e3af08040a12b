#pragma once

#include "app/BackendEndpointRef.h"
#include "chat/approvals/CapabilityEnableCardMode.h"
#include "chat/approvals/CapabilityEnableOutcome.h"
#include "platform/OwnedTask.h"

#include <QObject>
#include <QString>

#include <optional>

class BackendEndpoint;

// The state and the tasks of one capability card: the check run whenever the card comes on
// screen (and again on "kavo.capabilityPrefsDidChange"), and the enable behind its button.
// Nothing is stored: the state lives as long as the card.
class CapabilityEnableCardModel : public QObject
{
    Q_OBJECT
public:
    using Mode = CapabilityEnableCardMode;

    CapabilityEnableCardModel(BackendEndpoint* backend, Mode mode, QObject* parent = nullptr);

    const Mode& mode() const { return m_mode; }
    // A mode with another task key clears the state and checks again while on screen.
    void setMode(const Mode& mode);

    bool inProgress() const { return m_inProgress; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const std::optional<QString>& successMessage() const { return m_successMessage; }
    bool showPlaywrightHint() const { return m_showPlaywrightHint; }
    bool terminalBlocked() const { return m_terminalBlocked; }
    bool companionSettingsOnly() const { return m_companionSettingsOnly; }

    // What the card shows, derived from the state.
    QString title() const;
    QString body() const;
    static QString playwrightHintText();
    bool showsError() const;
    bool showsSettingsButton() const;
    QString settingsButtonTitle() const;
    bool showsEnableRow() const;
    // Without any button the card's texts read as one accessibility element.
    bool combinesAccessibility() const;

    // The card came on screen: clear the state and check. Leaving the screen stops the check.
    void appeared();
    void disappeared();
    bool isOnScreen() const { return m_onScreen; }

    void enable();
    void openSettings();

signals:
    // `animated`: the change is the success of an enable, shown with the motion fade.
    void changed(bool animated);

private:
    void clearState();
    void startCheck();
    QCoro::Task<> runStatusCheck(CancelToken token);
    void applyOutcome(const CapabilityEnableOutcome& outcome);
    bool usesAccessSettings() const;

    BackendEndpointRef m_backend;
    Mode m_mode;
    bool m_onScreen = false;
    bool m_inProgress = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_successMessage;
    bool m_showPlaywrightHint = false;
    bool m_terminalBlocked = false;
    bool m_companionSettingsOnly = false;
    OwnedTask m_enableTask;
    OwnedTask m_checkTask;
};
