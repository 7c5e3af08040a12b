#include "settings/AppControlSection.h"

#include "app/PreferencesViewModel.h"
#include "chat/approvals/CapabilityPreferenceSwitching.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"
#include "platform/NotificationCenter.h"
#include "settings/PrefsFormText.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

const QString kAppAutomationKey = QStringLiteral("allow_app_automation");

} // namespace

const QList<AppControlSection::AppSwitch>& AppControlSection::appSwitches()
{
    static const QList<AppSwitch> switches{
        {"app_control_calendar", "Calendar", "calendar", true, false},
        {"app_control_reminders", "Reminders", "checklist", true, false},
        {"app_control_mail", "Mail", "envelope", true, false},
        {"app_control_contacts", "Contacts", "person.crop.circle", true, false},
        {"app_control_messages", "Messages", "message", false, true},
        {"app_control_notes", "Notes", "note.text", false, true},
        {"app_control_finder", "File manager", "folder", false, true},
        {"app_control_other", "Other apps", "app.dashed", false, true},
    };
    return switches;
}

AppControlSection::AppControlSection(PreferencesViewModel* viewModel, QWidget* parent)
    : QGroupBox(tr("App Control"), parent), m_viewModel(viewModel)
{
    auto* layout = new QVBoxLayout(this);
    m_master = new QCheckBox(tr("Allow Kavo to control your apps"), this);
    m_master->setAccessibleName(tr("Allow Kavo to control your apps"));
    connect(m_master, &QCheckBox::toggled, this, &AppControlSection::masterChanged);
    layout->addWidget(m_master);
    m_enableError = PrefsFormText::message(KavoSystemColors::red(ThemeController::currentAppearance()), this);
    m_enableError->setFont(KavoFonts::caption(font()));
    layout->addWidget(m_enableError);
    layout->addWidget(PrefsFormText::help(
        tr("App control for the apps on this computer (confirm each action). Choose which apps below. Separate from "
           "shell. Calendar, Reminders, Mail, and Contacts also gate first-class tools \u2014 use the sections below "
           "for Kavo's permissions and email accounts."),
        this));
    for (const AppSwitch& app : appSwitches()) {
        auto* box = new QCheckBox(app.name, this);
        box->setIcon(SymbolIcon::icon(app.symbol));
        box->setAccessibleName(tr("Allow Kavo to use ") + app.name);
        box->setChecked(app.fallback);
        connect(box, &QCheckBox::toggled, this, [this, app](bool on) { appChanged(app, on); });
        layout->addWidget(box);
        m_apps.insert(app.key, box);
    }
    m_note = PrefsFormText::help(tr("Messages, Notes, File manager, and Other apps require \u201cAllow Kavo to control "
                                    "your apps\u201d above."),
                                 this);
    layout->addWidget(m_note);
    refreshEnabled();
}

OwnedTask& AppControlSection::newTask()
{
    m_tasks.remove_if([](const std::unique_ptr<OwnedTask>& task) { return !task->isRunning(); });
    return *m_tasks.emplace_back(std::make_unique<OwnedTask>());
}

void AppControlSection::showMaster(bool on)
{
    const QSignalBlocker block(m_master);
    m_master->setChecked(on);
    refreshEnabled();
}

void AppControlSection::refreshEnabled()
{
    m_master->setEnabled(!m_enableInFlight);
    const bool master = m_master->isChecked();
    for (const AppSwitch& app : appSwitches())
        m_apps.value(app.key)->setEnabled(!app.needsMaster || master);
    m_note->setVisible(!master);
}

void AppControlSection::load()
{
    PreferencesViewModel* model = m_viewModel;
    if (!model)
        return;
    if (!m_enableInFlight)
        showMaster(model->preferenceBool(kAppAutomationKey, false));
    for (const AppSwitch& app : appSwitches()) {
        QCheckBox* box = m_apps.value(app.key);
        const QSignalBlocker block(box);
        box->setChecked(model->preferenceBool(app.key, app.fallback));
    }
    refreshEnabled();
}

void AppControlSection::masterChanged(bool on)
{
    PreferencesViewModel* model = m_viewModel;
    PrefsFormText::setMessage(m_enableError, QString());
    refreshEnabled();
    if (!model)
        return;
    if (on) {
        m_enableInFlight = true;
        refreshEnabled();
        newTask().start([this, model](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<bool> enabling = enableCapabilityPreference(token, kAppAutomationKey, model);
            const bool enabled = co_await token.task(std::move(enabling));
            if (model->backend()) {
                model->loadPreferences(model->backend());
                co_await token.signal(model, &PreferencesViewModel::loadFinished);
            }
            m_enableInFlight = false;
            if (enabled) {
                load();
            } else {
                const bool stored = model->preferenceBool(kAppAutomationKey, false);
                showMaster(stored);
                if (!stored)
                    PrefsFormText::setMessage(m_enableError,
                                              tr("Could not enable app control. Authenticate with your password, or check "
                                                 "that the backend is running."));
                load();
            }
            emit changeFinished();
        });
        return;
    }
    newTask().start([this, model](CancelToken token) -> QCoro::Task<> {
        const QJsonObject changes{{kAppAutomationKey, false}};
        QCoro::Task<bool> saving = model->saveAndWait(token, changes);
        const bool saved = co_await token.task(std::move(saving));
        if (saved)
            NotificationCenter::defaultCenter().post(QString::fromLatin1(kCapabilityPrefsDidChange));
        else
            showMaster(true);
        emit changeFinished();
    });
}

void AppControlSection::appChanged(const AppSwitch& app, bool on)
{
    PreferencesViewModel* model = m_viewModel;
    if (app.needsMaster && !m_master->isChecked()) {
        // Not allowed without the master switch: the flip is undone, nothing is saved.
        QCheckBox* box = m_apps.value(app.key);
        const QSignalBlocker block(box);
        box->setChecked(!on);
        return;
    }
    if (!model)
        return;
    const QString key = app.key;
    newTask().start([this, model, key, on](CancelToken token) -> QCoro::Task<> {
        const QJsonObject changes{{key, on}};
        QCoro::Task<bool> saving = model->saveAndWait(token, changes);
        const bool saved = co_await token.task(std::move(saving));
        if (saved) {
            NotificationCenter::defaultCenter().post(QString::fromLatin1(kCapabilityPrefsDidChange));
        } else {
            if (model->backend()) {
                model->loadPreferences(model->backend());
                co_await token.signal(model, &PreferencesViewModel::loadFinished);
            }
            load();
        }
        emit changeFinished();
    });
}
