#include "settings/DebugLoggingSection.h"

#include "app/ModalDialogs.h"
#include "app/PreferencesViewModel.h"
#include "platform/DeviceOwnerAuthenticator.h"
#include "settings/PrefsFormText.h"

#include <QLabel>
#include <QCheckBox>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

DebugLoggingSection::DebugLoggingSection(PreferencesViewModel* viewModel, QWidget* parent)
    : QGroupBox(tr("Debug"), parent), m_viewModel(viewModel)
{
    auto* layout = new QVBoxLayout(this);
    m_switch = new QCheckBox(tr("Enable debug logging"), this);
    connect(m_switch, &QCheckBox::toggled, this, [this](bool on) {
        if (m_loaded)
            setDebugLogging(on);
    });
    layout->addWidget(m_switch);
    layout->addWidget(PrefsFormText::help(
        tr("Debug mode can write plaintext troubleshooting output (including conversation and tool excerpts) under "
           "~/.kavo/logs and ~/.kavo/logs/traces. This is separate from chat database encryption at rest: enabling "
           "debug does not decrypt the database, but it does create readable log copies on disk."),
        this));
    refreshEnabled();
}

void DebugLoggingSection::load(bool enabled)
{
    showSwitch(enabled);
    m_loaded = true;
    refreshEnabled();
}

void DebugLoggingSection::setEditable(bool editable)
{
    m_editable = editable;
    refreshEnabled();
}

void DebugLoggingSection::refreshEnabled()
{
    m_switch->setEnabled(m_editable && m_loaded && !m_saving);
}

void DebugLoggingSection::showSwitch(bool on)
{
    const QSignalBlocker block(m_switch);
    m_switch->setChecked(on);
}

void DebugLoggingSection::showAlert(const QString& message)
{
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Debug logging update failed"), QString(), QMessageBox::Ok, window());
    setPlainMessageBoxTexts(box, tr("Debug logging update failed"), message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    makeDialogModalOver(box, window());
    m_alert = box;
    box->open();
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
    PreferencesViewModel* model = m_viewModel;
    m_tasks.remove_if([](const std::unique_ptr<OwnedTask>& task) { return !task->isRunning(); });
    OwnedTask& task = *m_tasks.emplace_back(std::make_unique<OwnedTask>());
    task.start([this, model, enabled](CancelToken token) -> QCoro::Task<> {
        if (enabled) {
            QCoro::Task<AuthOutcome> asking = authenticateForDebugEnable(token);
            const AuthOutcome outcome = co_await token.task(std::move(asking));
            if (!outcome.granted) {
                showSwitch(false);
                if (outcome.message)
                    showAlert(*outcome.message);
                emit finished();
                co_return;
            }
        }
        m_saving = true;
        refreshEnabled();
        bool saved = false;
        if (model) {
            const QJsonObject changes{{QStringLiteral("_config_debug_enabled"), enabled}};
            // Turning it on followed the password check, so that save carries the owner's proof.
            QCoro::Task<bool> saving = model->saveAndWait(token, changes, enabled);
            saved = co_await token.task(std::move(saving));
        }
        m_saving = false;
        refreshEnabled();
        if (!saved) {
            showSwitch(!enabled);
            showAlert(QStringLiteral("Could not save the debug logging setting. Please try again."));
        }
        emit finished();
    });
}
