#include "design/AgentActivityLabelStyle.h"
#include "design/MotionAnimation.h"
#include "design/MotionContext.h"
#include "design/MotionContextProvider.h"
#include "design/MotionRule.h"
#include "design/MotionSurfaceSwitch.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QVariantAnimation>

namespace {
MotionPreference level(const QString& name)
{
    return MotionPreferenceStorage::fromRawValue(name).value();
}
} // namespace

class TestMotionRule : public QObject
{
    Q_OBJECT
private slots:
    // Preference × reduce motion × vivid offered → the animation of a state change.
    void animationRule_data()
    {
        QTest::addColumn<QString>("preference");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("vividOffered");
        QTest::addColumn<MotionAnimation>("expected");
        const MotionAnimation instant = MotionFade::instant();
        const MotionAnimation standard = MotionSpring::bouncy();
        const MotionAnimation vivid = MotionSpring::bouncyVivid();
        QTest::newRow("standard") << "standard" << false << true << standard;
        QTest::newRow("standard, reduce") << "standard" << true << true << instant;
        QTest::newRow("calm, vivid offered") << "calm" << false << true << instant;
        QTest::newRow("calm, reduce") << "calm" << true << false << instant;
        QTest::newRow("vivid with variant") << "vivid" << false << true << vivid;
        QTest::newRow("vivid without variant") << "vivid" << false << false << standard;
        QTest::newRow("vivid, reduce") << "vivid" << true << true << instant;
    }

    void animationRule()
    {
        QFETCH(QString, preference);
        QFETCH(bool, reduceMotion);
        QFETCH(bool, vividOffered);
        QFETCH(MotionAnimation, expected);
        const std::optional<MotionAnimation> vivid =
            vividOffered ? std::optional(MotionSpring::bouncyVivid()) : std::nullopt;
        QCOMPARE(MotionRule::animation(MotionSpring::bouncy(), vivid, reduceMotion, level(preference)), expected);
        const MotionContext context{level(preference), reduceMotion};
        QCOMPARE(MotionRule::animation(MotionSpring::bouncy(), vivid, context), expected);
        QCOMPARE(context.allowsMotion(), expected != MotionFade::instant());
        QCOMPARE(MotionRule::allowsMotion(reduceMotion, level(preference)), context.allowsMotion());
        const MotionAnimation fadeIn = MotionFade::easeIn(reduceMotion, level(preference));
        QCOMPARE(fadeIn, context.allowsMotion() ? MotionFade::easeIn() : MotionFade::instant());
    }

    // The forms that read both inputs now: the stored level and the shared reduce-motion reader.
    void readsInputsNow()
    {
        UserDefaults::standard().setValue(MotionPreferenceStorage::key, "vivid");
        QCOMPARE(MotionRule::defaultSpring(), MotionSpring::snappyVivid());
        ReduceMotion::shared().setOverride(true);
        QCOMPARE(MotionRule::defaultSpring(), MotionFade::instant());
        ReduceMotion::shared().setOverride(std::nullopt);
        UserDefaults::standard().setValue(MotionPreferenceStorage::key, "fast");
        QCOMPARE(MotionRule::defaultSpring(), MotionSpring::snappy());
        QCOMPARE(MotionRule::animation(MotionSpring::smooth()), MotionSpring::smooth());
    }

