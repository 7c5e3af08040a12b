#include "activity/SubagentIndicator.h"
#include "design/KavoLayout.h"
#include "design/MotionContextProvider.h"
#include "design/ThemeLookup.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "SubagentTestSupport.h"

#include <QHBoxLayout>
#include <QTest>

using Tier = SubagentTracker::Tier;

class TestSubagentIndicator : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        UserDefaults::standard().remove(QStringLiteral("kavo_motion_preference"));
        ReduceMotion::shared().setOverride(false);
    }
    void cleanup() { ReduceMotion::shared().setOverride(std::nullopt); }

    void stacked_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("visible");
        QTest::addColumn<int>("overflow");
        QTest::newRow("none") << 0 << 0 << 0;
        QTest::newRow("two") << 2 << 2 << 0;
        QTest::newRow("three") << 3 << 3 << 0;
        QTest::newRow("four") << 4 << 3 << 1;
        QTest::newRow("ten") << 10 << 3 << 7;
    }
    void stacked()
    {
        QFETCH(int, total);
        QFETCH(int, visible);
        QFETCH(int, overflow);
        QCOMPARE(SubagentIndicator::stackedVisibleCount(total), visible);
        QCOMPARE(SubagentIndicator::stackedOverflow(total), overflow);
        QList<SubagentTracker::ActiveSubagent> entries;
        for (int i = 0; i < total; ++i)
            entries.append(makeSubagentEntry(QStringLiteral("s%1").arg(i), Tier::general));
        const SubagentIndicator indicator(SubagentIndicator::Variant::stacked(entries), 18, false);
        QCOMPARE(indicator.accessibleName(), QStringLiteral("%1 subagents running").arg(total));
        const int elements = visible + (overflow > 0 ? 1 : 0);
        QCOMPARE(indicator.sizeHint().width(), elements == 0 ? 0 : int(std::ceil(18 + (elements - 1) * 18 * 0.6)));
    }

    void tierAppearance_data()
    {
        QTest::addColumn<int>("tier");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("general") << int(Tier::general) << "circle.dotted";
        QTest::newRow("readonly") << int(Tier::readonly) << "eye";
        QTest::newRow("cautious") << int(Tier::cautious) << "exclamationmark.shield";
        QTest::newRow("mesh") << int(Tier::mesh) << "point.3.connected.trianglepath.dotted";
        QTest::newRow("council") << int(Tier::council) << "person.3.sequence";
        QTest::newRow("unknown") << int(Tier::unknown) << "circle";
    }
    void tierAppearance()
    {
        QFETCH(int, tier);
        QFETCH(QString, symbol);
        QCOMPARE(SubagentIndicator::tierSymbol(Tier(tier)), symbol);
        QVERIFY(SubagentIndicator::tierColor(Tier(tier)).isValid());
    }

    void labels()
    {
        const auto entry = makeSubagentEntry("a", Tier::council, "Researcher");
        QCOMPARE(SubagentIndicator::accessibilityLabel(SubagentIndicator::Variant::single(entry)),
                 QStringLiteral("Subagent Researcher running"));
        QCOMPARE(SubagentIndicator::accessibilityLabel(SubagentIndicator::Variant::inlineDot(entry)),
                 QStringLiteral("Subagent Researcher running"));
        QCOMPARE(SubagentIndicator::accessibilityLabel(SubagentIndicator::Variant::finishing(entry)),
                 QStringLiteral("Subagent Researcher finished"));
        const SubagentIndicator small(SubagentIndicator::Variant::inlineDot(entry), 9, false);
        const SubagentIndicator large(SubagentIndicator::Variant::inlineDot(entry), 40, false);
        QCOMPARE(small.sizeHint(), large.sizeHint());
        const SubagentIndicator plain(SubagentIndicator::Variant::single(entry), 22, false);
        const SubagentIndicator labelled(SubagentIndicator::Variant::single(entry), 22, true);
        QVERIFY(labelled.sizeHint().width() > plain.sizeHint().width());
    }

    void motion_data()
    {
        QTest::addColumn<bool>("reduce");
        QTest::addColumn<QString>("preference");
        QTest::addColumn<bool>("moves");
        QTest::newRow("standard") << false << "standard" << true;
        QTest::newRow("vivid") << false << "vivid" << true;
        QTest::newRow("calm") << false << "calm" << false;
        QTest::newRow("reduce motion") << true << "vivid" << false;
    }
    void motion()
    {
        QFETCH(bool, reduce);
        QFETCH(QString, preference);
        QFETCH(bool, moves);
        ReduceMotion::shared().setOverride(reduce);
        UserDefaults::standard().setValue(QStringLiteral("kavo_motion_preference"), preference);
        QCOMPARE(MotionContextProvider::shared().context().allowsMotion(), moves);
        QWidget host;
        auto* row = new QHBoxLayout(&host);
        auto* single = new SubagentIndicator(SubagentIndicator::Variant::single(makeSubagentEntry("a", Tier::mesh)), 22, false);
        auto* finishing = new SubagentIndicator(SubagentIndicator::Variant::finishing(makeSubagentEntry("a", Tier::mesh)), 18, false);
        row->addWidget(single);
        row->addWidget(finishing);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(single->isPulsing(), moves);
        QVERIFY(!finishing->isPulsing());
        finishing->setVariant(SubagentIndicator::Variant::finishing(makeSubagentEntry("b", Tier::readonly)));
        QCOMPARE(finishing->isBouncing(), moves);
        const MotionAnimation ring = SubagentIndicator::ringAnimation(MotionContextProvider::shared().context());
        QCOMPARE(ring, moves ? MotionAnimation::easeOut(0.6) : MotionAnimation::linear(0.08));
        // Switching reduce motion on stops a running pulse.
        ReduceMotion::shared().setOverride(true);
        QTRY_VERIFY(!single->isPulsing());
    }

    void renders_data() { addAppearanceAndLayoutRows(); }
    void renders()
    {
        QFETCH(int, layout);
        const RowAppearance appearance;
        QWidget host;
        KavoLayoutEnvironment::setLayout(&host, KavoLayout(layout));
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, ThemeLookup::currentTheme().surface.panel);
        host.setPalette(palette);
        auto* row = new QHBoxLayout(&host);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(14);
        QList<SubagentTracker::ActiveSubagent> all;
        for (Tier tier : {Tier::general, Tier::readonly, Tier::cautious, Tier::mesh, Tier::council, Tier::unknown}) {
            const auto entry = makeSubagentEntry(SubagentTracker::tierRawValue(tier), tier, SubagentTracker::tierCapitalized(tier));
            all.append(entry);
            row->addWidget(new SubagentIndicator(SubagentIndicator::Variant::single(entry), 22, false));
        }
        row->addWidget(new SubagentIndicator(SubagentIndicator::Variant::single(all[3]), 22, true));
        row->addWidget(new SubagentIndicator(SubagentIndicator::Variant::stacked(all.mid(0, 3)), 18, false));
        row->addWidget(new SubagentIndicator(SubagentIndicator::Variant::stacked(all), 18, false));
        row->addWidget(new SubagentIndicator(SubagentIndicator::Variant::inlineDot(all[2]), 10, false));
        row->addWidget(new SubagentIndicator(SubagentIndicator::Variant::finishing(all[4]), 18, false));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QString name = QStringLiteral("subagent-indicators-%1-%2")
                                 .arg(appearance.suffix(), KavoLayout(layout) == KavoLayout::Modern ? "modern" : "classic");
        QVERIFY(host.grab().save(shotPath(name)));
    }
};

KAVO_TEST(TestSubagentIndicator)
#include "TestSubagentIndicator.moc"
