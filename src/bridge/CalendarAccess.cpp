#include "bridge/CalendarService.h"

#include "app/KavoNotifications.h"
#include "app/ModalDialogs.h"
#include "platform/Log.h"
#include "platform/PimAccessQuestions.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <QWindow>

KAVO_LOGGING_CATEGORY(lcCalendarAccess, "CalendarService")

namespace {

bool isSettingsWindowTitle(const QString& title)
{
    return title == QLatin1String("Settings") || title.endsWith(QLatin1String(" Settings"));
}

QString pimEventsStatusName(PimAuthorizationStatus status)
{
    switch (status) {
    case PimAuthorizationStatus::NotDetermined:
        return QStringLiteral("notDetermined");
    case PimAuthorizationStatus::Restricted:
        return QStringLiteral("restricted");
    case PimAuthorizationStatus::Denied:
        return QStringLiteral("denied");
    case PimAuthorizationStatus::FullAccess:
        return QStringLiteral("fullAccess");
    case PimAuthorizationStatus::WriteOnly:
        return QStringLiteral("writeOnly");
    }
    return QStringLiteral("unknown(%1)").arg(int(status));
}

bool isRefusedStatus(PimAuthorizationStatus status)
{
    return status == PimAuthorizationStatus::Restricted || status == PimAuthorizationStatus::Denied;
}

QString calendarRefusedSentence()
{
    return QCoreApplication::translate("CalendarService",
                                       "Calendar access is refused. To allow it, press “Allow Calendar Access” in Settings → Access.");
}

QString contactsRefusedSentence()
{
    return QCoreApplication::translate("CalendarService",
                                       "Contacts access is refused. To allow it, press “Allow Contacts Access” in Settings → Access.");
}

// A floating panel (the dashboard, the quick panel) stays above every other window, so a
// question asked while one is showing stands over it, the active one first.
QWidget* visibleFloatingPanelForAccessQuestion()
{
    QWidget* found = nullptr;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (!window->isVisible() || window->windowType() != Qt::Tool
            || !window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            continue;
        if (window->isActiveWindow())
            return window;
        if (!found)
            found = window;
    }
    return found;
}

// Activates the application, hides the settings windows and brings the primary window forward,
// so the access question is seen. A floating panel that has the keys keeps them: the question
// stands over it anyway, and keys taken to the window beneath would stay there after the answer.
void bringAppForward()
{
    CalendarService::orderOutSettingsWindows();
    if (QWidget* window = CalendarService::primaryAppWindow()) {
        window->show();
        window->raise();
        const QWidget* panel = visibleFloatingPanelForAccessQuestion();
        if (!panel || !panel->isActiveWindow())
            window->activateWindow();
    }
}

// The window the person works in, when it is one of Kavo's ordinary windows (the settings window,
// the main window): a question asked from there stands over it instead of raising another window
// above it. Dialogs are left out, since closing one would take the question with it.
QWidget* activeOrdinaryWindowForAccessQuestion()
{
    QWidget* active = QApplication::activeWindow();
    if (!active || !active->isVisible() || active->windowType() != Qt::Window || qobject_cast<QMessageBox*>(active))
        return nullptr;
    return active;
}

// Over a floating panel the question keeps the keys while it is open: a window of Kavo's that takes
// them meanwhile (the main window, brought forward by a calendar request, or handed the keys by
// the desktop when the question before closed) lies beneath the panel, and Return and Escape
// pressed there would miss the question.
void keepQuestionOverPanelActive(QMessageBox* box)
{
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, box, [box](QWindow* focus) {
        if (!focus || !box->isVisible() || focus == box->windowHandle() || QApplication::activePopupWidget())
            return;
        box->activateWindow();
    });
}

