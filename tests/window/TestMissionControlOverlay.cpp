#include "activity/ActivityFeedView.h"
#include "activity/ActivityViewModel.h"
#include "activity/SubagentTracker.h"
#include "app/StaticBackendEndpoint.h"
#include "design/MotionPreference.h"
#include "kanban/KanbanViewModel.h"
#include "platform/UserDefaults.h"
#include "support/AccessibilityEar.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "window/LiveViewPanel.h"
#include "window/MissionControlOverlay.h"

#include <QApplication>
#include <QLabel>
#include <QList>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

// Mission Control over a scripted backend endpoint: tabs, fixed texts, the fade and Escape.
class TestMissionControlOverlay : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;
    StaticBackendEndpoint* m_backend = nullptr;
    ActivityViewModel* m_activity = nullptr;
    KanbanViewModel* m_kanban = nullptr;
    SubagentTracker* m_tracker = nullptr;
    bool m_presented = true;

    MissionControlOverlay* makeOverlay(const QString& threadID)
    {
        auto* overlay = new MissionControlOverlay(m_backend, m_tracker, m_activity, m_kanban, ValueBinding<bool>::to(m_presented),
                                                  threadID, nullptr, m_window.get());
        m_window->layout()->addWidget(overlay);
        m_window->show();
        return overlay;
    }

    // A button beneath with the keys in the active window, then the overlay laid over it all.
    MissionControlOverlay* overlayOverAFocusedButton(QPushButton** beneathOut = nullptr)
    {
        auto* beneath = new QPushButton(QStringLiteral("Beneath"), m_window.get());
        m_window->layout()->addWidget(beneath);
        if (beneathOut)
            *beneathOut = beneath;
        m_window->show();
        m_window->activateWindow();
        if (!QTest::qWaitForWindowActive(m_window.get()))
            return nullptr;
        beneath->setFocus(Qt::TabFocusReason);
        auto* overlay = new MissionControlOverlay(m_backend, m_tracker, m_activity, m_kanban,
                                                  ValueBinding<bool>::to(m_presented), QString(), nullptr, m_window.get());
        overlay->setGeometry(m_window->rect());
        overlay->raise();
        overlay->show();
        return overlay;
    }

    static QString notice(MissionControlOverlay* overlay)
    {
        auto* label = qobject_cast<QLabel*>(overlay->tabContent());
        return label ? label->text() : QString();
    }

