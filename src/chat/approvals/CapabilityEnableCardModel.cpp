#include "chat/approvals/CapabilityEnableCardModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendReply.h"
#include "app/KavoNotifications.h"
#include "chat/approvals/CapabilityEnableOffer.h"
#include "chat/approvals/CapabilityPreferenceSwitching.h"
#include "platform/Notifications.h"

namespace {


QString alreadyEnabledText()
{
    return QStringLiteral("Already enabled — ask me again to continue.");
}

QString configurationDisabledText()
{
    return QStringLiteral("Web automation is disabled in this installation’s configuration. Settings cannot turn it on.");
}

} // namespace

CapabilityEnableCardModel::CapabilityEnableCardModel(BackendEndpoint* backend, Mode mode, QObject* parent)
    : QObject(parent), m_backend(backend), m_mode(std::move(mode))
{
    // Any enable, here or in the settings panes, may have settled what this card offers.
    Notifications::addObserver(QString::fromLatin1(kCapabilityPrefsDidChange), this,
                               [this](const Notification&) {
                                   if (m_onScreen)
                                       startCheck();
                               });
}

void CapabilityEnableCardModel::setMode(const Mode& mode)
{
    if (mode == m_mode)
        return;
    const bool keyChanged = mode.taskKey() != m_mode.taskKey();
    m_mode = mode;
    if (keyChanged && m_onScreen)
        appeared();
    else
        emit changed(false);
}

QString CapabilityEnableCardModel::title() const
{
    if (m_companionSettingsOnly) {
        if (m_mode.isEnable() && m_mode.offer->also.contains(CapabilityEnableOffer::shellExecuteKey()))
            return QStringLiteral("Shell access still off");
        if (m_mode.isEnable())
            return QStringLiteral("Related setting still off");
        return QStringLiteral("Enable in Settings");
    }
    if (m_mode.isEnable())
        return m_mode.offer->title;
    return QStringLiteral("Enable in Settings");
}

QString CapabilityEnableCardModel::body() const
{
    if (m_companionSettingsOnly) {
        if (m_mode.isEnable() && m_mode.offer->also.contains(CapabilityEnableOffer::shellExecuteKey()))
            return QStringLiteral("CLI tools may already be on, but shell command execution is still off. Turn it on in "
                                  "Settings → Advanced (device owner authentication required). Chat Enable will not "
                                  "escalate companion gates.");
        if (m_mode.isEnable() && m_mode.offer->pref == CapabilityEnableOffer::appAutomationKey())
            return QStringLiteral("A related Access setting is still off. Open Settings → Access to change it. Chat Enable "
                                  "will not escalate companion gates.");
        if (m_mode.isEnable())
            return QStringLiteral("A related Advanced setting is still off. Open Settings → Advanced to change it. Chat "
                                  "Enable will not escalate companion gates.");
        return QStringLiteral("Open Settings to finish enabling this capability.");
    }
    if (m_mode.isEnable())
        return m_mode.offer->body;
    return QStringLiteral("Open Settings → Advanced to turn this capability on, then ask again.");
}

QString CapabilityEnableCardModel::playwrightHintText()
{
    return QStringLiteral("Install Playwright in Settings → Advanced first, then click Enable again.");
}

bool CapabilityEnableCardModel::showsError() const
{
    return !m_showPlaywrightHint && m_errorMessage && !m_companionSettingsOnly;
}

bool CapabilityEnableCardModel::showsSettingsButton() const
{
    return m_showPlaywrightHint || m_companionSettingsOnly || !m_mode.isEnable();
}

bool CapabilityEnableCardModel::usesAccessSettings() const
{
    return m_mode.isEnable() && m_mode.offer->pref == CapabilityEnableOffer::appAutomationKey();
}

QString CapabilityEnableCardModel::settingsButtonTitle() const
{
    if (usesAccessSettings())
        return QStringLiteral("Open Access settings");
    return QStringLiteral("Open Advanced settings");
}

bool CapabilityEnableCardModel::showsEnableRow() const
{
    return m_mode.isEnable() && !m_successMessage && !m_terminalBlocked && !m_companionSettingsOnly;
}

bool CapabilityEnableCardModel::combinesAccessibility() const
{
    return !showsSettingsButton() && !showsEnableRow();
}

void CapabilityEnableCardModel::clearState()
{
    m_successMessage.reset();
    m_errorMessage.reset();
    m_showPlaywrightHint = false;
    m_terminalBlocked = false;
    m_companionSettingsOnly = false;
    // An enable still on its way keeps its guard, so a card shown again cannot start a second one.
    m_inProgress = m_enableTask.isRunning();
}

void CapabilityEnableCardModel::appeared()
{
    m_onScreen = true;
    clearState();
    emit changed(false);
    startCheck();
}

void CapabilityEnableCardModel::disappeared()
{
    m_onScreen = false;
    m_checkTask.cancel();
}

void CapabilityEnableCardModel::startCheck()
{
    if (!m_mode.isEnable())
        return;
    // A newer check replaces an older one, whose late answer then changes nothing.
    m_checkTask.start([this](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> check = runStatusCheck(token);
        co_await token.task(std::move(check));
    });
}