// The question Kavo asks in place of the system's permission dialog.
QCoro::Task<bool> askPimAccessWithDialog(PimEntity entity)
{
    QString what;
    switch (entity) {
    case PimEntity::Events:
        what = QCoreApplication::translate("CalendarService", "your calendars");
        break;
    case PimEntity::Reminders:
        what = QCoreApplication::translate("CalendarService", "your reminders");
        break;
    case PimEntity::Contacts:
        what = QCoreApplication::translate("CalendarService", "your contacts");
        break;
    }
    QWidget* window = visibleFloatingPanelForAccessQuestion();
    const bool overPanel = window != nullptr;
    if (!window)
        window = activeOrdinaryWindowForAccessQuestion();
    if (!window)
        window = CalendarService::primaryAppWindow();
    const QPointer<QWidget> owner = window;
    DialogPtr<QMessageBox> box(new QMessageBox(window));
    box->setIcon(QMessageBox::Question);
    // Untitled, as the other message boxes: a screen reader hears the question as its name.
    // Kavo's own question about its own files, not a system prompt's wording.
    setPlainMessageBoxTexts(box.get(), QCoreApplication::translate("CalendarService", "Allow Kavo to use %1?").arg(what),
                            QCoreApplication::translate("CalendarService", "They are Kavo's own files in ~/.kavo/bridge on this computer. "
                                                                           "The agent reads and adds entries only when you ask it to."));
    QPushButton* allow = box->addButton(QCoreApplication::translate("CalendarService", "Allow"), QMessageBox::AcceptRole);
    box->addButton(QCoreApplication::translate("CalendarService", "Don’t Allow"), QMessageBox::RejectRole);
    makeDialogModalOver(box.get(), window);
    CancelToken token;
    QObject::connect(box.get(), &QObject::destroyed, QCoreApplication::instance(), [token] { token.cancel(); });
    if (overPanel)
        keepQuestionOverPanelActive(box.get());
    box->open();
    co_await token.signal(box.get(), &QMessageBox::finished);
    const bool allowed = box && box->clickedButton() == allow;
    // The keys go back to the window the question stood over, unless another question comes next.
    // A window manager hands them to the window that had them last, which is not that window when
    // it shows without taking the keys (a floating panel) or when another was brought forward.
    bool anotherQuestionWaits = false;
    for (const PimEntity other : {PimEntity::Events, PimEntity::Reminders, PimEntity::Contacts})
        anotherQuestionWaits = anotherQuestionWaits || (other != entity && PimAccessQuestions::shared().isPending(other));
    if (box && owner && owner->isVisible() && !anotherQuestionWaits)
        owner->activateWindow();
    co_return allowed;
}

} // namespace

QString CalendarService::authorizationStatusName()
{
    return pimEventsStatusName(PimStore::authorization(PimEntity::Events));
}

QString CalendarService::accessStatusWords(PimEntity entity)
{
    switch (PimStore::authorization(entity)) {
    case PimAuthorizationStatus::NotDetermined:
        return QCoreApplication::translate("CalendarService", "Not asked yet");
    case PimAuthorizationStatus::Restricted:
        return QCoreApplication::translate("CalendarService", "Restricted");
    case PimAuthorizationStatus::Denied:
        return QCoreApplication::translate("CalendarService", "Refused");
    case PimAuthorizationStatus::FullAccess:
        return QCoreApplication::translate("CalendarService", "Allowed");
    case PimAuthorizationStatus::WriteOnly:
        return QCoreApplication::translate("CalendarService", "Adding events only");
    }
    return QCoreApplication::translate("CalendarService", "Unknown");
}

bool CalendarService::isAccessRefused(PimEntity entity)
{
    return isRefusedStatus(PimStore::authorization(entity));
}

void CalendarService::allowRefusedAccess(PimEntity entity)
{
    if (isAccessRefused(entity))
        PimStore::setAuthorization(entity, PimAuthorizationStatus::FullAccess);
}

QString CalendarService::contactsStatusName()
{
    switch (PimStore::authorization(PimEntity::Contacts)) {
    case PimAuthorizationStatus::NotDetermined:
        return QStringLiteral("notDetermined");
    case PimAuthorizationStatus::Restricted:
        return QStringLiteral("restricted");
    case PimAuthorizationStatus::Denied:
        return QStringLiteral("denied");
    case PimAuthorizationStatus::FullAccess:
        return QStringLiteral("authorized");
    case PimAuthorizationStatus::WriteOnly:
        break;
    }
    return QStringLiteral("unknown");
}

void CalendarService::orderOutSettingsWindows()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->isVisible() && isSettingsWindowTitle(window->windowTitle()))
            window->hide();
    }
}

