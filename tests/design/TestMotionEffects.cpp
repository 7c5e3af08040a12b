#include "design/BreathingOpacity.h"
#include "design/ClaimedPulse.h"
#include "design/CompletionShrink.h"
#include "design/DirectionalEdgeGlow.h"
#include "design/FailureShake.h"
#include "design/MotionContextProvider.h"
#include "design/MotionRule.h"
#include "design/StatePillTransition.h"
#include "design/StreamingReveal.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>

#include <memory>

namespace {

// Motion inputs under the test's control: a private store, a reduce-motion reader that never asks
// the desktop, and a manual clock.
struct Inputs
{
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    ReduceMotion reduce;
    std::unique_ptr<MotionContextProvider> provider;
    ManualClock clock;

    Inputs(const QString& level, bool reduceMotion)
    {
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
        if (!level.isEmpty())
            defaults->setValue(MotionPreferenceStorage::key, level);
        reduce.setOverride(reduceMotion);
        provider = std::make_unique<MotionContextProvider>(*defaults, reduce);
    }

    MotionEffectInputs effectInputs() { return {provider.get(), &clock}; }
};

void finish(QVariantAnimation* animation)
{
    animation->setCurrentTime(animation->totalDuration());
}

void addLevels()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<bool>("reduceMotion");
    QTest::newRow("standard") << "standard" << false;
    QTest::newRow("vivid") << "vivid" << false;
    QTest::newRow("calm") << "calm" << false;
    QTest::newRow("standard, reduce motion") << "standard" << true;
    QTest::newRow("vivid, reduce motion") << "vivid" << true;
    QTest::newRow("stored Vivid (not a level)") << "Vivid" << false;
}

} // namespace

class TestMotionEffects : public QObject
{
    Q_OBJECT
private slots:
    // Phase and offset at each 66 ms step of the shake, on the manual clock.
    void shakeSequence()
    {
        Inputs in("standard", false);
        QWidget row;
        row.resize(100, 20);
        auto* shake = new FailureShake(&row, in.effectInputs());
        shake->setTrigger(1); // first appearance: no shake
        QCOMPARE(shake->phase(), 0);
        QCOMPARE(in.clock.pendingCount(), 0);
        shake->setTrigger(1); // equal value: no shake
        QCOMPARE(in.clock.pendingCount(), 0);

        shake->setTrigger(2);
        const QList<int> phases{1, 2, 3, 4, 5, 6, 0};
        for (int i = 0; i < phases.size(); ++i) {
            QCOMPARE(shake->phase(), phases.at(i));
            QCOMPARE(shake->targetOffset(), phases.at(i) % 2 == 1 ? 5.0 : 0.0);
            // Half-way through a step the offset is half-way there (linear over 66 ms).
            in.clock.advance(33);
            if (i == 0)
                QCOMPARE(shake->currentOffset(), 2.5);
            in.clock.advance(33);
        }
        QCOMPARE(shake->phase(), 0);
        QCOMPARE(shake->currentOffset(), 0.0);
        QCOMPARE(in.clock.nowMs(), qint64(7 * 66));
        in.clock.advance(100);
        QCOMPARE(in.clock.pendingCount(), 0);
    }

    void shakeSuppressed_data() { addLevels(); }

    void shakeSuppressed()
    {
        QFETCH(QString, level);
        QFETCH(bool, reduceMotion);
        Inputs in(level, reduceMotion);
        QWidget row;
        auto* shake = new FailureShake(&row, in.effectInputs());
        shake->setTrigger(QStringLiteral("a"));
        shake->setTrigger(QStringLiteral("b"));
        const bool shakes = MotionRule::allowsMotion(reduceMotion, currentMotionPreference(*in.defaults));
        QCOMPARE(shake->isShakingEnabled(), shakes);
        QCOMPARE(shake->phase(), shakes ? 1 : 0);
        QCOMPARE(shake->targetOffset(), shakes ? 5.0 : 0.0);
    }

    // Two changes run two sequences that are not cancelled.
    void shakeSequencesOverlap()
    {
        Inputs in("standard", false);
        QWidget row;
        auto* shake = new FailureShake(&row, in.effectInputs());
        shake->setTrigger(0);
        shake->setTrigger(1);
        in.clock.advance(33);
        shake->setTrigger(2);
        QCOMPARE(shake->phase(), 1);
        in.clock.advance(7 * 66);
        QCOMPARE(shake->phase(), 0);
        in.clock.advance(100);
        QCOMPARE(in.clock.pendingCount(), 0);
    }

