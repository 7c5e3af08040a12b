#include "settings/SetupResetSection.h"

#include "app/BackendReply.h"
#include "app/PaneAction.h"
#include "app/PreferencesViewModel.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "settings/PrefsFormText.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

SetupResetSection::SetupResetSection(PreferencesViewModel* viewModel, QWidget* parent)
    : QGroupBox(tr("Setup"), parent), m_viewModel(viewModel), m_presenter(QStringLiteral("setupResetAlert"))
{
    const PaneAction::BackendSource backend = [this] { return m_viewModel ? m_viewModel->backend() : nullptr; };
    m_reset = new PaneAction({&m_running, nullptr, &m_alert}, backend, this);
    m_identityReset = new PaneAction({nullptr, nullptr, &m_alert}, backend, this, PaneAction::Overlap::Allowed);
    connect(m_reset, &PaneAction::busyChanged, this, &SetupResetSection::refreshButtons);
    for (PaneAction* action : {m_reset, m_identityReset})
        connect(action, &PaneAction::finished, this, [this] {
            presentAlert();
            emit finished();
        });
    auto* layout = new QVBoxLayout(this);
    m_identity = new QPushButton(tr("Reset identity && templates\u2026"), this);
    connect(m_identity, &QPushButton::clicked, this, [this] {
        confirm(tr("Reset identity & templates"),
                tr("Workspace personality templates (IDENTITY and related files) are replaced with defaults. "
                   "Conversations stay as they are and the onboarding tour does not autoplay."),
                tr("Reset identity && templates"), [this] { resetIdentityAndTemplates(); });
    });
    layout->addWidget(m_identity, 0, Qt::AlignLeft);
    layout->addWidget(PrefsFormText::help(
        tr("Replaces workspace personality files (e.g. IDENTITY) with fresh templates. The in-app welcome tour is not "
           "shown again. To replay the tour, choose Help \u2192 Welcome Tour."),
        this));
    m_rerun = new QPushButton(this);
    connect(m_rerun, &QPushButton::clicked, this, [this] {
        confirm(tr("Re-run Initial Setup"),
                tr("This removes runtime venvs (Python, Kraken, Playwright, MLX, utility) and re-runs setup. Your "
                   "conversations and personality files will not be affected. Kavo will need to restart."),
                tr("Re-run Setup"), [this] {
                    runReset(QStringLiteral("/setup/rerun"), tr("Setup Reset"),
                             tr("Components removed. Please restart Kavo to re-run setup."),
                             tr("Could not reset setup. Check ~/.kavo/logs/ for details."));
                });
    });
    layout->addWidget(m_rerun, 0, Qt::AlignLeft);
    layout->addWidget(PrefsFormText::help(
        tr("Removes runtime venvs (Python, Kraken, Playwright, MLX, and utility model) and reinstalls components. "
           "Conversations and personality files are preserved."),
        this));
    m_fullReset = new QPushButton(this);
    setTextColor(m_fullReset, KavoSystemColors::red(ThemeLookup::currentAppearance()));
    connect(m_fullReset, &QPushButton::clicked, this, [this] {
        confirm(tr("Full Reset"),
                tr("This removes all Kavo data. Your personality files and conversations will be moved to Trash so you "
                   "can recover them. Kavo will need to restart."),
                tr("Full Reset"), [this] {
                    runReset(QStringLiteral("/setup/full_reset"), tr("Full Reset Complete"),
                             tr("All data removed. Personality files and conversations are in Trash. Please restart Kavo."),
                             tr("Could not complete full reset. Check ~/.kavo/logs/ for details."));
                });
    });
    layout->addWidget(m_fullReset, 0, Qt::AlignLeft);
    layout->addWidget(PrefsFormText::help(
        tr("Removes all Kavo data. Personality files and conversations are moved to Trash for recovery."), this));
    refreshButtons();
}

void SetupResetSection::refreshButtons()
{
    m_rerun->setText(m_running ? tr("Working\u2026") : tr("Re-run Initial Setup"));
    m_fullReset->setText(m_running ? tr("Working\u2026") : tr("Full Reset\u2026"));
    m_rerun->setEnabled(!m_running);
    m_fullReset->setEnabled(!m_running);
}

void SetupResetSection::confirm(const QString& title, const QString& message, const QString& action, std::function<void()> run)
{
    m_confirmed = std::move(run);
    m_alert.icon = QMessageBox::Warning;
    m_alert.show(title, message,
                 {{action, QStringLiteral("run"), QMessageBox::DestructiveRole},
                  {QString(), QString(), QMessageBox::RejectRole, QString(), QMessageBox::Cancel}});
    presentAlert();
}

void SetupResetSection::presentAlert()
{
    m_presenter.present(m_alert, this, [this](const QString& answer) {
        m_alert.dismiss();
        m_alert.icon = QMessageBox::Information;
        const std::function<void()> run = std::exchange(m_confirmed, nullptr);
        if (answer == u"run" && run)
            run();
    });
}

void SetupResetSection::resetIdentityAndTemplates()
{
    if (!m_viewModel)
        return;
    m_identityReset->run([this](CancelToken token) -> QCoro::Task<PaneActionEnd> {
        QCoro::Task<BackendReply> posting = m_identityReset->send(token, PaneRequest{"POST", QStringLiteral("/onboarding/reset")});
        const BackendReply reply = co_await token.task(std::move(posting));
        if (PreferencesViewModel* model = m_viewModel; model && model->backend())
            model->loadPreferences(model->backend());
        // A failed reset is said, not passed over in silence.
        if (!reply.isOK())
            co_return PaneActionEnd::alerting(tr("Reset Failed"),
                                              tr("Could not reset identity & templates. Check ~/.kavo/logs/ for details."));
        co_return PaneActionEnd::quiet();
    });
}

void SetupResetSection::runReset(const QString& path, const QString& successTitle, const QString& successMessage,
                                 const QString& failure)
{
    if (!m_viewModel)
        return;
    m_reset->run([this, path, successTitle, successMessage, failure](CancelToken token) -> QCoro::Task<PaneActionEnd> {
        QCoro::Task<BackendReply> posting = m_reset->send(token, PaneRequest{"POST", path});
        const BackendReply reply = co_await token.task(std::move(posting));
        if (reply.isOK())
            co_return PaneActionEnd::alerting(successTitle, successMessage);
        co_return PaneActionEnd::alerting(tr("Reset Failed"), failure);
    });
}