private slots:
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 620);
        new QVBoxLayout(m_window.get());
        m_window->layout()->setContentsMargins(0, 0, 0, 0);
        m_backend = new StaticBackendEndpoint(m_window.get());
        m_activity = new ActivityViewModel(m_window.get());
        m_kanban = new KanbanViewModel(m_window.get());
        m_tracker = new SubagentTracker(m_window.get());
        m_presented = true;
    }

    void cleanup()
    {
        m_window.reset();
        for (const QString& key : UserDefaults::standard().keys())
            UserDefaults::standard().remove(key);
    }

    // Over the window, the overlay takes the keys from beneath when it shows and keeps Tab and
    // Shift+Tab among its own controls; Return or Space on "Back to Chat" closes it and presses
    // nothing beneath.
    void keysStayWithTheOverlay_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void keysStayWithTheOverlay()
    {
        QFETCH(int, key);
        QPushButton* beneath = nullptr;
        MissionControlOverlay* overlay = overlayOverAFocusedButton(&beneath);
        QVERIFY(overlay);
        int pressedBeneath = 0;
        connect(beneath, &QPushButton::clicked, this, [&pressedBeneath] { ++pressedBeneath; });
        // The keys land on one of its controls, not on the overlay, which shows no mark.
        QWidget* holder = QApplication::focusWidget();
        QVERIFY(holder && holder != overlay && overlay->isAncestorOf(holder));
        auto* back = overlay->findChild<QPushButton*>(QStringLiteral("MissionControlBack"));
        QVERIFY(back);
        for (const Qt::Key step : {Qt::Key_Tab, Qt::Key_Backtab}) {
            QList<QWidget*> stops;
            for (int press = 0; press < 12; ++press) {
                QTest::keyClick(QApplication::focusWidget(), step);
                stops << QApplication::focusWidget();
            }
            for (QWidget* stop : std::as_const(stops))
                QVERIFY2(stop && overlay->isAncestorOf(stop),
                         qPrintable(QStringLiteral("Tab stopped beneath the overlay on ") + (stop ? stop->objectName() : QString())));
            QVERIFY(stops.contains(back));
        }
        for (int press = 0; press < 12 && QApplication::focusWidget() != back; ++press)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), back);
        auto* ring = back->findChild<QWidget*>(QStringLiteral("KeyboardFocusRing"), Qt::FindDirectChildrenOnly);
        QVERIFY2(ring && ring->isVisible(), "Back to Chat's style sheet drops the focus frame: it needs the ring");
        QTest::keyClick(back, Qt::Key(key));
        QTRY_VERIFY_WITH_TIMEOUT(!m_presented, 5000);
        QCOMPARE(pressedBeneath, 0);
    }

    // A screen reader hears the keys arrive on the overlay's first control, never on the
    // unnamed overlay they pass through on their way.
    void theKeysAreHeardOnTheOverlaysFirstControl()
    {
        AccessibilityEar ear;
        MissionControlOverlay* overlay = overlayOverAFocusedButton();
        QVERIFY(overlay);
        QWidget* holder = QApplication::focusWidget();
        QVERIFY(holder && overlay->isAncestorOf(holder));
        const auto lastHeard = [&ear] {
            const QList<AccessibilityEar::Heard> focus = ear.ofType(QAccessible::Focus);
            return focus.isEmpty() ? nullptr : focus.last().object.data();
        };
        QTRY_COMPARE(lastHeard(), holder);
        for (const AccessibilityEar::Heard& heard : ear.ofType(QAccessible::Focus))
            QVERIFY2(heard.object != overlay, "the overlay itself was heard taking the keys");
    }

    void tabsAndRawValues()
    {
        QCOMPARE(MissionControlOverlay::allTabs().size(), 3);
        QCOMPARE(MissionControlOverlay::tabFromRawValue(QStringLiteral("liveView")), MissionControlOverlay::MissionControlTab::liveView);
        QVERIFY(!MissionControlOverlay::tabFromRawValue(QStringLiteral("LiveView")));
        QCOMPARE(MissionControlOverlay::segmentTitle(MissionControlOverlay::MissionControlTab::liveView), QStringLiteral("Live View"));
    }

    void revealTimes_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<QString>("preference");
        QTest::addColumn<int>("milliseconds");
        QTest::newRow("reduce motion wins over vivid") << true << "vivid" << 80;
        QTest::newRow("calm") << false << "calm" << 80;
        QTest::newRow("vivid") << false << "vivid" << 425;
        QTest::newRow("standard") << false << "standard" << 340;
        QTest::newRow("empty") << false << "" << 340;
        QTest::newRow("capital Calm") << false << "Calm" << 340;
    }

    void revealTimes()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(QString, preference);
        QFETCH(int, milliseconds);
        QCOMPARE(MissionControlOverlay::revealMilliseconds(reduceMotion, preference), milliseconds);
    }

    void opensOnActivityAndTabsShowTheirTexts()
    {
        MissionControlOverlay* overlay = makeOverlay(QString());
        QCOMPARE(overlay->tab(), MissionControlOverlay::MissionControlTab::activity);
        QVERIFY(qobject_cast<ActivityFeedView*>(overlay->tabContent()));
        QTRY_COMPARE(overlay->contentOpacity(), 1.0);

        overlay->setTab(MissionControlOverlay::MissionControlTab::kanban);
        QCOMPARE(notice(overlay), QStringLiteral("Waiting for the app backend…"));
        overlay->setTab(MissionControlOverlay::MissionControlTab::liveView);
        QCOMPARE(notice(overlay), QStringLiteral("Open a conversation to use Live View."));

        // A base URL without a token: Kanban still waits, Live View needs a conversation.
        m_backend->setBaseURL(QUrl(QStringLiteral("http://127.0.0.1:9")));
        QCOMPARE(notice(overlay), QStringLiteral("Open a conversation to use Live View."));
        overlay->setTab(MissionControlOverlay::MissionControlTab::kanban);
        QCOMPARE(notice(overlay), QStringLiteral("Waiting for the app backend…"));
        m_backend->setAuthToken(QStringLiteral("token"));
        QCOMPARE(overlay->tabContent()->objectName(), QStringLiteral("MissionControlKanbanBoard"));

        // A new overlay opens on Activity again.
        delete overlay;
        MissionControlOverlay* again = makeOverlay(QStringLiteral("t-1"));
        QCOMPARE(again->tab(), MissionControlOverlay::MissionControlTab::activity);
        again->setTab(MissionControlOverlay::MissionControlTab::liveView);
        auto* live = qobject_cast<LiveViewPanel*>(again->tabContent());
        QVERIFY(live);
        QCOMPARE(live->threadID(), QStringLiteral("t-1"));
        QCOMPARE(live->authToken(), QStringLiteral("token"));
        QVERIFY(!live->imageViewerContent().value());
        QCOMPARE(live->pageURL()->toString(QUrl::FullyEncoded), QStringLiteral("http://127.0.0.1:9/live_view?thread_id=t-1"));
        QVERIFY(!live->isBadgeShown()); // no subagent is running
        // Back and forth builds a new panel.
        again->setTab(MissionControlOverlay::MissionControlTab::activity);
        again->setTab(MissionControlOverlay::MissionControlTab::liveView);
        QVERIFY(qobject_cast<LiveViewPanel*>(again->tabContent()) != nullptr);
    }

    void escapeClosesOnlyFromItsWindow()
    {
        UserDefaults::standard().setValue(MotionPreferenceStorage::key, QStringLiteral("calm"));
        MissionControlOverlay* overlay = makeOverlay(QString());
        auto* field = new QLineEdit(m_window.get());
        m_window->layout()->addWidget(field);
        field->setFocus();

        // Escape in another window does nothing here.
        QWidget other;
        other.show();
        QTest::keyClick(&other, Qt::Key_Escape);
        QTest::qWait(150);
        QVERIFY(m_presented);

        // Escape in the overlay's window closes it even from a text field; other keys pass.
        QTest::keyClick(field, Qt::Key_A);
        QCOMPARE(field->text(), QStringLiteral("a"));
        QTest::keyClick(field, Qt::Key_Escape);
        QTest::keyClick(field, Qt::Key_Escape);
        QTRY_VERIFY(!m_presented);
        QVERIFY(!overlay->isContentRevealed());
    }

    void backToChatFadesThenCloses()
    {
        MissionControlOverlay* overlay = makeOverlay(QString());
        QTRY_COMPARE(overlay->contentOpacity(), 1.0);
        overlay->findChild<QPushButton*>("MissionControlBack")->click();
        QVERIFY(m_presented);
        QTRY_VERIFY(!m_presented);
        QTRY_COMPARE(overlay->contentOpacity(), 0.0);
    }

    void renders_data() { addAppearanceRows(); }

    void renders()
    {
        RowAppearance appearance;
        MissionControlOverlay* overlay = makeOverlay(QString());
        overlay->setTab(MissionControlOverlay::MissionControlTab::kanban);
        QTRY_COMPARE(overlay->contentOpacity(), 1.0);
        QVERIFY(m_window->grab().save(shotPath(QStringLiteral("mission-control-") + appearance.suffix())));
    }
};

KAVO_TEST(TestMissionControlOverlay)
#include "TestMissionControlOverlay.moc"
