#include "setup/SetupEnvironmentChecks.h"
#include "setup/SetupScreenParts.h"
#include "setup/SetupWelcomeScreen.h"
#include "support/TabStopWalk.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// The welcome screen alone in a window too short for its texts, active, as a keyboard user
// meets it on a small screen.
struct ShortWelcome
{
    ShortWelcome()
        : screen(&checks)
    {
        screen.resize(700, 480);
        screen.show();
        screen.activateWindow();
    }

    QScrollArea* scroll() const { return screen.findChild<QScrollArea*>(QStringLiteral("SetupScreenScroll")); }
    QScrollBar* bar() const { return scroll()->verticalScrollBar(); }

    SetupEnvironmentChecks checks;
    SetupWelcomeScreen screen;
};

// Presses `key` on the focused widget until `done` holds, at most `limit` times.
bool pressUntil(Qt::Key key, const std::function<bool()>& done, int limit = 40)
{
    for (int i = 0; i < limit && !done(); ++i)
        QTest::keyClick(QApplication::focusWidget(), key);
    return done();
}

// Whether `widget` is wholly inside the viewport of `scroll`.
bool shownInScroll(const QScrollArea* scroll, const QWidget* widget)
{
    const QRect place(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
    return scroll->viewport()->rect().contains(place);
}

// A screen with a scrolling body of `bodyHeight` points of text, and below it a pinned button.
struct ScrollingScreen
{
    explicit ScrollingScreen(int bodyHeight)
    {
        body = new QWidget;
        auto* column = new QVBoxLayout(body);
        auto* text = new QLabel(QStringLiteral("A text to read"), body);
        text->setMinimumHeight(bodyHeight);
        column->addWidget(text);
        pinned = new QPushButton(QStringLiteral("Continue"));
        auto* bar = new QVBoxLayout;
        bar->addWidget(pinned);
        fillSetupScreenScrolling(&screen, body, bar);
        screen.resize(400, 300);
    }

    QScrollArea* scroll() const { return screen.findChild<QScrollArea*>(QStringLiteral("SetupScreenScroll")); }

    QWidget screen;
    QWidget* body;
    QPushButton* pinned;
};

} // namespace

