#include "bridge/CalendarService.h"
#include "dashboard/DashboardPanelController.h"
#include "platform/OwnedTask.h"
#include "platform/PimStore.h"
#include "support/AccessQuestionWindows.h"
#include "support/TestRegistry.h"
#include "support/TestWindowManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace {

// Counts the times a window is hidden.
class HideCounter : public QObject
{
public:
    explicit HideCounter(QWidget* window)
        : QObject(window)
    {
        window->installEventFilter(this);
    }
    int hides = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            ++hides;
        return QObject::eventFilter(watched, event);
    }
};

// Presses and releases the first pointer button over `widget`'s centre through the X server, as a
// person's click, which the window manager sees too.
void clickThroughServer(QWidget* widget)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const qreal ratio = widget->devicePixelRatioF();
    const QPoint centre = widget->mapToGlobal(widget->rect().center()) * ratio;
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, qint16(centre.x()), qint16(centre.y()), 0);
    xcb_test_fake_input(connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
}

// Shows `mainWindow` with the keys, then the dashboard over it; the panel once it has the keys and
// is past the first moments after the show, when losing them would not put it away.
QWidget* showPanelOverMainWindow(DashboardPanelController& controller, QWidget& mainWindow)
{
    mainWindow.setWindowTitle(QStringLiteral("Kavo"));
    mainWindow.resize(800, 600);
    mainWindow.show();
    mainWindow.activateWindow();
    if (!QTest::qWaitForWindowActive(&mainWindow))
        return nullptr;
    controller.showPanel();
    QWidget* panel = controller.panel();
    if (!panel || !QTest::qWaitForWindowActive(panel))
        return nullptr;
    return QTest::qWaitFor([&controller] { return !controller.ignoresLostKeys(); }) ? panel : nullptr;
}

QAbstractButton* answerButton(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

// The reminders question over the floating dashboard, answered with the mouse or a key under a
// window manager: the dashboard stays open with the keys, whatever the answer, though the window
// manager hands them to the main window as the question goes.
class TestDashboardAnsweredQuestionX11 : public QObject
{
    Q_OBJECT
private:
    WindowManager m_windowManager;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_windowManager.start(&error), qPrintable(error));
    }

    void dashboardStaysAfterTheAnswer_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("status");
        QTest::newRow("Allow") << QStringLiteral("Allow") << int(PimAuthorizationStatus::FullAccess);
        QTest::newRow("Don't Allow") << QStringLiteral("Don\u2019t Allow") << int(PimAuthorizationStatus::Denied);
        // Return presses the question's default button, Allow.
        QTest::newRow("Return") << QString() << int(PimAuthorizationStatus::FullAccess);
    }

    void dashboardStaysAfterTheAnswer()
    {
        QFETCH(QString, answer);
        QFETCH(int, status);
        PimStore::setAuthorization(PimEntity::Reminders, PimAuthorizationStatus::NotDetermined);
        CalendarService service(0, CalendarService::Deadlines{});
        QWidget mainWindow;
        DashboardPanelController controller(nullptr, nullptr);
        QWidget* panel = showPanelOverMainWindow(controller, mainWindow);
        QVERIFY(panel);
        auto* counter = new HideCounter(panel);

        // The blocked dashboard never takes the keys while its question is open.
        int panelTookTheKeys = 0;
        QObject focusWatch;
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &focusWatch, [&](QWindow* focus) {
            if (focus == panel->windowHandle() && shownAccessQuestion())
                ++panelTookTheKeys;
        });
        bool done = false;
        OwnedTask task;
        task.start([&](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<> asking = service.requestRemindersAccessInteractively();
            co_await token.task(std::move(asking));
            done = true;
        });
        QTRY_VERIFY(shownAccessQuestion());
        QMessageBox* box = shownAccessQuestion();
        QTRY_COMPARE(QApplication::activeWindow(), box);
        // The main window took the keys for a moment while the question was open, as a calendar
        // request that brings Kavo forward does; the question took them back.
        QVERIFY(windowTakesTheKeys(mainWindow));
        QTRY_COMPARE(QApplication::activeWindow(), box);
        if (answer.isEmpty()) {
            // Sent to the question as Kavo sees it: while the test's own move of the keys settles,
            // the server's focus and Qt's may still part for a moment.
            QTest::keyClick(box, Qt::Key_Return);
        } else {
            QAbstractButton* button = answerButton(box, answer);
            QVERIFY(button);
            clickThroughServer(button);
        }
        QTRY_VERIFY(done);
        QCOMPARE(panelTookTheKeys, 0);
        QCOMPARE(PimStore::authorization(PimEntity::Reminders), PimAuthorizationStatus(status));

        // The keys settle on the dashboard, and it was never put away meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == panel || counter->hides > 0, 10000);
        QCOMPARE(counter->hides, 0);
        QVERIFY(panel->isVisible());
        // A window manager that hands the keys on late finds the dashboard still in front.
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == panel && !controller.isTakingKeysBack(), 10000);
        QCOMPARE(counter->hides, 0);
        QVERIFY(panel->isVisible());
        PimStore::setAuthorization(PimEntity::Reminders, PimAuthorizationStatus::NotDetermined);
    }

    // The tiles' first reads ask for calendars, then for reminders: after both answers the keys
    // are the dashboard's, not the field of the main window that had them before it opened.
    void keysStayWithDashboardAfterBothQuestions()
    {
        PimStore::setAuthorization(PimEntity::Events, PimAuthorizationStatus::NotDetermined);
        PimStore::setAuthorization(PimEntity::Reminders, PimAuthorizationStatus::NotDetermined);
        CalendarService service(0, CalendarService::Deadlines{});
        QWidget mainWindow;
        auto* field = new QLineEdit(&mainWindow);
        field->setFocus();
        DashboardPanelController controller(nullptr, nullptr);
        QWidget* panel = showPanelOverMainWindow(controller, mainWindow);
        QVERIFY(panel);
        QCOMPARE(mainWindow.focusWidget(), field);
        auto* counter = new HideCounter(panel);

        QTest::ignoreMessage(QtCriticalMsg, "Calendar still not readable calendarFiles=denied app=com.kavo.app");
        bool done = false;
        OwnedTask task;
        task.start([&](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<CalendarService::RouteResult> calendars = service.calendarEventsResponse(48);
            co_await token.task(std::move(calendars));
            QCoro::Task<CalendarService::RouteResult> reminders = service.fetchReminders(true, std::nullopt);
            co_await token.task(std::move(reminders));
            done = true;
        });
        for (int question = 0; question < 2; ++question) {
            QTRY_VERIFY(shownAccessQuestion());
            const QPointer<QMessageBox> box = shownAccessQuestion();
            QTRY_COMPARE(QApplication::activeWindow(), box.data());
            QAbstractButton* deny = answerButton(box, QStringLiteral("Don\u2019t Allow"));
            QVERIFY(deny);
            clickThroughServer(deny);
            QTRY_VERIFY(!box || !box->isVisible());
        }
        QTRY_VERIFY(done);

        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == panel || counter->hides > 0, 10000);
        QCOMPARE(counter->hides, 0);
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == panel && !controller.isTakingKeysBack(), 10000);
        QCOMPARE(counter->hides, 0);
        QVERIFY(QApplication::focusWidget() != field);
        PimStore::setAuthorization(PimEntity::Events, PimAuthorizationStatus::NotDetermined);
        PimStore::setAuthorization(PimEntity::Reminders, PimAuthorizationStatus::NotDetermined);
    }
};

KAVO_X11_TEST(TestDashboardAnsweredQuestionX11)
#include "TestDashboardAnsweredQuestionX11.moc"