QWidget* CalendarService::primaryAppWindow()
{
    QList<QWidget*> kept;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->isVisible() && window->isWindow() && !(window->windowFlags() & Qt::WindowDoesNotAcceptFocus)
            && !qobject_cast<QMessageBox*>(window))
            kept.append(window);
    }
    for (QWidget* window : kept) {
        const QString title = window->windowTitle();
        if (!isSettingsWindowTitle(title) && title != QLatin1String("Kavo Dashboard"))
            return window;
    }
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return kept.isEmpty() ? nullptr : kept.first();
}

void CalendarService::openCalendarPrivacySettings()
{
    // Kavo's own access settings stand where the system's privacy settings would.
    openSettingsPane(KavoNotification::openAccessSettings);
}

void CalendarService::openContactsPrivacySettings()
{
    openSettingsPane(KavoNotification::openAccessSettings);
}

QCoro::Task<CalendarService::Handshake> CalendarService::performEventKitHandshake()
{
    if (PimStore::authorization(PimEntity::Events) == PimAuthorizationStatus::FullAccess)
        co_return Handshake{true, std::nullopt};
    bringAppForward();
    // Every state short of full access asks: Kavo keeps this permission itself, with no system
    // prompt whose refusal would stand.
    const PimAuthorizationStatus status = PimStore::authorization(PimEntity::Events);
    AccessPrompter prompter = m_accessPrompter;
    if (!prompter)
        prompter = askPimAccessWithDialog;
    QCoro::Task<bool> asking = PimAccessQuestions::shared().ask(PimEntity::Events, prompter);
    const bool granted = co_await std::move(asking);
    if (granted)
        PimStore::setAuthorization(PimEntity::Events, PimAuthorizationStatus::FullAccess);
    else if (status == PimAuthorizationStatus::NotDetermined)
        PimStore::setAuthorization(PimEntity::Events, PimAuthorizationStatus::Denied);
    co_return Handshake{PimStore::authorization(PimEntity::Events) == PimAuthorizationStatus::FullAccess, std::nullopt};
}

QCoro::Task<std::optional<QString>> CalendarService::requestCalendarAccessInteractively()
{
    bringAppForward();
    if (isRefusedStatus(PimStore::authorization(PimEntity::Events))) {
        openCalendarPrivacySettings();
        co_return calendarRefusedSentence();
    }
    QCoro::Task<Handshake> handshaking = performEventKitHandshake();
    const Handshake result = co_await std::move(handshaking);
    if (result.ok)
        co_return std::nullopt;
    const QString name = accessStatusWords(PimEntity::Events);
    if (isRefusedStatus(PimStore::authorization(PimEntity::Events))) {
        openCalendarPrivacySettings();
        co_return calendarRefusedSentence();
    }
    if (result.errorDescription && !result.errorDescription->isEmpty()) {
        co_return QStringLiteral("Could not open Calendar access (") + name + QStringLiteral("): ") + *result.errorDescription
            + QStringLiteral(". If no dialog appeared, close Settings, focus the main Kavo window, try again, or allow Calendar in Settings → Access.");
    }
    co_return QStringLiteral("Calendar access didn’t unlock (") + name
        + QStringLiteral("). Press “Allow Calendar Access” in Settings → Access.");
}

QCoro::Task<CalendarService::Handshake> CalendarService::ensureContactsAccess()
{
    if (PimStore::authorization(PimEntity::Contacts) == PimAuthorizationStatus::FullAccess)
        co_return Handshake{true, std::nullopt};
    bringAppForward();
    if (PimStore::authorization(PimEntity::Contacts) == PimAuthorizationStatus::NotDetermined) {
        AccessPrompter prompter = m_accessPrompter;
        if (!prompter)
            prompter = askPimAccessWithDialog;
        QCoro::Task<bool> asking = PimAccessQuestions::shared().ask(PimEntity::Contacts, prompter);
        const bool granted = co_await std::move(asking);
        PimStore::setAuthorization(PimEntity::Contacts,
                                   granted ? PimAuthorizationStatus::FullAccess : PimAuthorizationStatus::Denied);
    }
    co_return Handshake{PimStore::authorization(PimEntity::Contacts) == PimAuthorizationStatus::FullAccess, std::nullopt};
}

