#include "settings/DebugLoggingSection.h"

#include "app/DeclaredPreferenceControls.h"
#include "app/DeclaredPreferences.h"
#include "platform/DeviceOwnerAuthenticator.h"
#include "settings/PrefsFormText.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString kDebugKey = QStringLiteral("_config_debug_enabled");

} // namespace

DebugLoggingSection::DebugLoggingSection(PreferencesViewModel* viewModel, QWidget* parent)
    : QGroupBox(tr("Debug"), parent), m_preferences(new DeclaredPreferences(viewModel, this)),
      m_presenter(QStringLiteral("debugLoggingAlert"))
{
    m_preferences->add({kDebugKey, false, tr("Enable debug logging"), PreferenceDeclaration::Saving::Awaited,
                        QStringLiteral("Could not save the debug logging setting. Please try again.")});
    connect(m_preferences, &DeclaredPreferences::saveFinished, this, [this](const QString&, bool accepted) {
        if (!accepted)
            showAlert(m_preferences->refusal(kDebugKey));
        emit finished();
    });
    auto* layout = new QVBoxLayout(this);
    // Switching on waits for the password; until then the switch shows the user's click.
    m_switch = declaredCheckBox(m_preferences, kDebugKey, this,
                                {.disabledUntilLoaded = true,
                                 .disabledWhileSaving = true,
                                 .edited = [this](const QJsonValue& on) { setDebugLogging(on.toBool()); },
                                 .keepsEditShown = true});
    layout->addWidget(m_switch);
    layout->addWidget(PrefsFormText::help(
        tr("Debug mode can write plaintext troubleshooting output (including conversation and tool excerpts) under "
           "~/.kavo/logs and ~/.kavo/logs/traces. This is separate from chat database encryption at rest: enabling "
           "debug does not decrypt the database, but it does create readable log copies on disk."),
        this));
}

void DebugLoggingSection::load()
{
    m_preferences->load();
}

bool DebugLoggingSection::isSaving() const
{
    return m_preferences->isSaving(kDebugKey);
}

QMessageBox* DebugLoggingSection::alert() const
{
    return m_presenter.box();
}

void DebugLoggingSection::showAlert(const QString& message)
{
    m_alert.icon = QMessageBox::Warning;
    m_alert.show(tr("Debug logging update failed"), message);
    m_presenter.present(m_alert, this, [this](const QString&) { m_alert.dismiss(); });
}

QCoro::Task<DebugLoggingSection::AuthOutcome> DebugLoggingSection::authenticateForDebugEnable(CancelToken token)
{
    // A fresh check every time: nothing is remembered between switch-ons.
    const std::shared_ptr<DeviceOwnerAuthenticator> authenticator = DeviceOwnerAuthenticator::current();
    AuthOutcome outcome;
    if (!authenticator || !authenticator->canEvaluate()) {
        outcome.message = QStringLiteral("Authentication is unavailable on this device. You can still change debug settings "
                                         "in ~/.kavo/kavo_config.toml.");
        co_return outcome;
    }
    QCoro::Task<bool> asking = authenticator->evaluate(QStringLiteral("Authenticate to enable debug logging in Kavo."));
    outcome.granted = co_await token.task(std::move(asking));
    if (!outcome.granted)
        outcome.message = QStringLiteral("Authentication is required to enable debug logging.");
    co_return outcome;
}

void DebugLoggingSection::setDebugLogging(bool enabled)
{
    if (!enabled) {
        m_preferences->set(kDebugKey, false);
        return;
    }
    m_authentication.start([this](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<AuthOutcome> asking = authenticateForDebugEnable(token);
        const AuthOutcome outcome = co_await token.task(std::move(asking));
        if (outcome.granted) {
            // Turning it on followed the password check, so that save carries the owner's proof.
            m_preferences->setOwnerConfirmed(kDebugKey, true);
            co_return;
        }
        // The switch shows the stored value again.
        m_preferences->load();
        if (outcome.message)
            showAlert(*outcome.message);
        emit finished();
    });
}
