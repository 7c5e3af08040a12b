#include "bridge/CalendarService.h"
#include "platform/OwnedTask.h"
#include "platform/PimStore.h"
#include "support/AccessQuestionWindows.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QMessageBox>
#include <QTest>

// Kavo's own access question is heard by what it asks, as every other message box is, not by the
// application's name.
class TestAccessQuestionHeardX11 : public QObject
{
    Q_OBJECT
private slots:
    void questionIsHeardByWhatItAsks_data()
    {
        QTest::addColumn<int>("entity");
        QTest::addColumn<QString>("question");
        QTest::newRow("calendars") << int(PimEntity::Events) << QStringLiteral("Allow Kavo to use your calendars?");
        QTest::newRow("reminders") << int(PimEntity::Reminders) << QStringLiteral("Allow Kavo to use your reminders?");
        QTest::newRow("contacts") << int(PimEntity::Contacts) << QStringLiteral("Allow Kavo to use your contacts?");
    }

    void questionIsHeardByWhatItAsks()
    {
        QFETCH(int, entity);
        QFETCH(QString, question);
        const auto kind = PimEntity(entity);
        PimStore::setAuthorization(kind, PimAuthorizationStatus::NotDetermined);
        CalendarService service(0, CalendarService::Deadlines{});
        AccessQuestionWindows windows;
        QVERIFY(windows.mainWindowExposed());

        bool done = false;
        OwnedTask task;
        task.start([&](CancelToken token) -> QCoro::Task<> {
            if (kind == PimEntity::Events) {
                QCoro::Task<std::optional<QString>> asking = service.requestCalendarAccessInteractively();
                co_await token.task(std::move(asking));
            } else if (kind == PimEntity::Reminders) {
                QCoro::Task<> asking = service.requestRemindersAccessInteractively();
                co_await token.task(std::move(asking));
            } else {
                QCoro::Task<std::optional<QString>> asking = service.requestContactsAccessInteractively();
                co_await token.task(std::move(asking));
            }
            done = true;
        });
        QTRY_VERIFY(shownAccessQuestion());
        QMessageBox* box = shownAccessQuestion();
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(box);
        QVERIFY(element);
        QCOMPARE(element->role(), QAccessible::AlertMessage);
        QCOMPARE(element->text(QAccessible::Name), question);

        QAbstractButton* refuse = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == QStringLiteral("Don’t Allow"))
                refuse = button;
        }
        QVERIFY(refuse);
        refuse->click();
        QTRY_VERIFY(done);
        PimStore::setAuthorization(kind, PimAuthorizationStatus::NotDetermined);
    }
};

KAVO_X11_TEST(TestAccessQuestionHeardX11)
#include "TestAccessQuestionHeardX11.moc"
