#pragma once

#include "platform/PimStore.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class CalendarService;
class PaneAction;
class QLabel;
class QProgressBar;
class QPushButton;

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
    // Reads the permissions again (the status lines).
    void refresh();

    bool calendarRequesting() const { return m_calendarRequesting; }
    bool remindersRequesting() const { return m_remindersRequesting; }
    bool contactsRequesting() const { return m_contactsRequesting; }
    std::optional<QString> calendarAccessBanner() const { return m_calendarBanner; }
    std::optional<QString> contactsAccessBanner() const { return m_contactsBanner; }
    QLabel* calendarStatusLine() const { return m_calendarStatus; }
    QLabel* contactsStatusLine() const { return m_contactsStatus; }
    QPushButton* calendarButton() const { return m_calendarButton; }
    QPushButton* remindersButton() const { return m_remindersButton; }
    QPushButton* contactsButton() const { return m_contactsButton; }
    // Shown while the access is refused: allows it again.
    QPushButton* allowCalendarButton() const { return m_allowCalendarButton; }
    QPushButton* allowContactsButton() const { return m_allowContactsButton; }

signals:
    void requestFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void allowAgain(PimEntity entity);
    CalendarService& service() const;
    void updateViews();

    QPointer<CalendarService> m_service;
    bool m_calendarRequesting = false;
    bool m_remindersRequesting = false;
    bool m_contactsRequesting = false;
    std::optional<QString> m_calendarBanner;
    std::optional<QString> m_contactsBanner;

    QLabel* m_calendarStatus = nullptr;
    QPushButton* m_calendarButton = nullptr;
    QProgressBar* m_calendarProgress = nullptr;
    QLabel* m_calendarBannerLabel = nullptr;
    QPushButton* m_remindersButton = nullptr;
    QLabel* m_contactsStatus = nullptr;
    QPushButton* m_contactsButton = nullptr;
    QPushButton* m_allowCalendarButton = nullptr;
    QPushButton* m_allowContactsButton = nullptr;
    QProgressBar* m_contactsProgress = nullptr;
    QLabel* m_contactsBannerLabel = nullptr;

    // Each asks for one kind of access, busy while the system asks.
    PaneAction* m_calendarAsk = nullptr;
    PaneAction* m_remindersAsk = nullptr;
    PaneAction* m_contactsAsk = nullptr;
};
