#include "settings/AppControlSection.h"

#include "app/DeclaredPreferenceControls.h"
#include "app/DeclaredPreferences.h"
#include "app/PaneAction.h"
#include "app/PreferencesStoreReload.h"
#include "app/PreferencesViewModel.h"
#include "chat/approvals/CapabilityPreferenceSwitching.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/Notifications.h"
#include "settings/PrefsFormText.h"

#include <QCheckBox>
#include <QJsonValue>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString kAppAutomationKey = QStringLiteral("allow_app_automation");

void postCapabilityPrefsChange()
{
    Notifications::post(QString::fromLatin1(kCapabilityPrefsDidChange));
}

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
    : QGroupBox(tr("App Control"), parent), m_viewModel(viewModel), m_preferences(new DeclaredPreferences(viewModel, this))
{
    using Saving = PreferenceDeclaration::Saving;
    PreferenceDeclaration master{kAppAutomationKey, false, tr("Allow Kavo to control your apps"), Saving::Awaited};
    master.afterAccepted = postCapabilityPrefsChange;
    // While an enable runs the switch keeps the user's "on" until the backend has answered.
    master.read = [this](const QJsonValue&) -> QJsonValue {
        if (m_enableInFlight)
            return true;
        return m_viewModel->preferenceBool(kAppAutomationKey, false);
    };
    m_preferences->add(master, m_masterOn);
    for (const AppSwitch& app : appSwitches()) {
        PreferenceDeclaration declaration{app.key, app.fallback, app.name, Saving::Awaited};
        declaration.afterAccepted = postCapabilityPrefsChange;
        m_preferences->add(declaration, m_appsOn.emplace_back());
    }

    auto* layout = new QVBoxLayout(this);
    m_master = declaredCheckBox(m_preferences, kAppAutomationKey, this,
                                {.edited = [this](const QJsonValue& on) { masterEdited(on.toBool()); }});
    m_master->setAccessibleName(tr("Allow Kavo to control your apps"));
    layout->addWidget(m_master);
    m_enableError = PrefsFormText::message(KavoSystemColors::red(ThemeLookup::currentAppearance()), this);
    m_enableError->setFont(KavoFonts::caption(font()));
    layout->addWidget(m_enableError);
    layout->addWidget(PrefsFormText::help(
        tr("App control for the apps on this computer (confirm each action). Choose which apps below. Separate from "
           "shell. Calendar, Reminders, Mail, and Contacts also gate first-class tools \u2014 use the sections below "
           "for Kavo's permissions and email accounts."),
        this));
    for (const AppSwitch& app : appSwitches()) {
        QCheckBox* box = declaredCheckBox(m_preferences, app.key, this,
                                          {.edited = [this, app](const QJsonValue& on) { appEdited(app, on.toBool()); }});
        box->setIcon(SymbolIcon::icon(app.symbol));
        box->setAccessibleName(tr("Allow Kavo to use ") + app.name);
        layout->addWidget(box);
        m_apps.insert(app.key, box);
    }
    m_note = PrefsFormText::help(tr("Messages, Notes, File manager, and Other apps require \u201cAllow Kavo to control "
                                    "your apps\u201d above."),
                                 this);
    layout->addWidget(m_note);
    // After the switches have shown the new values.
    connect(m_preferences, &DeclaredPreferences::loaded, this, &AppControlSection::refreshEnabled);
    connect(m_preferences, &DeclaredPreferences::changed, this, &AppControlSection::refreshEnabled);
    connect(m_preferences, &DeclaredPreferences::saveFinished, this, &AppControlSection::saveEnded);
    m_runs = new PaneAction({}, {}, this, PaneAction::Overlap::Allowed);
    refreshEnabled();
}

void AppControlSection::refreshEnabled()
{
    m_master->setEnabled(!m_enableInFlight);
    for (const AppSwitch& app : appSwitches())
        m_apps.value(app.key)->setEnabled(!app.needsMaster || m_masterOn);
    m_note->setVisible(!m_masterOn);
}

void AppControlSection::load()
{
    if (m_viewModel)
        m_preferences->load();
}

void AppControlSection::masterEdited(bool on)
{
    PreferencesViewModel* model = m_viewModel;
    PrefsFormText::setMessage(m_enableError, QString());
    if (!on) {
        m_preferences->set(kAppAutomationKey, false);
        return;
    }
    if (!model)
        return;
    // Shown on, not saved: the capability switch saves it once the owner has confirmed.
    m_masterOn = true;
    m_enableInFlight = true;
    refreshEnabled();
    m_runs->run(PaneAction::quietly([this, model](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<bool> enabling = enableCapabilityPreference(token, kAppAutomationKey, model);
        const bool enabled = co_await token.task(std::move(enabling));
        QCoro::Task<> reloading = reloadStoreAndWait(token, m_viewModel);
        co_await token.task(std::move(reloading));
        m_enableInFlight = false;
        load();
        if (!enabled && !m_masterOn)
            PrefsFormText::setMessage(m_enableError,
                                      tr("Could not enable app control. Authenticate with your password, or check "
                                         "that the backend is running."));
        emit changeFinished();
    }));
}

void AppControlSection::appEdited(const AppSwitch& app, bool on)
{
    // Not allowed without the master switch: nothing is saved and the switch shows its value again.
    if (app.needsMaster && !m_masterOn)
        return;
    m_preferences->set(app.key, on);
}

void AppControlSection::saveEnded(const QString& key, bool accepted)
{
    // A refused master switch shows the stored value again; a refused app switch shows what
    // the backend holds now.
    if (accepted || key == kAppAutomationKey) {
        emit changeFinished();
        return;
    }
    m_runs->run(PaneAction::quietly([this](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> reloading = reloadStoreAndWait(token, m_viewModel);
        co_await token.task(std::move(reloading));
        load();
        emit changeFinished();
    }));
}