QCoro::Task<std::optional<QString>> CalendarService::requestContactsAccessInteractively()
{
    bringAppForward();
    const PimAuthorizationStatus status = PimStore::authorization(PimEntity::Contacts);
    if (isRefusedStatus(status)) {
        openContactsPrivacySettings();
        co_return contactsRefusedSentence();
    }
    if (status == PimAuthorizationStatus::FullAccess)
        co_return std::nullopt;
    QCoro::Task<Handshake> handshaking = ensureContactsAccess();
    const Handshake result = co_await std::move(handshaking);
    if (result.ok)
        co_return std::nullopt;
    if (isRefusedStatus(PimStore::authorization(PimEntity::Contacts))) {
        openContactsPrivacySettings();
        co_return contactsRefusedSentence();
    }
    co_return QStringLiteral("Contacts access didn’t unlock (") + accessStatusWords(PimEntity::Contacts)
        + QStringLiteral("). Press “Allow Contacts Access” in Settings → Access.");
}

QCoro::Task<> CalendarService::ensureRemindersAccess()
{
    // A refusal, like a partial access, leads to the question again.
    if (PimStore::authorization(PimEntity::Reminders) == PimAuthorizationStatus::FullAccess)
        co_return;
    QCoro::Task<> asking = askRemindersAccess();
    co_await std::move(asking);
}

QCoro::Task<> CalendarService::requestRemindersAccessInteractively()
{
    // Kavo keeps this permission itself and settings offer no other control for it, so the
    // person's own request asks again after a refusal.
    if (PimStore::authorization(PimEntity::Reminders) == PimAuthorizationStatus::FullAccess)
        co_return;
    QCoro::Task<> asking = askRemindersAccess();
    co_await std::move(asking);
}

QCoro::Task<> CalendarService::askRemindersAccess()
{
    AccessPrompter prompter = m_accessPrompter;
    if (!prompter)
        prompter = askPimAccessWithDialog;
    QCoro::Task<bool> asking = PimAccessQuestions::shared().ask(PimEntity::Reminders, prompter);
    const bool granted = co_await std::move(asking);
    PimStore::setAuthorization(PimEntity::Reminders, granted ? PimAuthorizationStatus::FullAccess : PimAuthorizationStatus::Denied);
}

QString CalendarService::calendarAccessDeniedJSON(const std::optional<QString>& detail)
{
    const QString status = authorizationStatusName();
    const QString bundle = QStringLiteral("com.kavo.app");
    const QString version = QCoreApplication::applicationVersion().isEmpty() ? QStringLiteral("?")
                                                                             : QCoreApplication::applicationVersion();
    QJsonObject object;
    object.insert(QStringLiteral("success"), false);
    object.insert(QStringLiteral("message"),
                  QStringLiteral("Calendar read failed — status=") + status
                      + QStringLiteral(". Allow Calendar in Settings → Access, then quit Kavo with Ctrl+Q, reopen, Retry. (App ")
                      + version + QStringLiteral("; tile should end with [format:2] from the current bridge.)"));
    object.insert(QStringLiteral("eventkit_calendar_authorization"), status);
    object.insert(QStringLiteral("bundle_identifier"), bundle);
    object.insert(QStringLiteral("kavo_marketing_version"), version);
    object.insert(QStringLiteral("calendar_bridge_error_format"), 2);
    if (detail)
        object.insert(QStringLiteral("calendar_system_detail"), *detail);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString CalendarService::contactsAccessDeniedJSON(const std::optional<QString>& detail)
{
    QJsonObject object;
    object.insert(QStringLiteral("success"), false);
    object.insert(QStringLiteral("message"),
                  QStringLiteral("Contacts access denied. Allow Contacts in Settings → Access, then restart Kavo."));
    object.insert(QStringLiteral("contacts_authorization"), contactsStatusName());
    object.insert(QStringLiteral("bundle_identifier"), QStringLiteral("com.kavo.app"));
    if (detail && !detail->isEmpty())
        object.insert(QStringLiteral("contacts_system_detail"), *detail);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
