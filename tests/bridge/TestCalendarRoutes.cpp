#include "bridge/BridgeDates.h"
#include "bridge/CalendarService.h"
#include "platform/PimAccessQuestions.h"
#include "platform/PimStore.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"

#include "BridgeTestClient.h"

#include <QDir>
#include <QJsonArray>
#include <QTest>
#include <QTimer>

#include <memory>

// The calendar, reminders and contacts routes over a real server, on the file-backed store.
class TestCalendarRoutes : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<CalendarService> m_service;
    const QByteArray m_token = QByteArray(64, 'c');
    int m_prompts = 0;
    bool m_grant = true;
    // The question stays open until the client has its reply.
    bool m_holdPromptUntilReplied = false;
    bool m_replied = false;

    BridgeTestReply get(const QByteArray& target)
    {
        return bridgeExchange(m_service->port(), bridgeTestRequest("GET", target, m_token));
    }
    BridgeTestReply post(const QByteArray& target, const QByteArray& body)
    {
        return bridgeExchange(m_service->port(), bridgeTestRequest("POST", target, m_token, body));
    }

    static QString iso(const QDateTime& when) { return BridgeDates::internetDateTime(when); }

    static void writeCalendar(const QString& file, const QString& title, const QString& events, bool readOnly = false)
    {
        QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nX-WR-CALNAME:" + title.toUtf8() + "\r\n";
        if (readOnly)
            text += "X-KAVO-READ-ONLY:TRUE\r\n";
        text += events.toUtf8() + "END:VCALENDAR\r\n";
        QDir().mkpath(PimStore::rootPath() + "/calendars");
        QVERIFY(!writeTestFile(PimStore::rootPath() + "/calendars/" + file, text).isEmpty());
    }

    static QString vevent(const QString& uid, const QString& summary, const QDateTime& start, const QDateTime& end,
                          const QString& extra = {})
    {
        auto stamp = [](const QDateTime& when) { return when.toUTC().toString("yyyyMMdd'T'HHmmss'Z'"); };
        return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:" + summary + "\r\nDTSTART:" + stamp(start)
               + "\r\nDTEND:" + stamp(end) + "\r\n" + extra + "END:VEVENT\r\n";
    }

