#include "app/StaticBackendEndpoint.h"
#include "chat/composer/ComposerDraftStore.h"
#include "platform/UserDefaults.h"
#include "quickpanel/CompactPanelController.h"
#include "quickpanel/CompactQuickView.h"
#include "quickpanel/CompactQuickViewModel.h"
#include "quickpanel/QuickPanelComposerTextView.h"
#include "support/TestRegistry.h"
#include "support/TestWindowManager.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

// The quick panel called up, put away with Escape and called up again under a window manager,
// over the main window: each time it comes up its composer has the keys.
class TestQuickPanelKeysX11 : public QObject
{
    Q_OBJECT
private:
    WindowManager m_windowManager;

    // Shows the panel and waits until it holds the keys and its composer's own claim has run.
    static bool comeUp(CompactPanelController& quick, QSignalSpy& claims)
    {
        const qsizetype before = claims.count();
        quick.showPanel();
        return QTest::qWaitFor([&] { return QApplication::activeWindow() == quick.panel(); })
               && windowManagerCaughtUp(*quick.panel()) && QTest::qWaitFor([&] { return claims.count() > before; });
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_windowManager.start(&error), qPrintable(error));
    }

    void init()
    {
        const QString thread = QStringLiteral("3F2A9C1E-0000-4000-8000-0000000000D2");
        UserDefaults::standard().setValue(CompactQuickViewModel::threadIDKey, thread);
        ComposerDraftStore::shared().setText(ComposerDraftStore::quickPanelKey, thread, QString());
    }

    void theComposerHasTheKeysEachTimeItComesUp_data()
    {
        QTest::addColumn<QString>("leftOn");
        QTest::newRow("left in the composer") << QStringLiteral("composer");
        QTest::newRow("left on the send button") << QStringLiteral("send");
        QTest::newRow("left on the capture destination") << QStringLiteral("destination");
    }
    void theComposerHasTheKeysEachTimeItComesUp()
    {
        QFETCH(QString, leftOn);
        QWidget main;
        main.setWindowTitle(QStringLiteral("Kavo"));
        auto* column = new QVBoxLayout(&main);
        auto* field = new QLineEdit(&main);
        column->addWidget(field);
        main.setGeometry(80, 80, 640, 420);
        main.show();
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);

        StaticBackendEndpoint backend;
        CompactPanelController quick(&backend, nullptr);
        quick.showPanel();
        CompactQuickView* view = quick.quickView();
        QSignalSpy claims(quick.model(), &CompactQuickViewModel::composerFocusRequested);
        QVERIFY(QTest::qWaitFor([&] { return claims.count() > 0; }));
        QVERIFY(windowManagerCaughtUp(*quick.panel()));
        QTRY_COMPARE(QApplication::focusWidget(), view->composer());
        QTest::keyClicks(view->composer(), QStringLiteral("half a thought"));
        QWidget* held = view->composer();
        if (leftOn == QLatin1String("send"))
            held = view->sendButton();
        else if (leftOn == QLatin1String("destination"))
            held = view->destinationButton();
        // The send button takes the keys once the panel has shown the typed text.
        QTRY_VERIFY(held->isEnabled());
        held->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), held);
        QTest::keyClick(held, Qt::Key_Escape);
        QVERIFY(!quick.isPanelVisible());
        QTRY_COMPARE(QApplication::activeWindow(), &main);

        QVERIFY(comeUp(quick, claims));
        QTRY_COMPARE(QApplication::focusWidget(), view->composer());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("!"));
        QCOMPARE(quick.model()->text(), QStringLiteral("half a thought!"));
        quick.hidePanel();
    }
};

KAVO_X11_TEST(TestQuickPanelKeysX11)
#include "TestQuickPanelKeysX11.moc"
