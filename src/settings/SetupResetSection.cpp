#include "settings/SetupResetSection.h"

#include "app/ModalDialogs.h"
#include "app/PreferencesViewModel.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"
#include "settings/PrefsFormText.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

SetupResetSection::SetupResetSection(PreferencesViewModel* viewModel, QWidget* parent)
    : QGroupBox(tr("Setup"), parent), m_viewModel(viewModel)
{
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
    setTextColor(m_fullReset, KavoSystemColors::red(ThemeController::currentAppearance()));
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
    auto* box = new QMessageBox(QMessageBox::Warning, title, QString(), QMessageBox::NoButton, window());
    setPlainMessageBoxTexts(box, title, message);
    QPushButton* destructive = box->addButton(action, QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    makeDialogModalOver(box, window());
    connect(box, &QMessageBox::finished, this, [box, destructive, run = std::move(run)] {
        if (box->clickedButton() == destructive)
            run();
    });
    m_dialog = box;
    box->open();
}

void SetupResetSection::showResult(const QString& title, const QString& message)
{
    auto* box = new QMessageBox(QMessageBox::Information, title, QString(), QMessageBox::Ok, window());
    setPlainMessageBoxTexts(box, title, message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    makeDialogModalOver(box, window());
    m_dialog = box;
    box->open();
}

void SetupResetSection::resetIdentityAndTemplates()
{
    PreferencesViewModel* model = m_viewModel;
    if (!model)
        return;
    m_tasks.remove_if([](const std::unique_ptr<OwnedTask>& task) { return !task->isRunning(); });
    OwnedTask& task = *m_tasks.emplace_back(std::make_unique<OwnedTask>());
    task.start([this, model](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<bool> posting = model->postExpectingOK(token, QStringLiteral("/onboarding/reset"));
        const bool reset = co_await token.task(std::move(posting));
        // A failed reset is said, not passed over in silence.
        if (!reset)
            showResult(tr("Reset Failed"), tr("Could not reset identity & templates. Check ~/.kavo/logs/ for details."));
        if (model->backend())
            model->loadPreferences(model->backend());
        emit finished();
    });
}

void SetupResetSection::runReset(const QString& path, const QString& successTitle, const QString& successMessage,
                                 const QString& failure)
{
    PreferencesViewModel* model = m_viewModel;
    if (!model || m_running)
        return;
    m_running = true;
    refreshButtons();
    m_tasks.remove_if([](const std::unique_ptr<OwnedTask>& task) { return !task->isRunning(); });
    OwnedTask& task = *m_tasks.emplace_back(std::make_unique<OwnedTask>());
    task.start([this, model, path, successTitle, successMessage, failure](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<bool> posting = model->postExpectingOK(token, path);
        const bool done = co_await token.task(std::move(posting));
        if (done)
            showResult(successTitle, successMessage);
        else
            showResult(tr("Reset Failed"), failure);
        m_running = false;
        refreshButtons();
        emit finished();
    });
}