    // The rule of a chosen spring: the linear fade under reduce motion or exactly "calm", else the spring.
    void springUnlessCalmWithAChosenSpring_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("springs");
        QTest::newRow("standard") << "standard" << false << true;
        QTest::newRow("vivid") << "vivid" << false << true;
        QTest::newRow("unknown text") << "Calm" << false << true;
        QTest::newRow("calm") << "calm" << false << false;
        QTest::newRow("reduce motion") << "vivid" << true << false;
    }

    void springUnlessCalmWithAChosenSpring()
    {
        QFETCH(QString, stored);
        QFETCH(bool, reduceMotion);
        QFETCH(bool, springs);
        const MotionAnimation expected = springs ? MotionSpring::smooth() : MotionFade::instant();
        QCOMPARE(MotionRule::springUnlessCalm(MotionSpring::smooth(), reduceMotion, stored), expected);
        UserDefaults::standard().setValue(MotionPreferenceStorage::key, stored);
        ReduceMotion::shared().setOverride(reduceMotion);
        QCOMPARE(MotionRule::springUnlessCalm(MotionSpring::smooth()), expected);
        // The one-argument-less form keeps the snappy spring.
        QCOMPARE(MotionRule::springUnlessCalm(), springs ? MotionSpring::snappy() : MotionFade::instant());
        ReduceMotion::shared().setOverride(std::nullopt);
    }

    void tokens()
    {
        QCOMPARE(MotionDuration::micro, 0.12);
        QCOMPARE(MotionDuration::short_, 0.22);
        QCOMPARE(MotionDuration::medium, 0.34);
        QCOMPARE(MotionDuration::long_, 0.6);
        const struct
        {
            const MotionAnimation& standard;
            const MotionAnimation& vivid;
            double response;
            double damping;
        } springs[] = {{MotionSpring::snappy(), MotionSpring::snappyVivid(), 0.22, 0.8},
                       {MotionSpring::smooth(), MotionSpring::smoothVivid(), 0.34, 1.0},
                       {MotionSpring::bouncy(), MotionSpring::bouncyVivid(), 0.44, 0.58}};
        for (const auto& spring : springs) {
            QCOMPARE(spring.standard.kind, MotionAnimation::Kind::Spring);
            QCOMPARE(spring.standard.duration, spring.response);
            QCOMPARE(spring.standard.dampingFraction, spring.damping);
            QCOMPARE(spring.standard.blendDuration, 0.0);
            // Vivid: the level's tuning factors applied.
            QVERIFY(qFuzzyCompare(spring.vivid.duration, spring.response * durationScale(MotionPreference::Vivid)));
            QVERIFY(qFuzzyCompare(spring.vivid.dampingFraction, spring.damping - extraBounce(MotionPreference::Vivid)));
        }
        QCOMPARE(MotionSpring::snappy().duration, MotionDuration::short_);
        QCOMPARE(MotionSpring::smooth().duration, MotionDuration::medium);
        QCOMPARE(MotionFade::instant(), MotionAnimation::linear(0.08));
        QCOMPARE(MotionFade::instant().durationMs(), 80);
        QCOMPARE(MotionFade::easeIn(), MotionAnimation::easeIn(0.34));
        QCOMPARE(MotionFade::easeOut(), MotionAnimation::easeOut(0.22));
        QCOMPARE(&MotionSpring::smooth(), &MotionSpring::smooth());
    }

    // The spring curve starts at 0, ends at exactly 1, overshoots only when under-damped, and
    // follows the damped motion it is built from.
    void springCurve_data()
    {
        QTest::addColumn<MotionAnimation>("spring");
        QTest::addColumn<bool>("overshoots");
        QTest::newRow("snappy") << MotionSpring::snappy() << true;
        QTest::newRow("smooth") << MotionSpring::smooth() << false;
        QTest::newRow("bouncy") << MotionSpring::bouncy() << true;
        QTest::newRow("bouncy vivid") << MotionSpring::bouncyVivid() << true;
    }

    void springCurve()
    {
        QFETCH(MotionAnimation, spring);
        QFETCH(bool, overshoots);
        const QEasingCurve curve = spring.easingCurve();
        QCOMPARE(curve.valueForProgress(0.0), 0.0);
        QCOMPARE(curve.valueForProgress(1.0), 1.0);
        double peak = 0;
        for (int i = 0; i <= 100; ++i)
            peak = std::max(peak, curve.valueForProgress(i / 100.0));
        QCOMPARE(peak > 1.0005, overshoots);
        const double seconds = spring.durationMs() / 1000.0;
        QVERIFY(std::abs(curve.valueForProgress(0.3)
                         - springPosition(spring.duration, spring.dampingFraction, 0.3 * seconds))
                < 1e-3);
        // Settled: from its last moment on the spring stays within 0.1 % of the end.
        QVERIFY(std::abs(curve.valueForProgress(0.999) - 1.0) <= 0.0011);
        QVERIFY(std::abs(springPosition(spring.duration, spring.dampingFraction, seconds * 1.5) - 1.0) <= 0.001);
        QVariantAnimation animation;
        spring.apply(&animation);
        QCOMPARE(animation.duration(), spring.durationMs());
        QVERIFY(animation.duration() > int(spring.duration * 1000));
    }

    void contextEquality()
    {
        const MotionContext standard;
        QCOMPARE(standard.preference, MotionPreference::Standard);
        QVERIFY(!standard.reduceMotion);
        QVERIFY(standard.allowsMotion());
        QVERIFY(!(MotionContext{MotionPreference::Standard, true} == standard));
        QVERIFY(!(MotionContext{MotionPreference::Calm, false} == standard));
        QCOMPARE((MotionContext{MotionPreference::Vivid, true}), (MotionContext{MotionPreference::Vivid, true}));
    }

    // The app-wide context follows the key and the desktop flag, signalling only real changes.
    void providerFollowsInputs()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("defaults.json"));
        ReduceMotion reduce;
        MotionContextProvider provider(defaults, reduce);
        QCOMPARE(provider.context(), MotionContext());
        QCOMPARE(provider.rawPreference(), QStringLiteral("standard"));
        QSignalSpy spy(&provider, &MotionContextProvider::contextChanged);
        defaults.setValue(MotionPreferenceStorage::key, "calm");
        QCOMPARE(provider.preference(), MotionPreference::Calm);
        QVERIFY(provider.isSuppressed());
        defaults.setValue(MotionPreferenceStorage::key, "Vivid"); // not a level: standard
        QCOMPARE(provider.preference(), MotionPreference::Standard);
        defaults.setValue(MotionPreferenceStorage::key, "");
        defaults.setValue("kavo_layout_v1", "modern");
        QCOMPARE(spy.count(), 2);
        reduce.setOverride(true);
        QCOMPARE(provider.context(), (MotionContext{MotionPreference::Standard, true}));
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy.last().at(0).value<MotionContext>(), provider.context());
    }

    // Switches: missing or not a Boolean reads as on; a write reaches the provider's signal.
    void surfaceSwitches_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("on");
        QTest::newRow("missing") << QVariant() << true;
        QTest::newRow("true") << QVariant(true) << true;
        QTest::newRow("false") << QVariant(false) << false;
        QTest::newRow("text") << QVariant("false") << true;
        QTest::newRow("number") << QVariant(0) << true;
    }

    void surfaceSwitches()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, on);
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("defaults.json"));
        ReduceMotion reduce;
        MotionContextProvider provider(defaults, reduce);
        QSignalSpy spy(&provider, &MotionContextProvider::surfaceSwitchChanged);
        QStringList keys;
        for (MotionSurfaceSwitch surface : MotionSurfaceSwitches::all()) {
            keys << MotionSurfaceSwitches::key(surface);
            if (stored.isValid())
                defaults.setValue(MotionSurfaceSwitches::key(surface), stored);
            QCOMPARE(provider.isSurfaceOn(surface), on);
        }
        QCOMPARE(keys, (QStringList{"kavo_motion_subagent_indicators", "kavo_motion_chat_auto_scroll_inertia",
                                    "kavo_motion_chat_streaming_reveal", "kavo_motion_terminal_streaming",
                                    "kavo_motion_voice_pulse", "kavo_motion_arrival_highlight"}));
        QCOMPARE(spy.count(), stored.isValid() ? 6 : 0);
    }

    void sheenOffset_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("offset");
        QTest::newRow("start of a period") << 1.92 * 1000 << -0.14;
        QTest::newRow("middle") << 1.92 * 7 + 0.96 << 0.5;
        QTest::newRow("just before the end") << 1.92 * 3 - 1e-6 << 1.14;
        QTest::newRow("before the reference date") << -0.96 << 0.5;
    }

    void sheenOffset()
    {
        QFETCH(double, seconds);
        QFETCH(double, offset);
        QVERIFY(std::abs(AgentActivityLabelStyle::sheenOffsetForSeconds(seconds) - offset) < 1e-4);
    }

    void sheenStyle()
    {
        const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
        QVERIFY(std::abs(AgentActivityLabelStyle::sheenOffset(reference.addMSecs(960)) - 0.5) < 1e-9);
        QCOMPARE(AgentActivityLabelStyle::sheenColor(KavoAppearance::Dark), QColor(Qt::white));
        QCOMPARE(AgentActivityLabelStyle::sheenColor(KavoAppearance::Light), QColor(Qt::white));
        const QColor light = AgentActivityLabelStyle::baseColor(KavoAppearance::Light);
        QVERIFY(std::abs(light.redF() - 0.39) < 0.005 && light.alphaF() == 1.0f);
        QCOMPARE(AgentActivityLabelStyle::sheenPeriod, 1.92);
        QCOMPARE(AgentActivityLabelStyle::sheenHalfWidth, 0.14);
        QCOMPARE(AgentActivityLabelStyle::sheenPeakOpacity, 0.62);
    }
};

KAVO_TEST(TestMotionRule)
#include "TestMotionRule.moc"
