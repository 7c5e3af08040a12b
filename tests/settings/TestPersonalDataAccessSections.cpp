#include "bridge/CalendarService.h"
#include "platform/PimStore.h"
#include "settings/PersonalDataAccessSections.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"

#include <QAccessible>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <memory>
#include <utility>

// The access pane's calendar, reminders and contacts sections over the platform's permissions.
class TestPersonalDataAccessSections : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<CalendarService> m_service;
    bool m_grant = true;
    int m_prompts = 0;
    int m_promptDelayMs = 0;

private slots:
    void init()
    {
        m_service = std::make_unique<CalendarService>(0, CalendarService::Deadlines{});
        m_grant = true;
        m_prompts = 0;
        // Answers come on a later turn of the event loop, as a person's would.
        m_promptDelayMs = 100;
        m_service->setAccessPrompter([this](PimEntity) -> QCoro::Task<bool> {
            ++m_prompts;
            if (m_promptDelayMs > 0) {
                CancelToken token;
                co_await token.sleep(std::chrono::milliseconds(m_promptDelayMs));
            }
            co_return m_grant;
        });
        for (PimEntity entity : {PimEntity::Events, PimEntity::Reminders, PimEntity::Contacts})
            PimStore::setAuthorization(entity, PimAuthorizationStatus::NotDetermined);
    }
    void cleanup() { m_service.reset(); }

    void statusLines_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("calendar");
        QTest::addColumn<QString>("contacts");
        QTest::addColumn<bool>("refused");
        QTest::newRow("never asked") << int(PimAuthorizationStatus::NotDetermined) << "Status: Not asked yet"
                                     << "Status: Not asked yet" << false;
        QTest::newRow("denied") << int(PimAuthorizationStatus::Denied) << "Status: Refused" << "Status: Refused" << true;
        QTest::newRow("restricted") << int(PimAuthorizationStatus::Restricted) << "Status: Restricted"
                                    << "Status: Restricted" << true;
        QTest::newRow("granted") << int(PimAuthorizationStatus::FullAccess) << "Status: Allowed" << "Status: Allowed" << false;
        QTest::newRow("write only") << int(PimAuthorizationStatus::WriteOnly) << "Status: Adding events only"
                                    << "Status: Adding events only" << false;
    }
    void statusLines()
    {
        QFETCH(int, status);
        QFETCH(QString, calendar);
        QFETCH(QString, contacts);
        QFETCH(bool, refused);
        PimStore::setAuthorization(PimEntity::Events, PimAuthorizationStatus(status));
        PimStore::setAuthorization(PimEntity::Contacts, PimAuthorizationStatus(status));
        PersonalDataAccessSections sections(m_service.get());
        sections.show();
        QCOMPARE(sections.calendarStatusLine()->text(), calendar);
        QCOMPARE(sections.contactsStatusLine()->text(), contacts);
        QCOMPARE(sections.allowCalendarButton()->isVisible(), refused);
        QCOMPARE(sections.allowContactsButton()->isVisible(), refused);
        // Tab passes over the status line: a reader hears it with the buttons that act on it.
        const QList<std::pair<QPushButton*, QString>> buttons{{sections.calendarButton(), calendar},
                                                              {sections.allowCalendarButton(), calendar},
                                                              {sections.contactsButton(), contacts},
                                                              {sections.allowContactsButton(), contacts}};
        for (const auto& [button, heard] : buttons) {
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(button);
            QVERIFY(element);
            QCOMPARE(element->text(QAccessible::Description), heard);
        }
    }

    // A refusal answered from elsewhere (the dashboard's question) is what the pane's buttons
    // say when it shows next, with the outcome of a request made in the pane after it.
    void aRefusalIsHeardWithTheRequestButton()
    {
        m_grant = false;
        PersonalDataAccessSections sections(m_service.get());
        sections.show();
        PimStore::setAuthorization(PimEntity::Events, PimAuthorizationStatus::Denied);
        sections.hide();
        sections.show();
        QAccessibleInterface* request = QAccessible::queryAccessibleInterface(sections.calendarButton());
        QVERIFY(request);
        QCOMPARE(request->text(QAccessible::Description), QStringLiteral("Status: Refused"));

        QSignalSpy finished(&sections, &PersonalDataAccessSections::requestFinished);
        sections.calendarButton()->click();
        QTRY_VERIFY(!finished.isEmpty());
        QVERIFY(sections.calendarAccessBanner());
        QCOMPARE(request->text(QAccessible::Description),
                 QStringLiteral("Status: Refused ") + *sections.calendarAccessBanner());
    }

    // A refusal is undone in the pane itself: the access is allowed and the next request needs
    // no question.
    void aRefusalIsAllowedAgainInThePane()
    {
        m_grant = false;
        PersonalDataAccessSections sections(m_service.get());
        sections.show();
        QSignalSpy finished(&sections, &PersonalDataAccessSections::requestFinished);
        sections.calendarButton()->click();
        QVERIFY(finished.wait(20000));
        QCOMPARE(PimStore::authorization(PimEntity::Events), PimAuthorizationStatus::Denied);
        QVERIFY(sections.calendarAccessBanner()->contains(QStringLiteral("Allow Calendar Access")));
        QVERIFY(sections.allowCalendarButton()->isVisible());
        sections.allowCalendarButton()->click();
        QCOMPARE(PimStore::authorization(PimEntity::Events), PimAuthorizationStatus::FullAccess);
        QCOMPARE(sections.calendarStatusLine()->text(), QString("Status: Allowed"));
        QVERIFY(!sections.allowCalendarButton()->isVisible());
        QCOMPARE(sections.calendarAccessBanner(), std::nullopt);
        const qsizetype before = finished.count();
        sections.calendarButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), before + 1, 20000);
        QCOMPARE(sections.calendarAccessBanner(), std::nullopt);
        QCOMPARE(m_prompts, 1);

        PimStore::setAuthorization(PimEntity::Contacts, PimAuthorizationStatus::Denied);
        sections.refresh();
        sections.allowContactsButton()->click();
        QCOMPARE(PimStore::authorization(PimEntity::Contacts), PimAuthorizationStatus::FullAccess);
    }

    void calendarGrantedLeavesNoBanner()
    {
        PersonalDataAccessSections sections(m_service.get());
        sections.show();
        QSignalSpy finished(&sections, &PersonalDataAccessSections::requestFinished);
        sections.calendarButton()->click();
        QVERIFY(sections.calendarRequesting());
        QVERIFY(!sections.calendarButton()->isEnabled());
        QVERIFY(finished.wait(20000));
        QCOMPARE(sections.calendarAccessBanner(), std::nullopt);
        QCOMPARE(sections.calendarStatusLine()->text(), QString("Status: Allowed"));
        QVERIFY(sections.calendarButton()->isEnabled());
        QCOMPARE(m_prompts, 1);
    }

    void refusalsShowTheSentenceUntilTheNextRequest()
    {
        m_grant = false;
        PersonalDataAccessSections sections(m_service.get());
        sections.show();
        QSignalSpy finished(&sections, &PersonalDataAccessSections::requestFinished);
        sections.contactsButton()->click();
        QVERIFY(finished.wait(20000));
        QVERIFY(sections.contactsAccessBanner());
        QVERIFY(sections.contactsAccessBanner()->startsWith("Contacts access"));
        QCOMPARE(sections.contactsStatusLine()->text(), QString("Status: Refused"));

        sections.calendarButton()->click();
        QVERIFY(finished.wait(20000));
        QVERIFY(sections.calendarAccessBanner());
        // A new request removes the old sentence as soon as it starts.
        PimStore::setAuthorization(PimEntity::Events, PimAuthorizationStatus::NotDetermined);
        sections.requestCalendarAccess();
        QCOMPARE(sections.calendarAccessBanner(), std::nullopt);
        QVERIFY(finished.wait(20000));
        QVERIFY(sections.calendarAccessBanner());
        QCOMPARE(sections.calendarStatusLine()->text(), QString("Status: Refused"));
    }

    void remindersOnlyDisableTheButton()
    {
        PersonalDataAccessSections sections(m_service.get());
        sections.show();
        QSignalSpy finished(&sections, &PersonalDataAccessSections::requestFinished);
        sections.remindersButton()->click();
        QVERIFY(!sections.remindersButton()->isEnabled());
        QVERIFY(finished.wait(20000));
        QVERIFY(sections.remindersButton()->isEnabled());
        QCOMPARE(PimStore::authorization(PimEntity::Reminders), PimAuthorizationStatus::FullAccess);
    }

    // Kavo keeps the reminders permission itself, so after a refusal the section's one button
    // asks again; the answer stands, and once allowed no question is asked.
    void aRefusedRemindersAccessIsAskedAgain_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("grant");
        QTest::addColumn<int>("after");
        QTest::newRow("refused, then allowed") << int(PimAuthorizationStatus::Denied) << true
                                               << int(PimAuthorizationStatus::FullAccess);
        QTest::newRow("refused, then refused") << int(PimAuthorizationStatus::Denied) << false
                                               << int(PimAuthorizationStatus::Denied);
        QTest::newRow("restricted, then allowed") << int(PimAuthorizationStatus::Restricted) << true
                                                  << int(PimAuthorizationStatus::FullAccess);
    }
    void aRefusedRemindersAccessIsAskedAgain()
    {
        QFETCH(int, status);
        QFETCH(bool, grant);
        QFETCH(int, after);
        PimStore::setAuthorization(PimEntity::Reminders, PimAuthorizationStatus(status));
        m_grant = grant;
        PersonalDataAccessSections sections(m_service.get());
        sections.show();
        QSignalSpy finished(&sections, &PersonalDataAccessSections::requestFinished);
        sections.remindersButton()->click();
        QVERIFY(!sections.remindersButton()->isEnabled());
        QVERIFY(finished.wait(20000));
        QVERIFY(sections.remindersButton()->isEnabled());
        QCOMPARE(m_prompts, 1);
        QCOMPARE(PimStore::authorization(PimEntity::Reminders), PimAuthorizationStatus(after));

        PimStore::setAuthorization(PimEntity::Reminders, PimAuthorizationStatus::FullAccess);
        sections.remindersButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 20000);
        QCOMPARE(m_prompts, 1);
        QCOMPARE(PimStore::authorization(PimEntity::Reminders), PimAuthorizationStatus::FullAccess);
    }
};

KAVO_TEST(TestPersonalDataAccessSections)
#include "TestPersonalDataAccessSections.moc"
