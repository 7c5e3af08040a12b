#include "bridge/CalendarService.h"
#include "platform/PimStore.h"
#include "settings/PersonalDataAccessSections.h"
#include "support/AccessQuestionWindows.h"
#include "support/TestRegistry.h"
#include "support/TestWindowManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

// The reminders question asked from the settings window, under a window manager: it stands over
// the settings window, which stays in front, and the keys come back to the button that asked.
class TestAccessQuestionOverSettingsX11 : public QObject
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

    void remindersQuestionStaysWithTheSettingsWindow_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("status");
        QTest::newRow("Return allows") << int(Qt::Key_Return) << int(PimAuthorizationStatus::FullAccess);
        QTest::newRow("Escape refuses") << int(Qt::Key_Escape) << int(PimAuthorizationStatus::Denied);
    }

    void remindersQuestionStaysWithTheSettingsWindow()
    {
        QFETCH(int, key);
        QFETCH(int, status);
        PimStore::setAuthorization(PimEntity::Reminders, PimAuthorizationStatus::NotDetermined);
        CalendarService service(0, CalendarService::Deadlines{});
        AccessQuestionWindows windows;
        QVERIFY(windows.mainWindowExposed());

        QWidget settings;
        settings.setWindowTitle(QStringLiteral("Settings"));
        auto* layout = new QVBoxLayout(&settings);
        auto* sections = new PersonalDataAccessSections(&service, &settings);
        layout->addWidget(sections);
        settings.show();
        settings.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&settings));
        QPushButton* request = sections->remindersButton();
        request->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), request);

        QTest::keyClick(request, Qt::Key_Space);
        QTRY_VERIFY(shownAccessQuestion());
        QMessageBox* box = shownAccessQuestion();
        QCOMPARE(box->parentWidget(), &settings);
        QTRY_COMPARE(QApplication::activeWindow(), box);

        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key(key));
        QTRY_COMPARE(PimStore::authorization(PimEntity::Reminders), PimAuthorizationStatus(status));
        QTRY_VERIFY_WITH_TIMEOUT(request->isEnabled(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &settings, 10000);
        QTRY_COMPARE(QApplication::focusWidget(), request);
        QVERIFY(settings.isVisible());
        PimStore::setAuthorization(PimEntity::Reminders, PimAuthorizationStatus::NotDetermined);
    }
};

KAVO_X11_TEST(TestAccessQuestionOverSettingsX11)
#include "TestAccessQuestionOverSettingsX11.moc"