    // Glow intensity and its animation per level; reduce transparency only changes the fill.
    void edgeGlow_data() { addLevels(); }

    void edgeGlow()
    {
        QFETCH(QString, level);
        QFETCH(bool, reduceMotion);
        Inputs in(level, reduceMotion);
        QWidget row;
        row.resize(200, 30);
        auto* glow = new DirectionalEdgeGlow(&row, DirectionalEdgeGlow::Edge::Trailing, Qt::blue, in.effectInputs());
        QCOMPARE(glow->targetIntensity(), 0.0);
        const bool suppressed = !MotionRule::allowsMotion(reduceMotion, currentMotionPreference(*in.defaults));
        glow->setActive(true);
        QCOMPARE(glow->targetIntensity(), suppressed ? 0.18 : 0.55);
        QCOMPARE(*glow->lastAnimation(), MotionAnimation::easeOut(suppressed ? 0.3 : 0.8));
        QCOMPARE(glow->animation()->duration(), suppressed ? 300 : 800);
        finish(glow->animation());
        QCOMPARE(glow->intensity(), suppressed ? 0.18 : 0.55);
        QCOMPARE(glow->stripRect(), QRect(194, 0, 6, 30));
        QCOMPARE(glow->geometry(), QRect(194, 0, 6, 30));
        QVERIFY(glow->testAttribute(Qt::WA_TransparentForMouseEvents));
        glow->setActive(false);
        finish(glow->animation());
        QCOMPARE(glow->intensity(), 0.0);
    }

    void edgeGlowPaints()
    {
        Inputs in("standard", false);
        QWidget row;
        row.resize(60, 20);
        row.setAutoFillBackground(true);
        row.setPalette(QPalette(Qt::white));
        auto* glow = new DirectionalEdgeGlow(&row, DirectionalEdgeGlow::Edge::Leading, Qt::red, in.effectInputs());
        glow->setActive(true);
        finish(glow->animation());
        QImage image = row.grab().toImage();
        QVERIFY(image.pixelColor(0, 10).green() < 200);   // tinted at the leading edge
        QCOMPARE(image.pixelColor(30, 10), QColor(Qt::white)); // content untouched
        glow->setReduceTransparency(true);
        image = row.grab().toImage();
        QCOMPARE(image.pixelColor(0, 10), image.pixelColor(5, 10)); // flat strip
    }

