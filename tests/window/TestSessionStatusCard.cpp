#include "activity/TaskPlanView.h"
#include "design/KavoLayout.h"
#include "design/MotionAnimation.h"
#include "design/ThemeLookup.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "trust/TrustSummaryCardView.h"
#include "window/SessionStatusCardView.h"

#include <QAccessible>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A window of the chosen layout holding one card.
struct StatusCardHost
{
    QWidget window;
    SessionStatusCardView* card = nullptr;

    explicit StatusCardHost(KavoLayout layout, const QString& threadID = QStringLiteral("thread-a"))
    {
        KavoLayoutEnvironment::setLayout(&window, layout);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(12, 12, 12, 12);
        card = new SessionStatusCardView(nullptr, nullptr, threadID, &window);
        column->addWidget(card);
        column->addStretch(1);
        window.resize(320, 200);
    }
};

} // namespace

class TestSessionStatusCard : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        for (const QString& key : UserDefaults::standard().keys())
            UserDefaults::standard().remove(key);
        ReduceMotion::shared().setOverride(false);
    }

    void cleanup()
    {
        ReduceMotion::shared().setOverride(std::nullopt);
    }

    void firstUseIsExpandedWithTheTrustSummaryAndTheTaskPlan()
    {
        StatusCardHost host(KavoLayout::Modern, QStringLiteral("thread-a"));
        SessionStatusCardView* card = host.card;
        QVERIFY(!card->isCollapsed());
        QVERIFY(card->trustSummary());
        QVERIFY(card->taskPlan());
        QCOMPARE(card->threadID(), QStringLiteral("thread-a"));
        QCOMPARE(card->taskPlan()->style(), TaskPlanView::Style::activityEmbed);
        QCOMPARE(card->layout()->contentsMargins(), QMargins());
        QCOMPARE(card->header()->accessibleName(), QStringLiteral("Session status, expanded"));
        QAccessibleInterface* header = QAccessible::queryAccessibleInterface(card->header());
        QVERIFY(header->state().expandable);
        QVERIFY(header->state().expanded);
        QCOMPARE(card->header()->accessibleDescription(),
                 QStringLiteral("Toggle to show or hide trust summary and task plan"));
    }

    void collapseIsStoredForEveryConversationAndLaunch()
    {
        {
            StatusCardHost host(KavoLayout::Classic, QStringLiteral("thread-a"));
            QTest::mouseClick(host.card->header(), Qt::LeftButton);
            QVERIFY(host.card->isCollapsed());
            QVERIFY(!host.card->trustSummary());
            QVERIFY(!host.card->taskPlan());
            QCOMPARE(host.card->layout()->contentsMargins(), QMargins(4, 4, 4, 4));
            QCOMPARE(host.card->header()->accessibleName(), QStringLiteral("Session status, collapsed"));
            QAccessibleInterface* header = QAccessible::queryAccessibleInterface(host.card->header());
            QVERIFY(header->state().expandable);
            QVERIFY(!header->state().expanded);
            QVERIFY(header->state().collapsed);
            QCOMPARE(host.card->header()->accessibleDescription(),
                     QStringLiteral("Toggle to show or hide trust summary and task plan"));
        }
        QCOMPARE(UserDefaults::standard().value("kavo_session_status_collapsed_v1"), QVariant(true));
        UserDefaults::standard().sync();
        UserDefaults reread(UserDefaults::standard().filePath());
        QCOMPARE(reread.value("kavo_session_status_collapsed_v1"), QVariant(true));

        StatusCardHost other(KavoLayout::Modern, QStringLiteral("thread-b"));
        QVERIFY(other.card->isCollapsed());
        QVERIFY(!other.card->taskPlan());

        // Unfolding builds the embedded views anew, and a second card follows the stored flag.
        StatusCardHost second(KavoLayout::Modern, QStringLiteral("thread-c"));
        other.card->toggleCollapsed();
        QVERIFY(!other.card->isCollapsed());
        QCOMPARE(other.card->threadID(), QStringLiteral("thread-b"));
        QVERIFY(other.card->taskPlan());
        QCOMPARE(UserDefaults::standard().value("kavo_session_status_collapsed_v1"), QVariant(false));
        QVERIFY(!second.card->isCollapsed());
        QVERIFY(second.card->taskPlan());
    }

    void headerFollowsTheLayout_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("hint");
        QTest::addColumn<QString>("chevron");
        QTest::newRow("modern expanded") << int(KavoLayout::Modern) << false << "SESSION STATUS" << false << "chevron.down";
        QTest::newRow("modern collapsed") << int(KavoLayout::Modern) << true << "SESSION STATUS" << false << "chevron.right";
        QTest::newRow("classic expanded") << int(KavoLayout::Classic) << false << "Session status" << false << "chevron.down";
        QTest::newRow("classic collapsed") << int(KavoLayout::Classic) << true << "Session status" << true << "chevron.right";
    }

    void headerFollowsTheLayout()
    {
        QFETCH(int, layout);
        QFETCH(bool, collapsed);
        QFETCH(QString, title);
        QFETCH(bool, hint);
        QFETCH(QString, chevron);
        UserDefaults::standard().setValue("kavo_session_status_collapsed_v1", collapsed);
        StatusCardHost host{KavoLayout(layout)};
        QCOMPARE(host.card->header()->titleText(), title);
        QCOMPARE(host.card->header()->isHintShown(), hint);
        QCOMPARE(host.card->header()->chevronSymbol(), chevron);

        // A change of the window layout restyles the header at once.
        const KavoLayout other = KavoLayout(layout) == KavoLayout::Modern ? KavoLayout::Classic : KavoLayout::Modern;
        KavoLayoutEnvironment::setLayout(&host.window, other);
        QCOMPARE(host.card->header()->titleText() == title, false);
    }

    void foldAnimationFollowsTheMotionRule_data()
    {
        QTest::addColumn<QString>("motion");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("spring");
        QTest::newRow("standard") << "standard" << false << true;
        QTest::newRow("vivid") << "vivid" << false << true;
        QTest::newRow("Calm is not calm") << "Calm" << false << true;
        QTest::newRow("calm") << "calm" << false << false;
        QTest::newRow("reduce motion") << "vivid" << true << false;
    }

    void foldAnimationFollowsTheMotionRule()
    {
        QFETCH(QString, motion);
        QFETCH(bool, reduceMotion);
        QFETCH(bool, spring);
        UserDefaults::standard().setValue("kavo_motion_preference", motion);
        ReduceMotion::shared().setOverride(reduceMotion);
        StatusCardHost host(KavoLayout::Modern);
        QVERIFY(!host.card->lastAnimation());
        const MotionAnimation expected = spring ? MotionAnimation::spring(0.22, 0.8) : MotionAnimation::linear(0.08);
        host.card->toggleCollapsed();
        QCOMPARE(host.card->lastAnimation(), std::optional(expected));
        host.card->toggleCollapsed();
        QCOMPARE(host.card->lastAnimation(), std::optional(expected));
        QTRY_COMPARE(host.card->taskPlan()->parentWidget()->maximumHeight(), QWIDGETSIZE_MAX);
    }

    void renders_data() { addAppearanceAndLayoutRows(); }
    void renders()
    {
        QFETCH(int, layout);
        const RowAppearance appearance;
        const KavoTheme theme = ThemeLookup::currentTheme();
        for (bool collapsed : {false, true}) {
            UserDefaults::standard().setValue("kavo_session_status_collapsed_v1", collapsed);
            StatusCardHost host{KavoLayout(layout)};
            QPalette palette = host.window.palette();
            palette.setColor(QPalette::Window, theme.surface.panel);
            host.window.setPalette(palette);
            host.window.setAutoFillBackground(true);
            host.window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host.window));
            const QString name = QStringLiteral("status-card-%1-%2-%3")
                                     .arg(appearance.suffix(),
                                          KavoLayout(layout) == KavoLayout::Modern ? QStringLiteral("modern") : QStringLiteral("classic"),
                                          collapsed ? QStringLiteral("collapsed") : QStringLiteral("expanded"));
            QVERIFY(host.window.grab().save(shotPath(name)));
        }
    }
};

KAVO_TEST(TestSessionStatusCard)
#include "TestSessionStatusCard.moc"
