#include "bridge/CalendarService.h"
#include "platform/OwnedTask.h"
#include "platform/PimStore.h"
#include "support/AccessQuestionWindows.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <optional>

namespace {

QAbstractButton* accessAnswerButton(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

// Kavo's own access question, asked while the main window and maybe a floating panel show.
class TestCalendarAccessDialogX11 : public QObject
{
    Q_OBJECT
private slots:
    void questionStandsOverTheWindowInFront_data()
    {
        QTest::addColumn<bool>("panelShown");
        QTest::newRow("main window only") << false;
        QTest::newRow("floating dashboard shown") << true;
    }

    void questionStandsOverTheWindowInFront()
    {
        QFETCH(bool, panelShown);
        PimStore::setAuthorization(PimEntity::Events, PimAuthorizationStatus::NotDetermined);
        CalendarService service(0, CalendarService::Deadlines{});
        AccessQuestionWindows windows;
        QVERIFY(windows.mainWindowExposed());
        QWidget& mainWindow = windows.mainWindow;
        QWidget& panel = windows.panel;
        if (panelShown) {
            panel.show();
            QVERIFY(QTest::qWaitForWindowExposed(&panel));
        }
        QWidget* expectedOwner = panelShown ? &panel : &mainWindow;

        std::optional<QString> answer;
        bool done = false;
        OwnedTask task;
        task.start([&](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<std::optional<QString>> asking = service.requestCalendarAccessInteractively();
            answer = co_await token.task(std::move(asking));
            done = true;
        });
        QTRY_VERIFY(shownAccessQuestion());
        QMessageBox* box = shownAccessQuestion();
        QCOMPARE(box->parentWidget(), expectedOwner);
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QCOMPARE(box->windowHandle()->transientParent(), expectedOwner->windowHandle());
        QCOMPARE(box->windowModality(), Qt::WindowModal);

        QAbstractButton* allow = accessAnswerButton(box, QStringLiteral("Allow"));
        QVERIFY(allow);
        allow->click();
        QTRY_VERIFY(done);
        QCOMPARE(answer, std::optional<QString>());
        QCOMPARE(PimStore::authorization(PimEntity::Events), PimAuthorizationStatus::FullAccess);
        PimStore::setAuthorization(PimEntity::Events, PimAuthorizationStatus::NotDetermined);
    }
};

KAVO_X11_TEST(TestCalendarAccessDialogX11)
#include "TestCalendarAccessDialogX11.moc"
