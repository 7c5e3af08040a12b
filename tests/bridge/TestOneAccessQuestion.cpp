#include "bridge/CalendarService.h"
#include "platform/PimAccessQuestions.h"
#include "platform/PimStore.h"
#include "support/TestRegistry.h"

#include <QCoroTask>
#include <QDir>
#include <QTest>
#include <QTimer>

#include <memory>

Q_DECLARE_METATYPE(PimEntity)

// Requests for the same access that arrive while its question is open share that one question
// and its answer.
class TestOneAccessQuestion : public QObject
{
    Q_OBJECT
    std::unique_ptr<CalendarService> m_service;
    QTimer m_answer; // fires when the person answers
    int m_prompts = 0;
    bool m_grant = true;

    QCoro::Task<CalendarService::RouteResult> request(PimEntity entity)
    {
        if (entity == PimEntity::Events)
            return m_service->calendarEventsResponse(24);
        return m_service->fetchReminders(true, std::nullopt);
    }

private slots:
    void init()
    {
        m_service = std::make_unique<CalendarService>(0, CalendarService::Deadlines{});
        m_prompts = 0;
        m_grant = true;
        m_answer.setSingleShot(true);
        m_service->setAccessPrompter([this](PimEntity) -> QCoro::Task<bool> {
            ++m_prompts;
            CancelToken token;
            co_await token.signal(&m_answer, &QTimer::timeout);
            co_return m_grant;
        });
        for (PimEntity entity : {PimEntity::Events, PimEntity::Reminders, PimEntity::Contacts})
            PimStore::setAuthorization(entity, PimAuthorizationStatus::NotDetermined);
        QDir(QDir::homePath() + "/.kavo/bridge").removeRecursively();
    }
    void cleanup()
    {
        // A case that stopped early leaves asks open or waiting: they are answered here, while
        // this class's prompter lives, not later inside another class.
        const auto settled = [this] {
            for (PimEntity entity : {PimEntity::Events, PimEntity::Reminders, PimEntity::Contacts}) {
                if (PimAccessQuestions::shared().isPending(entity)) {
                    if (!m_answer.isActive())
                        m_answer.start(0);
                    return false;
                }
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 15000);
        m_service.reset();
    }

    void togetherOneQuestion_data()
    {
        QTest::addColumn<PimEntity>("entity");
        QTest::addColumn<bool>("grant");
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("calendar allowed") << PimEntity::Events << true << QByteArray("200 OK");
        QTest::newRow("calendar refused") << PimEntity::Events << false << QByteArray("403 Forbidden");
        QTest::newRow("reminders allowed") << PimEntity::Reminders << true << QByteArray("200 OK");
        QTest::newRow("reminders refused") << PimEntity::Reminders << false << QByteArray("403 Forbidden");
    }
    void togetherOneQuestion()
    {
        QFETCH(PimEntity, entity);
        QFETCH(bool, grant);
        QFETCH(QByteArray, status);
        m_grant = grant;
        QCoro::Task<CalendarService::RouteResult> first = request(entity);
        QCoro::Task<CalendarService::RouteResult> second = request(entity);
        QCOMPARE(m_prompts, 1);
        QVERIFY(PimAccessQuestions::shared().isOpen(entity));
        QVERIFY(!first.isReady() && !second.isReady());
        m_answer.start(0);
        QTRY_VERIFY(first.isReady() && second.isReady());
        QCOMPARE(QCoro::waitFor(std::move(first)).status, status);
        QCOMPARE(QCoro::waitFor(std::move(second)).status, status);
        QCOMPARE(m_prompts, 1);
        QVERIFY(!PimAccessQuestions::shared().isOpen(entity));
    }

    // The other kind's question is its own, asked once the first is answered.
    void kindsAskOneAfterAnother()
    {
        QCoro::Task<CalendarService::RouteResult> events = request(PimEntity::Events);
        QCoro::Task<CalendarService::RouteResult> reminders = request(PimEntity::Reminders);
        QCOMPARE(m_prompts, 1);
        QVERIFY(PimAccessQuestions::shared().isOpen(PimEntity::Events));
        QVERIFY(!PimAccessQuestions::shared().isOpen(PimEntity::Reminders));
        QVERIFY(PimAccessQuestions::shared().isPending(PimEntity::Reminders));
        m_answer.start(0);
        QTRY_VERIFY(events.isReady());
        QCOMPARE(QCoro::waitFor(std::move(events)).status, QByteArray("200 OK"));
        QTRY_COMPARE(m_prompts, 2);
        QVERIFY(!reminders.isReady());
        m_answer.start(0);
        QTRY_VERIFY(reminders.isReady());
        QCOMPARE(QCoro::waitFor(std::move(reminders)).status, QByteArray("200 OK"));
    }
};

KAVO_TEST(TestOneAccessQuestion)
#include "TestOneAccessQuestion.moc"
