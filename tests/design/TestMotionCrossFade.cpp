#include "design/MotionAnimation.h"
#include "design/MotionCrossFade.h"
#include "design/OffsetOpacityEffect.h"
#include "support/TestRegistry.h"

#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

class TestMotionCrossFade : public QObject
{
    Q_OBJECT

private slots:
    // The leaving widget stays in its place above the entering one, the two fade against each
    // other on the spring's own curve, and the leaving one goes at the end.
    void leavingFadesOutOverEntering()
    {
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        auto* leaving = new QWidget;
        column->addWidget(leaving);
        host.resize(300, 200);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QRect place = leaving->geometry();
        column->removeWidget(leaving);
        auto* entering = new QWidget;
        column->addWidget(entering);
        column->activate();

        const MotionAnimation spring = MotionSpring::smooth();
        QVariantAnimation* animation = MotionCrossFade::play(leaving, entering, spring);
        QVERIFY(animation);
        const QPointer<QWidget> guarded(leaving);
        QCOMPARE(animation->duration(), spring.durationMs());
        QCOMPARE(animation->easingCurve(), spring.easingCurve());
        QCOMPARE(leaving->geometry(), place);
        QVERIFY(leaving->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(host.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).last(), leaving);

        animation->setCurrentTime(animation->duration() / 4);
        auto* in = qobject_cast<OffsetOpacityEffect*>(entering->graphicsEffect());
        auto* out = qobject_cast<OffsetOpacityEffect*>(leaving->graphicsEffect());
        QVERIFY(in && out);
        const qreal progress = springPosition(spring.duration, spring.dampingFraction,
                                              0.25 * springSettlingTime(spring.duration, spring.dampingFraction));
        QVERIFY(std::abs(in->opacity() - progress) < 0.02);
        QVERIFY(std::abs(out->opacity() - (1 - progress)) < 0.02);
        QVERIFY(in->opacity() > 0.5); // a critically damped spring does most of its way early

        animation->setCurrentTime(animation->duration());
        QTRY_VERIFY(!guarded);
        QVERIFY(!entering->graphicsEffect());
    }

    // Without a duration, or without a widget coming in, the leaving widget simply goes.
    void nothingToFade()
    {
        QWidget host;
        auto* leaving = new QWidget(&host);
        const QPointer<QWidget> guarded(leaving);
        QVERIFY(!MotionCrossFade::play(leaving, nullptr, MotionFade::instant()));
        QTRY_VERIFY(!guarded);
        QVERIFY(!MotionCrossFade::play(nullptr, new QWidget(&host), MotionFade::instant()));
    }
};

KAVO_TEST(TestMotionCrossFade)
#include "TestMotionCrossFade.moc"