private slots:
    void init()
    {
        CalendarService::Deadlines deadlines;
        deadlines.mainActorWait = std::chrono::milliseconds(3000);
        deadlines.createWait = std::chrono::milliseconds(1500);
        m_service = std::make_unique<CalendarService>(0, deadlines);
        m_service->bridgeAuthState().setToken(QString::fromLatin1(m_token));
        m_prompts = 0;
        m_grant = true;
        m_holdPromptUntilReplied = false;
        m_replied = false;
        m_service->setAccessPrompter([this](PimEntity) -> QCoro::Task<bool> {
            ++m_prompts;
            while (m_holdPromptUntilReplied && !m_replied) {
                CancelToken token;
                co_await token.sleep(std::chrono::milliseconds(10));
            }
            co_return m_grant;
        });
        for (PimEntity entity : {PimEntity::Events, PimEntity::Reminders, PimEntity::Contacts})
            PimStore::setAuthorization(entity, PimAuthorizationStatus::NotDetermined);
        QDir(QDir::homePath() + "/.kavo/bridge").removeRecursively();
    }
    void cleanup()
    {
        // A slow prompt outlives its route's reply: it ends here, with this class's prompter
        // alive, rather than stay open and make the next class's questions wait behind it.
        for (PimEntity entity : {PimEntity::Events, PimEntity::Reminders, PimEntity::Contacts})
            QTRY_VERIFY_WITH_TIMEOUT(!PimAccessQuestions::shared().isPending(entity), 15000);
        m_service.reset();
    }

    void listingAsksOnceThenReads()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        PimStore::rootPath();
        writeCalendar("Work.ics", "Work",
                      vevent("b", "Beta", now.addSecs(7200), now.addSecs(10800), "LOCATION:Room 1\r\n")
                          + vevent("a", "Alpha", now.addSecs(7200), now.addSecs(9000))
                          + vevent("c", "Gone", now.addSecs(600), now.addSecs(900), "STATUS:CANCELLED\r\n")
                          + vevent("d", "Later", now.addSecs(100 * 3600), now.addSecs(101 * 3600)));
        const BridgeTestReply reply = get("/calendar/events?hours=24");
        QCOMPARE(reply.status, QByteArray("200 OK"));
        QCOMPARE(m_prompts, 1);
        const QJsonObject body = reply.json();
        QCOMPARE(body.value("success").toBool(), true);
        const QJsonArray events = body.value("events").toArray();
        QCOMPARE(events.size(), 2);
        QCOMPARE(events[0].toObject().value("title").toString(), QStringLiteral("Alpha"));
        QCOMPARE(events[1].toObject().value("location").toString(), QStringLiteral("Room 1"));
        QCOMPARE(events[1].toObject().value("calendar").toString(), QStringLiteral("Work"));
        QCOMPARE(events[1].toObject().value("start").toString(), iso(now.addSecs(7200)));
        QCOMPARE(body.value("calendar_count").toInt(), 2);
        QCOMPARE(body.value("calendars").toArray(), (QJsonArray{"Calendar", "Work"}));
        const QString formatted = body.value("formatted").toString();
        QVERIFY(formatted.startsWith("Upcoming calendar events:\n\n- **"));
        QVERIFY(formatted.contains("** Beta — "));
        QVERIFY(formatted.contains("\n  (Work)\n  Location: Room 1"));
        QVERIFY(!formatted.contains("Gone"));

        QCOMPARE(get("/calendar/events?hours=1").json().value("formatted").toString(),
                 QStringLiteral("No calendar events in the next 1 hours."));
        QCOMPARE(m_prompts, 1);
    }

    void refusedAccessAnswers403()
    {
        m_grant = false;
        // The log names Kavo's own calendar files and the application, not the other platform's.
        QTest::ignoreMessage(QtCriticalMsg, "Calendar still not readable calendarFiles=denied app=com.kavo.app");
        QTest::ignoreMessage(QtCriticalMsg, "Calendar create denied calendarFiles=denied app=com.kavo.app");
        const BridgeTestReply reply = get("/calendar/events");
        QCOMPARE(reply.status, QByteArray("403 Forbidden"));
        QCOMPARE(reply.json().value("eventkit_calendar_authorization").toString(), QStringLiteral("denied"));
        QCOMPARE(reply.json().value("calendar_bridge_error_format").toInt(), 2);
        // A refusal leads to the question again at the next request, which may allow it.
        QCOMPARE(post("/calendar/events", "{}").status, QByteArray("403 Forbidden"));
        QCOMPARE(m_prompts, 2);
        m_grant = true;
        QCOMPARE(get("/calendar/events").status, QByteArray("200 OK"));
        QCOMPARE(m_prompts, 3);
    }

    void createValidates_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QByteArray() << "Invalid JSON body";
        QTest::newRow("array") << QByteArray("[]") << "Invalid JSON body";
        QTest::newRow("blank title") << QByteArray("{\"title\":\" \\n \"}") << "title is required";
        QTest::newRow("number title") << QByteArray("{\"title\":5}") << "title is required";
        QTest::newRow("long title") << ("{\"title\":\"" + QByteArray(513, 'x') + "\"}") << "title too long (max 512 characters)";
        QTest::newRow("no end") << QByteArray("{\"title\":\"t\",\"start\":\"2026-07-20T15:00:00Z\"}") << "start and end are required (ISO 8601)";
        QTest::newRow("date only") << QByteArray("{\"title\":\"t\",\"start\":\"2026-07-20\",\"end\":\"2026-07-21T15:00:00Z\",\"notes\":\"" + QByteArray(9000, 'n') + "\"}")
                                   << "start/end must be ISO 8601 (e.g. 2026-07-20T15:00:00Z)";
        QTest::newRow("equal") << QByteArray("{\"title\":\"t\",\"start\":\"2026-07-20T15:00:00Z\",\"end\":\"2026-07-20T15:00:00Z\"}") << "end must be after start";
        QTest::newRow("15 days") << QByteArray("{\"title\":\"t\",\"start\":\"2026-07-01T00:00:00Z\",\"end\":\"2026-07-15T00:00:01Z\"}") << "Event duration exceeds 14-day limit";
        QTest::newRow("all_day off") << QByteArray("{\"title\":\"t\",\"start\":\"2026-07-20T15:00:00Z\",\"end\":\"2026-07-20T16:00:00Z\",\"all_day\":\"off\"}") << "all_day must be a boolean";
        QTest::newRow("all_day null") << QByteArray("{\"title\":\"t\",\"start\":\"2026-07-20T15:00:00Z\",\"end\":\"2026-07-20T16:00:00Z\",\"all_day\":null}") << "all_day must be a boolean";
        QTest::newRow("unknown calendar") << QByteArray("{\"title\":\"t\",\"start\":\"2026-07-20T15:00:00Z\",\"end\":\"2026-07-20T16:00:00Z\",\"calendar_name\":\"Foo\"}")
                                          << "Writable calendar 'Foo' not found. Available: Calendar, Home";
    }
    void createValidates()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        PimStore::setAuthorization(PimEntity::Events, PimAuthorizationStatus::FullAccess);
        PimStore::rootPath();
        writeCalendar("Home.ics", "Home", {});
        writeCalendar("Shared.ics", "Shared", {}, true);
        const BridgeTestReply reply = post("/calendar/events", body);
        QCOMPARE(reply.status, QByteArray("400 Bad Request"));
        QCOMPARE(reply.json().value("message").toString(), message);
        QCOMPARE(PimStore::events(QDateTime::currentDateTime().addYears(-5), QDateTime::currentDateTime().addYears(5)).size(), 0);
    }

    void createSavesAndListsBack()
    {
        PimStore::setAuthorization(PimEntity::Events, PimAuthorizationStatus::FullAccess);
        PimStore::rootPath();
        writeCalendar("Work.ics", "Work", {});
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(3600);
        const QByteArray body = QJsonDocument(QJsonObject{{"title", " Review \"Q3\" "},
                                                          {"start", iso(start).replace("Z", ".250Z")},
                                                          {"end", iso(start.addSecs(1800))},
                                                          {"calendar_name", "work"},
                                                          {"location", "Room 2"},
                                                          {"all_day", 0}})
                                    .toJson();
        const BridgeTestReply reply = post("/calendar/events", body);
        QCOMPARE(reply.status, QByteArray("200 OK"));
        const QJsonObject created = reply.json();
        QCOMPARE(created.value("calendar").toString(), QStringLiteral("Work"));
        QCOMPARE(created.value("title").toString(), QStringLiteral("Review \"Q3\""));
        QCOMPARE(created.value("message").toString(),
                 "Created event \"Review \"Q3\"\" on Work (" + iso(start) + " → " + iso(start.addSecs(1800)) + ").");
        const QString id = created.value("event_identifier").toString();
        QVERIFY(!id.isEmpty());
        const QJsonArray listed = get("/calendar/events").json().value("events").toArray();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed[0].toObject().value("event_identifier").toString(), id);
        QCOMPARE(listed[0].toObject().value("location").toString(), QStringLiteral("Room 2"));
    }

    void allDayRanges_data()
    {
        QTest::addColumn<QTime>("endTime");
        QTest::addColumn<int>("endDayOffset");
        QTest::addColumn<int>("days");
        QTest::newRow("same day") << QTime(16, 0) << 0 << 1;
        QTest::newRow("midnight end") << QTime(0, 0) << 2 << 2;
        QTest::newRow("morning end") << QTime(10, 0) << 2 << 3;
    }
    void allDayRanges()
    {
        QFETCH(QTime, endTime);
        QFETCH(int, endDayOffset);
        QFETCH(int, days);
        PimStore::setAuthorization(PimEntity::Events, PimAuthorizationStatus::FullAccess);
        const QDate day = QDate::currentDate().addDays(1);
        const QDateTime start(day, QTime(15, 0));
        const QDateTime end(day.addDays(endDayOffset), endTime);
        const QByteArray body = QJsonDocument(QJsonObject{{"title", "Trip"}, {"start", iso(start)}, {"end", iso(end)}, {"all_day", "YES "}}).toJson();
        const BridgeTestReply reply = post("/calendar/events", body);
        QCOMPARE(reply.status, QByteArray("200 OK"));
        const std::optional<PimEvent> saved = PimStore::event(reply.json().value("event_identifier").toString());
        QVERIFY(saved && saved->isAllDay);
        QCOMPARE(saved->start->date(), day);
        QCOMPARE(saved->end->date(), day.addDays(days));
    }

    void lateCreateStopsBeforeSaving()
    {
        // The access question stays open past the route's wait: the client gets the 504, and the
        // create that goes on afterwards saves nothing.
        m_holdPromptUntilReplied = true;
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(3600);
        const QByteArray body = QJsonDocument(QJsonObject{{"title", "Late"}, {"start", iso(start)}, {"end", iso(start.addSecs(60))}}).toJson();
        const BridgeTestReply reply = post("/calendar/events", body);
        m_replied = true;
        QCOMPARE(reply.status, QByteArray("504 Gateway Timeout"));
        QCOMPARE(reply.json().value("message").toString(),
                 QStringLiteral("Calendar create timed out. If a permission prompt appeared, grant access and retry."));
        QTRY_COMPARE_WITH_TIMEOUT(PimStore::authorization(PimEntity::Events), PimAuthorizationStatus::FullAccess, 10000);
        // The create goes on once the question is answered; look at the store after it ended.
        QTRY_VERIFY_WITH_TIMEOUT(!m_service->hasRouteWorkRunning(), 10000);
        QCOMPARE(PimStore::events(start.addDays(-1), start.addDays(1)).size(), 0);
    }

    void lateSuccessIsRolledBack()
    {
        PimStore::setAuthorization(PimEntity::Events, PimAuthorizationStatus::FullAccess);
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(3600);
        CalendarService::RouteResult late{"200 OK", {}};
        PimEvent event;
        event.title = QStringLiteral("Orphan");
        event.calendarIdentifier = QStringLiteral("Calendar");
        event.start = start;
        event.end = start.addSecs(60);
        QString error;
        PimStore::rootPath();
        QVERIFY2(PimStore::saveEvent(event, &error), qPrintable(error));
        late.body = QJsonDocument(QJsonObject{{"success", true}, {"event_identifier", event.identifier}}).toJson();
        m_service->rollBackTimedOutCreate(CalendarService::RouteResult{"504 Gateway Timeout", late.body});
        QVERIFY(PimStore::event(event.identifier));
        m_service->rollBackTimedOutCreate(late);
        QVERIFY(!PimStore::event(event.identifier));
    }

    void reminders()
    {
        PimStore::setAuthorization(PimEntity::Reminders, PimAuthorizationStatus::FullAccess);
        PimStore::rootPath();
        QCOMPARE(get("/reminders/list").json().value("formatted").toString(), QStringLiteral("No reminders."));
        QCOMPARE(get("/reminders/list?due_within_hours=24").json().value("formatted").toString(),
                 QStringLiteral("No reminders due in the next 24 hours."));

        const QDateTime tomorrow = QDateTime::currentDateTimeUtc().addDays(1);
        BridgeTestReply added = post("/reminders/add", QJsonDocument(QJsonObject{{"title", "Call \"Bo\" \\ now"}, {"due_date", iso(tomorrow)}}).toJson());
        QCOMPARE(added.status, QByteArray("200 OK"));
        QCOMPARE(added.json().value("message").toString(), QStringLiteral("Reminder added: Call \"Bo\" \\ now"));
        QCOMPARE(post("/reminders/add", "{\"title\":\"Someday\",\"notes\":\"n\"}").status, QByteArray("200 OK"));
        QCOMPARE(post("/reminders/add", "{\"title\":\"\"}").json().value("message").toString(), QStringLiteral("Missing required field: title"));
        QCOMPARE(post("/reminders/add", "{\"title\":5}").status, QByteArray("400 Bad Request"));
        // An unreadable date or an unknown list is refused, not dropped.
        QCOMPARE(post("/reminders/add", "{\"title\":\"x\",\"due_date\":\"2025-03-01\"}").status, QByteArray("400 Bad Request"));
        QCOMPARE(post("/reminders/add", "{\"title\":\"x\",\"list_name\":\"reminders\"}").status, QByteArray("400 Bad Request"));

        const QJsonObject all = get("/reminders/list").json();
        QCOMPARE(all.value("reminders").toArray().size(), 2);
        const QString formatted = all.value("formatted").toString();
        QVERIFY2(formatted.contains("**Upcoming:**\n- Call \"Bo\" \\ now (Reminders) — due "), qPrintable(formatted));
        QVERIFY(formatted.contains("\n\n**No due date:**\n- Someday (Reminders)"));
        // The window applies with "incomplete=0" as well.
        const QJsonArray windowed = get("/reminders/list?incomplete=0&due_within_hours=48").json().value("reminders").toArray();
        QCOMPARE(windowed.size(), 1);
        QCOMPARE(windowed[0].toObject().value("title").toString(), QStringLiteral("Call \"Bo\" \\ now"));
    }

    void remindersDenied()
    {
        m_grant = false;
        const BridgeTestReply reply = get("/reminders/list");
        QCOMPARE(reply.status, QByteArray("403 Forbidden"));
        QVERIFY(reply.json().value("message").toString().startsWith("Reminders access denied."));
        // A refusal leads to the question again at the next request, which may allow it.
        QCOMPARE(post("/reminders/add", "{\"title\":\"x\"}").status, QByteArray("403 Forbidden"));
        QCOMPARE(m_prompts, 2);
        m_grant = true;
        QCOMPARE(get("/reminders/list").status, QByteArray("200 OK"));
        QCOMPARE(m_prompts, 3);
    }

    void digestGroups()
    {
        const QDateTime now(QDate(2026, 3, 10), QTime(10, 0));
        QList<PimReminder> reminders(4);
        reminders[0].title = "Early";
        reminders[0].due = QDateTime(now.date(), QTime(9, 0));
        reminders[1].title = "Evening";
        reminders[1].due = QDateTime(now.date(), QTime(18, 0));
        reminders[2].title = "  ";
        reminders[2].listTitle = "Home";
        reminders[3].due = now.addDays(1);
        QCOMPARE(CalendarService::formatRemindersText(reminders, std::nullopt, now),
                 QStringLiteral("**Overdue:**\n- Early — **OVERDUE** (was 2026-03-10 09:00)\n\n**Due today:**\n- Evening — due 2026-03-10 18:00"
                                "\n\n**Upcoming:**\n- (No title) — due 2026-03-11 10:00\n\n**No due date:**\n-  (Home)"));
    }

    void contacts()
    {
        PimStore::setAuthorization(PimEntity::Contacts, PimAuthorizationStatus::FullAccess);
        const QByteArray cards =
            "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:c1\r\nN:Lee;Ann;;;\r\nTEL:+1 555 0100\r\nEMAIL:ann@example.org\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:c2\r\nN:;Anna;;;\r\nORG:Acme\r\nEMAIL:anna@acme.test\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:c3\r\nN:Annex;;;;\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:c4\r\nORG:Anchor Ltd\r\nTEL:0100\r\nEND:VCARD\r\n";
        QVERIFY(!writeTestFile(PimStore::rootPath() + "/contacts.vcf", cards).isEmpty());
        const QJsonObject found = get("/contacts/search?q=an&limit=3").json();
        const QJsonArray rows = found.value("contacts").toArray();
        QCOMPARE(found.value("count").toInt(), 2); // the third match has no channel
        QCOMPARE(rows[0].toObject().value("display_name").toString(), QStringLiteral("Ann Lee"));
        QCOMPARE(rows[0].toObject().value("hint").toString(), QStringLiteral("L."));
        QCOMPARE(rows[0].toObject().value("channels").toArray(), (QJsonArray{"imessage", "email"}));
        QCOMPARE(rows[1].toObject().value("hint").toString(), QStringLiteral("Acme"));
        QCOMPARE(get("/contacts/search?q=%20").json().value("message").toString(), QStringLiteral("Query q is required"));

        QCOMPARE(get("/contacts/handle?id=c1&channel=imessage").json().value("handle").toString(), QStringLiteral("+1 555 0100"));
        const QJsonObject email = get("/contacts/handle?id=c1&channel=Email").json();
        QCOMPARE(email.value("handle").toString(), QStringLiteral("ann@example.org"));
        QCOMPARE(email.value("channel").toString(), QStringLiteral("email"));
        QCOMPARE(get("/contacts/handle?id=c2&channel=phone").json().value("message").toString(), QStringLiteral("No phone handle for that contact"));
        QCOMPARE(get("/contacts/handle?id=zz&channel=phone").status, QByteArray("404 Not Found"));
        QCOMPARE(get("/contacts/handle?id=c1&channel=sms").json().value("message").toString(),
                 QStringLiteral("channel must be imessage, email, or phone"));
        QCOMPARE(get("/contacts/handle?channel=sms").json().value("message").toString(), QStringLiteral("Contact id is required"));
        QCOMPARE(get("/contacts/search?q=anchor").json().value("contacts").toArray()[0].toObject().value("display_name").toString(),
                 QStringLiteral("Anchor Ltd"));
    }

    void slowGuiThreadGivesTheDefaultReply()
    {
        // The access question stays open past the route's wait: the client gets the default reply.
        PimStore::setAuthorization(PimEntity::Events, PimAuthorizationStatus::NotDetermined);
        m_holdPromptUntilReplied = true;
        const BridgeTestReply reply = get("/calendar/events");
        m_replied = true;
        QCOMPARE(reply.status, QByteArray("500 Internal Server Error"));
        QCOMPARE(reply.body, QByteArray("{\"error\":\"Internal error\"}"));
        QTRY_COMPARE(m_prompts, 1);
    }

    void interactiveCalendarTexts()
    {
        PimStore::setAuthorization(PimEntity::Events, PimAuthorizationStatus::Denied);
        std::optional<QString> text;
        bool done = false;
        OwnedTask task;
        task.start([&](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<std::optional<QString>> asking = m_service->requestCalendarAccessInteractively();
            text = co_await token.task(std::move(asking));
            done = true;
        });
        QTRY_VERIFY(done);
        // Words, and the control that allows it again, rather than a raw state and a relaunch.
        QVERIFY(text && text->startsWith("Calendar access is refused."));
        QVERIFY(text->contains("“Allow Calendar Access” in Settings → Access"));
        QVERIFY(!text->contains("denied") && !text->contains("relaunch"));
        QCOMPARE(m_prompts, 0);
    }
};

KAVO_TEST(TestCalendarRoutes)
#include "TestCalendarRoutes.moc"