QCoro::Task<> CapabilityEnableCardModel::runStatusCheck(CancelToken token)
{
    if (!m_mode.isEnable())
        co_return;
    const CapabilityEnableOffer offer = *m_mode.offer;
    const BackendEndpointRef backend = m_backend;

    QCoro::Task<std::optional<QJsonObject>> fetchPrefs = fetchCapabilityPreferences(token, backend);
    const std::optional<QJsonObject> prefs = co_await token.task(std::move(fetchPrefs));
    if (!prefs) {
        m_errorMessage = QStringLiteral("Could not read preferences.");
        emit changed(false);
        co_return;
    }
    const QStringList keys = CapabilityEnableOffer::keysToEnable(offer);
    bool allOn = true;
    for (const QString& key : keys)
        allOn = allOn && capabilityPrefIsOn(prefs->value(key));
    const bool mainOn = capabilityPrefIsOn(prefs->value(offer.pref));

    if (keys.contains(CapabilityEnableOffer::webActScriptsKey())) {
        QCoro::Task<std::optional<PlaywrightStatus>> fetchStatus = fetchPlaywrightStatus(token, backend);
        const std::optional<PlaywrightStatus> status = co_await token.task(std::move(fetchStatus));
        if (!status) {
            m_errorMessage = QStringLiteral("Could not check Playwright status.");
            m_successMessage.reset();
            m_showPlaywrightHint = false;
            m_companionSettingsOnly = false;
            emit changed(false);
            co_return;
        }
        if (!status->webActConfigEnabled) {
            m_errorMessage = configurationDisabledText();
            m_successMessage.reset();
            m_showPlaywrightHint = false;
            m_companionSettingsOnly = false;
            m_terminalBlocked = true;
            emit changed(false);
            co_return;
        }
        if (m_terminalBlocked) {
            m_terminalBlocked = false;
            m_errorMessage.reset();
        }
    }

    if (allOn) {
        m_successMessage = alreadyEnabledText();
        m_errorMessage.reset();
        m_showPlaywrightHint = false;
        m_companionSettingsOnly = false;
        m_terminalBlocked = false;
    } else if (mainOn && !offer.also.isEmpty()) {
        m_successMessage.reset();
        m_errorMessage.reset();
        m_showPlaywrightHint = false;
        m_companionSettingsOnly = true;
        m_terminalBlocked = false;
    } else if (!m_terminalBlocked) {
        m_successMessage.reset();
        m_companionSettingsOnly = false;
    }
    emit changed(false);
}

void CapabilityEnableCardModel::enable()
{
    if (!m_mode.isEnable() || m_inProgress)
        return;
    m_inProgress = true;
    m_errorMessage.reset();
    emit changed(false);
    m_enableTask.start([this](CancelToken token) -> QCoro::Task<> {
        const CapabilityEnableOffer offer = *m_mode.offer;
        const BackendEndpointRef backend = m_backend;
        QCoro::Task<CapabilityEnableOutcome> run = enableCapabilityOffer(token, offer, backend);
        const CapabilityEnableOutcome outcome = co_await token.task(std::move(run));
        applyOutcome(outcome);
    });
}

void CapabilityEnableCardModel::applyOutcome(const CapabilityEnableOutcome& outcome)
{
    using Kind = CapabilityEnableOutcome::Kind;
    bool animated = false;
    switch (outcome.kind) {
    case Kind::enabled:
        m_successMessage = QStringLiteral("Enabled — ask me again to continue.");
        m_showPlaywrightHint = false;
        m_companionSettingsOnly = false;
        m_terminalBlocked = false;
        animated = true;
        break;
    case Kind::alreadyEnabled:
        m_successMessage = alreadyEnabledText();
        m_showPlaywrightHint = false;
        m_companionSettingsOnly = false;
        m_terminalBlocked = false;
        break;
    case Kind::authenticationFailed:
        m_errorMessage = QStringLiteral("Could not authenticate. Try again, or set a device password.");
        m_showPlaywrightHint = false;
        m_companionSettingsOnly = false;
        break;
    case Kind::playwrightMissing:
        m_showPlaywrightHint = true;
        m_companionSettingsOnly = false;
        m_errorMessage.reset();
        break;
    case Kind::webAutomationDisabled:
        m_errorMessage = configurationDisabledText();
        m_showPlaywrightHint = false;
        m_companionSettingsOnly = false;
        m_terminalBlocked = true;
        break;
    case Kind::companionSettingsOnly:
        m_companionSettingsOnly = true;
        m_showPlaywrightHint = false;
        m_errorMessage.reset();
        m_successMessage.reset();
        break;
    case Kind::backendUnavailable:
        m_errorMessage = backendUnavailableText();
        m_showPlaywrightHint = false;
        m_companionSettingsOnly = false;
        break;
    case Kind::failed:
        m_errorMessage = outcome.message;
        m_showPlaywrightHint = false;
        m_companionSettingsOnly = false;
        break;
    }
    m_inProgress = false;
    emit changed(animated);
}

void CapabilityEnableCardModel::openSettings()
{
    if (usesAccessSettings())
        openSettingsPane(KavoNotification::openAccessSettings, false);
    else
        openSettingsPane(KavoNotification::openAdvancedSettings, false);
}
