#pragma once

#include "platform/PimStore.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class CalendarService;
class PaneAction;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The access pane's "Calendar", "Reminders" and "Contacts" sections: the permission each kind
// has, a button that asks for it and, for calendars and contacts, the sentence of a request
// that did not unlock access. The permissions live in the platform layer (PimStore); there are
// no system privacy or accounts settings to open on this platform, so those buttons are absent.
class PersonalDataAccessSections : public QWidget
{
    Q_OBJECT
public:
    // `service` null means CalendarService::shared().
    explicit PersonalDataAccessSections(CalendarService* service = nullptr, QWidget* parent = nullptr);

    void requestCalendarAccess();
    void requestRemindersAccess();
    void requestContactsAccess();
    // Reads the permissions again (the status lines) and shows the requests under way.
    void refresh();

    bool calendarRequesting() const { return m_calendar.requesting; }
    std::optional<QString> calendarAccessBanner() const { return m_calendar.banner; }
    std::optional<QString> contactsAccessBanner() const { return m_contacts.banner; }
    QLabel* calendarStatusLine() const { return m_calendar.status; }
    QLabel* contactsStatusLine() const { return m_contacts.status; }
    QPushButton* calendarButton() const { return m_calendar.request; }
    QPushButton* remindersButton() const { return m_remindersButton; }
    QPushButton* contactsButton() const { return m_contacts.request; }
    // Shown while the access is refused: allows it again.
    QPushButton* allowCalendarButton() const { return m_calendar.allow; }
    QPushButton* allowContactsButton() const { return m_contacts.allow; }

signals:
    void requestFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // A kind of access a request can leave refused: its section shows the status, a request
    // button, a button that allows it again and the sentence of a request that did not unlock it.
    struct RefusableKind
    {
        PimEntity entity;
        QCoro::Task<std::optional<QString>> (CalendarService::*asking)();
        bool requesting = false;
        std::optional<QString> banner;
        QLabel* status = nullptr;
        QPushButton* request = nullptr;
        QPushButton* allow = nullptr;
        QProgressBar* progress = nullptr;
        QLabel* bannerLabel = nullptr;
        // Asks for the access, busy while the system asks.
        PaneAction* ask = nullptr;
    };
    // The texts of a kind's section.
    struct RefusableSectionTexts
    {
        QString title;
        QStringList help;
        QString symbol;
        QString requestText;
        QString allowText;
    };
    void addRefusableSection(RefusableKind& kind, const RefusableSectionTexts& texts, QVBoxLayout* column);
    void requestRefusableAccess(RefusableKind& kind);
    void allowAgain(RefusableKind& kind);
    CalendarService& service() const;

    QPointer<CalendarService> m_service;
    RefusableKind m_calendar;
    RefusableKind m_contacts;
    bool m_remindersRequesting = false;
    QPushButton* m_remindersButton = nullptr;
    PaneAction* m_remindersAsk = nullptr;
};