    // The shrink reaches 0.95 / 0.85 at every level; only its animation differs.
    void completionShrink_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<MotionAnimation>("expected");
        QTest::newRow("standard") << "standard" << false << MotionSpring::smooth();
        QTest::newRow("vivid") << "vivid" << false << MotionSpring::smoothVivid();
        QTest::newRow("calm") << "calm" << false << MotionFade::instant();
        QTest::newRow("vivid, reduce") << "vivid" << true << MotionFade::instant();
    }

    void completionShrink()
    {
        QFETCH(QString, level);
        QFETCH(bool, reduceMotion);
        QFETCH(MotionAnimation, expected);
        Inputs in(level, reduceMotion);
        QWidget card;
        auto* shrink = new CompletionShrink(&card, in.effectInputs());
        shrink->setTriggered(true);
        QCOMPARE(*shrink->lastAnimation(), expected);
        QCOMPARE(shrink->animation()->duration(), expected.durationMs());
        finish(shrink->animation());
        QCOMPARE(shrink->scale(), 0.95);
        QCOMPARE(shrink->contentOpacity(), 0.85);
        shrink->setTriggered(false);
        finish(shrink->animation());
        QCOMPARE(shrink->scale(), 1.0);
        QCOMPARE(shrink->contentOpacity(), 1.0);
    }

    // The shrunk widget is rendered once and painted again from that picture until it changes:
    // a child's event or the owner's word renders it again, and the picture is the live one.
    void completionShrinkRendersOnlyWhenItsWidgetChanged()
    {
        Inputs in(QStringLiteral("standard"), false);
        QWidget host;
        host.resize(140, 80);
        auto* card = new QWidget(&host);
        card->setGeometry(10, 10, 120, 60);
        auto* label = new QLabel(QStringLiteral("first"), card);
        label->setGeometry(10, 10, 100, 20);
        auto* shrink = new CompletionShrink(card, in.effectInputs());
        shrink->setTriggered(true);
        finish(shrink->animation());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const int shown = shrink->sourceRenderCount();
        QVERIFY(shown >= 1);
        const auto paint = [&host] {
            QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            host.render(&image);
            return image;
        };
        const QImage first = paint();
        QCOMPARE(shrink->sourceRenderCount(), shown);
        QCOMPARE(paint(), first);
        QCOMPARE(shrink->sourceRenderCount(), shown);

        label->setText(QStringLiteral("second"));
        shrink->invalidateSource();
        const QImage second = paint();
        QCOMPARE(shrink->sourceRenderCount(), shown + 1);
        QVERIFY(second != first);
        label->resize(90, 20);
        paint();
        QCOMPARE(shrink->sourceRenderCount(), shown + 2);
        auto* added = new QLabel(QStringLiteral("added"), card);
        added->move(10, 32);
        paint();
        QCOMPARE(shrink->sourceRenderCount(), shown + 3);

        // Uncached, every paint renders: the cached picture matches it.
        const QImage cached = paint();
        shrink->setSourceCached(false);
        QCOMPARE(paint(), cached);
        paint();
        QCOMPARE(shrink->sourceRenderCount(), shown + 5);
    }

    // An owner's source painter makes the picture without rendering the widget, once for all the
    // frames of the shrink; when it cannot paint, the widget is rendered.
    void completionShrinkPaintsFromItsOwnersPicture()
    {
        Inputs in(QStringLiteral("standard"), false);
        QWidget host;
        host.resize(140, 80);
        auto* card = new QWidget(&host);
        card->setGeometry(10, 10, 120, 60);
        auto* label = new QLabel(QStringLiteral("rendered"), card);
        label->setGeometry(10, 10, 100, 20);
        auto* shrink = new CompletionShrink(card, in.effectInputs());
        int painted = 0;
        bool canPaint = true;
        shrink->setSourcePainter([&](qreal ratio) {
            if (!canPaint)
                return QPixmap();
            ++painted;
            QPixmap picture(card->size() * ratio);
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::red);
            return picture;
        });
        shrink->setTriggered(true);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const auto paint = [&host] {
            QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            host.render(&image);
            return image;
        };
        QVariantAnimation* animation = shrink->animation();
        QImage frame;
        for (const qreal at : {0.1, 0.3, 0.6, 1.0}) {
            animation->setCurrentTime(int(animation->totalDuration() * at));
            frame = paint();
            const QColor centre = frame.pixelColor(70, 40);
            QVERIFY(centre.red() > 200 && centre.green() < 60);
        }
        // The owner's picture, shrunk about the centre: the card's corner shows the host.
        QCOMPARE(frame.pixelColor(11, 11), frame.pixelColor(1, 1));
        QCOMPARE(painted, 1);
        QCOMPARE(shrink->sourceRenderCount(), 1);
        QCOMPARE(shrink->widgetRenderCount(), 0);

        canPaint = false;
        shrink->invalidateSource();
        const QImage rendered = paint();
        QCOMPARE(shrink->widgetRenderCount(), 1);
        QCOMPARE(shrink->sourceRenderCount(), 2);
        QVERIFY(rendered.pixelColor(70, 40).red() < 200 || rendered.pixelColor(70, 40).green() > 60);
    }

    void streamingReveal_data() { addLevels(); }

    void streamingReveal()
    {
        QFETCH(QString, level);
        QFETCH(bool, reduceMotion);
        Inputs in(level, reduceMotion);
        QWidget host;
        host.resize(100, 100);
        auto* line = new QWidget(&host);
        line->setGeometry(0, 0, 80, 20);
        line->hide();
        auto* reveal = new StreamingReveal(line, StreamingReveal::Edge::Top, in.effectInputs());
        const bool moves = MotionRule::allowsMotion(reduceMotion, currentMotionPreference(*in.defaults));
        QCOMPARE(reveal->movesContent(), moves);
        host.show();
        reveal->insert(MotionSpring::snappy());
        QVERIFY(line->isVisible());
        QCOMPARE(reveal->progress(), 0.0);
        QCOMPARE(reveal->contentOffset(), moves ? QPointF(0, -20) : QPointF());
        finish(reveal->animation());
        QCOMPARE(reveal->contentOffset(), QPointF());
        bool removed = false;
        reveal->remove(MotionFade::instant(), [&] { removed = true; });
        QCOMPARE(reveal->animation()->duration(), 80);
        finish(reveal->animation());
        QVERIFY(removed);
        QVERIFY(!line->isVisible());
    }

    // Outline opacity and breathing per level; breathing values on the clock.
    void claimedPulse_data() { addLevels(); }

    void claimedPulse()
    {
        QFETCH(QString, level);
        QFETCH(bool, reduceMotion);
        Inputs in(level, reduceMotion);
        QWidget card;
        card.resize(120, 40);
        auto* pulse = new ClaimedPulse(&card, Qt::blue, in.effectInputs());
        QCOMPARE(pulse->outlineOpacity(), 0.0);
        QVERIFY(!pulse->breathing()->isActive());
        pulse->setActive(true);
        const bool breathes = MotionRule::allowsMotion(reduceMotion, currentMotionPreference(*in.defaults));
        QCOMPARE(pulse->isBreathing(), breathes);
        QCOMPARE(pulse->outlineOpacity(), breathes ? 0.55 : 0.25);
        QCOMPARE(pulse->breathing()->isActive(), breathes);
        QCOMPARE(pulse->geometry(), card.rect());
        QVERIFY(pulse->testAttribute(Qt::WA_TransparentForMouseEvents));
        pulse->setActive(false);
        QCOMPARE(pulse->outlineOpacity(), 0.0);
        QVERIFY(!pulse->breathing()->isActive());
    }

    void breathingOnClock()
    {
        Inputs in("standard", false);
        QWidget outline;
        auto* breathing = new BreathingOpacity(&outline, in.effectInputs());
        QCOMPARE(breathing->phaseValue(), 1.0);
        breathing->setActive(true);
        QCOMPARE(breathing->phaseValue(), 0.35);
        in.clock.advance(750);
        QVERIFY(std::abs(breathing->phaseValue() - 0.6) < 1e-6); // half-way, eased symmetrically
        in.clock.advance(750);
        QVERIFY(std::abs(breathing->phaseValue() - 0.85) < 1e-6);
        in.clock.advance(1500);
        QVERIFY(std::abs(breathing->phaseValue() - 0.35) < 1e-6);
        in.clock.advance(300);
        QVERIFY(std::abs(breathing->opacity() - breathing->phaseValue()) < 0.02); // frames follow the clock
        breathing->setActive(false);
        QCOMPARE(breathing->opacity(), 1.0);
        in.clock.advance(100);
        QCOMPARE(in.clock.pendingCount(), 0); // stopped ticking
    }

    // Changing the level to calm stops the breathing without a new caller input.
    void pulseFollowsLevel()
    {
        Inputs in("standard", false);
        QWidget card;
        auto* pulse = new ClaimedPulse(&card, Qt::blue, in.effectInputs());
        pulse->setActive(true);
        QVERIFY(pulse->isBreathing());
        in.defaults->setValue(MotionPreferenceStorage::key, "calm");
        QVERIFY(!pulse->breathing()->isActive());
        QCOMPARE(pulse->outlineOpacity(), 0.25);
    }

    void statePill_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<MotionAnimation>("expected");
        QTest::addColumn<bool>("replaces");
        QTest::newRow("standard") << "standard" << false << MotionSpring::snappy() << true;
        QTest::newRow("vivid") << "vivid" << false << MotionSpring::snappyVivid() << true;
        QTest::newRow("calm") << "calm" << false << MotionFade::instant() << false;
        QTest::newRow("reduce") << "standard" << true << MotionFade::instant() << false;
    }

    void statePill()
    {
        QFETCH(QString, level);
        QFETCH(bool, reduceMotion);
        QFETCH(MotionAnimation, expected);
        QFETCH(bool, replaces);
        Inputs in(level, reduceMotion);
        QWidget pill;
        pill.resize(40, 20);
        auto* transition = new StatePillTransition(&pill, in.effectInputs());
        transition->setValue(QStringLiteral("queued"));
        QVERIFY(!transition->lastAnimation());
        transition->setValue(QStringLiteral("queued"));
        QVERIFY(!transition->lastAnimation());
        pill.grab(); // a drawn look to give way
        transition->setValue(QStringLiteral("running"));
        QCOMPARE(*transition->lastAnimation(), expected);
        QCOMPARE(transition->lastChangeReplaced(), replaces);
        QCOMPARE(transition->animation()->duration(), expected.durationMs());
        QVERIFY(!pill.grab().isNull()); // draws mid-transition
        finish(transition->animation());
        QCOMPARE(transition->progress(), 1.0);
    }
};

KAVO_TEST(TestMotionEffects)
#include "TestMotionEffects.moc"