// A setup screen's body that does not fit can be read whole with the keyboard alone.
class TestSetupScrollKeys : public QObject
{
    Q_OBJECT
private slots:
    // From either path button, the page keys and End scroll the cut welcome text to its end,
    // and back, while the focus stays on the button.
    void keysFromTheButtonsScrollTheWelcomeTextToItsEnd_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("toEnd");
        QTest::addColumn<int>("toStart");
        QTest::newRow("Page Down and Page Up on the default button")
            << QStringLiteral("UseRecommendedSettings") << int(Qt::Key_PageDown) << int(Qt::Key_PageUp);
        QTest::newRow("End and Home on the default button")
            << QStringLiteral("UseRecommendedSettings") << int(Qt::Key_End) << int(Qt::Key_Home);
        QTest::newRow("Page Down and Home on Advanced setup")
            << QStringLiteral("AdvancedSetup") << int(Qt::Key_PageDown) << int(Qt::Key_Home);
    }

    void keysFromTheButtonsScrollTheWelcomeTextToItsEnd()
    {
        QFETCH(QString, button);
        QFETCH(int, toEnd);
        QFETCH(int, toStart);
        ShortWelcome welcome;
        QVERIFY(QTest::qWaitForWindowActive(&welcome.screen));
        auto* focused = welcome.screen.findChild<QPushButton*>(button);
        focused->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), focused);
        QScrollBar* bar = welcome.bar();
        QTRY_VERIFY2(bar->maximum() > 0, "the welcome text fits: the window is not short enough");
        auto* last = welcome.screen.findChild<QLabel*>(QStringLiteral("WelcomeDuration"));
        QVERIFY(!shownInScroll(welcome.scroll(), last));

        QVERIFY2(pressUntil(Qt::Key(toEnd), [bar] { return bar->value() == bar->maximum(); }),
                 qPrintable(QStringLiteral("stopped at %1 of %2").arg(bar->value()).arg(bar->maximum())));
        QVERIFY(shownInScroll(welcome.scroll(), last));
        QCOMPARE(QApplication::focusWidget(), focused);

        QVERIFY(pressUntil(Qt::Key(toStart), [bar] { return bar->value() == 0; }));
        QCOMPARE(QApplication::focusWidget(), focused);
    }

    // A failed check that disables the paths is scrolled into view on a short screen, so the
    // disabled buttons are never shown without their reason; going back online leaves the text
    // where the user put it.
    void aBlockingCheckComesIntoViewOnAShortScreen()
    {
        ShortWelcome welcome;
        QVERIFY(QTest::qWaitForWindowActive(&welcome.screen));
        QTRY_VERIFY(welcome.bar()->maximum() > 0);
        QCOMPARE(welcome.bar()->value(), 0);

        welcome.checks.deliverNetworkUpdate(false);
        QVERIFY(!welcome.screen.recommendedButton()->isEnabled());
        auto* offline = welcome.screen.findChild<QLabel*>(QStringLiteral("WelcomeOffline"));
        QTRY_VERIFY2(shownInScroll(welcome.scroll(), offline), "the reason the paths are disabled is out of view");

        const int scrolledTo = welcome.bar()->value();
        welcome.checks.deliverNetworkUpdate(true);
        QVERIFY(welcome.screen.recommendedButton()->isEnabled());
        QTest::qWait(0);
        QVERIFY(welcome.bar()->value() <= scrolledTo);
    }

    // The cut text is no Tab stop of its own (a container is not one): Tab passes between the
    // path buttons only, and the page keys from the button reached read the text to its end and back.
    void tabPassesTheCutWelcomeTextByAndTheArrowsScrollIt()
    {
        ShortWelcome welcome;
        QVERIFY(QTest::qWaitForWindowActive(&welcome.screen));
        QTRY_VERIFY(welcome.bar()->maximum() > 0);
        welcome.screen.advancedButton()->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), welcome.screen.advancedButton());

        const QList<TabStop> stops = walkTabStops(welcome.screen.recommendedButton());
        QCOMPARE(QApplication::focusWidget(), welcome.screen.recommendedButton());
        QCOMPARE(stops.size(), 1);
        QCOMPARE(stops.at(0).widget.data(), welcome.screen.advancedButton());
        QVERIFY2(unmarkedTabStops(stops).isEmpty(), qPrintable(unmarkedTabStops(stops).join(u'\n')));

        QScrollBar* bar = welcome.bar();
        QVERIFY(pressUntil(Qt::Key_PageDown, [bar] { return bar->value() == bar->maximum(); }));
        QVERIFY(pressUntil(Qt::Key_PageUp, [bar] { return bar->value() == 0; }));
        QCOMPARE(QApplication::focusWidget(), welcome.screen.recommendedButton());
    }

    // The path buttons keep Return and Space.
    void theButtonsStillTakeReturnAndSpace_data()
    {
        QTest::addColumn<bool>("advanced");
        QTest::addColumn<int>("key");
        QTest::newRow("Return on Use Recommended Settings") << false << int(Qt::Key_Return);
        QTest::newRow("Space on Use Recommended Settings") << false << int(Qt::Key_Space);
        QTest::newRow("Return on Advanced setup") << true << int(Qt::Key_Return);
        QTest::newRow("Space on Advanced setup") << true << int(Qt::Key_Space);
    }

    void theButtonsStillTakeReturnAndSpace()
    {
        QFETCH(bool, advanced);
        QFETCH(int, key);
        ShortWelcome welcome;
        QVERIFY(QTest::qWaitForWindowActive(&welcome.screen));
        QSignalSpy recommendedChosen(&welcome.screen, &SetupWelcomeScreen::recommendedChosen);
        QSignalSpy advancedChosen(&welcome.screen, &SetupWelcomeScreen::advancedChosen);
        QPushButton* button = advanced ? welcome.screen.advancedButton() : welcome.screen.recommendedButton();
        button->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), button);
        QTest::keyClick(button, Qt::Key(key));
        QCOMPARE(advancedChosen.count(), advanced ? 1 : 0);
        QCOMPARE(recommendedChosen.count(), advanced ? 0 : 1);
    }

    // The area is never a Tab stop, cut or not, whatever its body holds, also as its controls
    // come and go: the keys scroll it from the screen's controls.
    void theAreaIsNeverATabStop_data()
    {
        QTest::addColumn<int>("bodyHeight");
        QTest::addColumn<bool>("buttonInBody");
        QTest::newRow("cut, texts only") << 900 << false;
        QTest::newRow("cut, with a button") << 900 << true;
        QTest::newRow("fits, texts only") << 40 << false;
    }

    void theAreaIsNeverATabStop()
    {
        QFETCH(int, bodyHeight);
        QFETCH(bool, buttonInBody);
        ScrollingScreen host(bodyHeight);
        auto* inBody = new QPushButton(QStringLiteral("Choose"), host.body);
        host.body->layout()->addWidget(inBody);
        inBody->setVisible(buttonInBody);
        host.screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host.screen));
        QTRY_VERIFY(bodyHeight < host.scroll()->height() || host.scroll()->verticalScrollBar()->maximum() > 0);
        QCOMPARE(host.scroll()->focusPolicy(), Qt::NoFocus);
        inBody->setVisible(!buttonInBody);
        QCoreApplication::sendPostedEvents(); // the body lays out again
        QCOMPARE(host.scroll()->focusPolicy(), Qt::NoFocus);
    }
};

KAVO_TEST(TestSetupScrollKeys)
#include "TestSetupScrollKeys.moc"
